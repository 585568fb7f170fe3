"""The compiled part of the Python module cxw, for setuptools: the binding
(python/src) and the writer library (cxw/, the sources its CMakeLists.txt
lists), linked into one extension cxw._cxw.  See pyproject.toml."""

import os
import platform
import re
from concurrent.futures import ThreadPoolExecutor

import pybind11
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))


def library_sources():
    """The one list of the library's sources, from cxw/CMakeLists.txt."""
    with open(os.path.join(HERE, "cxw", "CMakeLists.txt")) as f:
        text = f.read()
    listed = re.search(r"add_library\(cxw\s+([^)]*)\)", text).group(1).split()
    return [os.path.join("cxw", s) for s in listed]


def project_version():
    with open(os.path.join(HERE, "CMakeLists.txt")) as f:
        return re.search(r"project\(cxw VERSION ([0-9.]+)", f.read()).group(1)


class BuildExt(build_ext):
    """Compiles the library as its CMake build does (C++17, no exceptions or
    RTTI, hidden symbols; the 32-byte text pass with AVX2 on x86-64), the
    sources side by side, then the binding linked with them."""

    def build_extension(self, ext):
        x86 = platform.machine().lower() in ("x86_64", "amd64")

        def compile_one(src):
            flags = ["-std=c++17", "-O2", "-fno-exceptions", "-fno-rtti",
                     "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-DCXW_BUILDING"]
            if x86 and src.endswith("textAvx2.cpp"):
                flags.append("-mavx2")
            return self.compiler.compile([src], output_dir=self.build_temp,
                                         include_dirs=[HERE], extra_postargs=flags)

        with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            objects = [o for objs in pool.map(compile_one, library_sources()) for o in objs]
        ext.extra_objects = objects
        super().build_extension(ext)


os.makedirs(os.path.join(HERE, "build-pip"), exist_ok=True)
setup(
    version=project_version(),
    packages=["cxw"],
    package_dir={"cxw": "python/cxw"},
    package_data={"cxw": ["_cxw.pyi", "py.typed"]},
    ext_modules=[Extension(
        "cxw._cxw",
        sources=["python/src/module.cpp", "python/src/sinks.cpp"],
        include_dirs=[HERE, pybind11.get_include()],
        extra_compile_args=["-std=c++17", "-O2", "-fvisibility=hidden"],
        language="c++",
    )],
    cmdclass={"build_ext": BuildExt},
    # Build files under build-pip/, beside the CMake trees and ignored.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
