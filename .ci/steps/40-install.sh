#!/bin/sh
# Installs cxw into temporary prefixes and builds the consumer projects of
# examples/ against them (the C++ example through cxw/cxw.hpp), from a copy
# outside the tree: once with the static library (CMake package and
# pkg-config), once with the shared library (soname links, exported symbols,
# consumers and tools run against it).
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/.ci/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
tools=no
[ -e "$src/tools/CMakeLists.txt" ] && tools=yes

fail() { echo "40-install: $*" >&2; exit 1; }

# install <name> [cmake options...]: configure, build and install into
# $tmp/<name>.
install_cxw() {
    name=$1; shift
    quiet cmake -S "$src" -B "$tmp/build-$name" -DCXW_WERROR=ON -DCXW_BUILD_TESTS=OFF \
        -DCMAKE_INSTALL_PREFIX="$tmp/$name" -DCMAKE_INSTALL_LIBDIR=lib "$@"
    quiet cmake --build "$tmp/build-$name" -j "$jobs"
    quiet cmake --install "$tmp/build-$name"
    prefix=$tmp/$name
    for f in include/cxw/cxw.h include/cxw/cxw.hpp lib/cmake/cxw/cxwConfig.cmake \
             lib/cmake/cxw/cxwConfigVersion.cmake lib/cmake/cxw/cxwTargets.cmake \
             lib/pkgconfig/cxw.pc; do
        [ -f "$prefix/$f" ] || fail "$name: $f not installed"
    done
    grep -q 'INTERFACE_COMPILE_FEATURES "cxx_std_17"' "$prefix/lib/cmake/cxw/cxwTargets.cmake" ||
        fail "$name: the package does not tell C++ consumers that cxw needs C++17"
    if [ $tools = yes ]; then
        for t in pxAlignment qwAlignment pxCond; do
            [ -x "$prefix/bin/$t" ] || fail "$name: bin/$t not installed"
        done
    fi
}

# check <program> <expected file>: exact standard output, exit status 0.
check() {
    "$1" > "$tmp/out" || fail "$1 exited with $?"
    cmp -s "$tmp/out" "$2" || { diff "$2" "$tmp/out" >&2 || true; fail "$1: unexpected output"; }
}

# checkConditions <program> <prefix>: the C++ example writes what the
# installed qwAlignment writes (when the tools are built).
checkConditions() {
    [ $tools = yes ] || return 0
    (cd "$tmp" && "$2/bin/qwAlignment" > "$tmp/qw.out") || fail "installed qwAlignment failed"
    check "$1" "$tmp/qw.out"
}

# consumers <name>: builds both consumer projects against $tmp/<name> from a
# fresh copy of examples/ and runs them.
consumers() {
    name=$1
    prefix=$tmp/$name
    rm -rf "$tmp/examples"
    cp -R "$src/examples" "$tmp/examples"
    ex=$tmp/examples

    quiet cmake -S "$ex/consumer-cmake" -B "$ex/consumer-cmake/build" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror
    quiet cmake --build "$ex/consumer-cmake/build"
    check "$ex/consumer-cmake/build/stream" "$ex/expected/stream.out"
    check "$ex/consumer-cmake/build/sender" "$ex/expected/sender.out"
    checkConditions "$ex/consumer-cmake/build/conditions" "$prefix"
    check "$ex/consumer-cmake/build/memory" "$ex/expected/memory.out"

    quiet env PKG_CONFIG_PATH="$prefix/lib/pkgconfig" make -s -C "$ex/consumer-pkgconfig" \
        CFLAGS=-Werror CXXFLAGS=-Werror LDFLAGS="-Wl,-rpath,$prefix/lib"
    check "$ex/consumer-pkgconfig/stream" "$ex/expected/stream.out"
    check "$ex/consumer-pkgconfig/sender" "$ex/expected/sender.out"
    checkConditions "$ex/consumer-pkgconfig/conditions" "$prefix"
    check "$ex/consumer-pkgconfig/memory" "$ex/expected/memory.out"
    echo "   consumers built and run against the $name install"
}

echo "-- static install"
install_cxw static
[ -f "$tmp/static/lib/libcxw.a" ] || fail "static: lib/libcxw.a not installed"
consumers static

echo "-- shared install"
install_cxw shared -DBUILD_SHARED_LIBS=ON
lib=$tmp/shared/lib
version=$(sed -n 's/^project(cxw VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
soname=$(readelf -d "$lib/libcxw.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] || fail "libcxw.so.$version has no soname"
[ -L "$lib/libcxw.so" ] || fail "libcxw.so is not a link"
[ -L "$lib/$soname" ] || fail "$soname is not a link"
[ "$(readlink "$lib/$soname")" = "libcxw.so.$version" ] || fail "$soname does not point to libcxw.so.$version"
[ "$(readlink "$lib/libcxw.so")" = "$soname" ] || fail "libcxw.so does not point to $soname"
echo "   soname $soname"
# Only the cxw calls are exported (plus the symbols every ELF object defines).
extra=$(nm -D --defined-only "$lib/libcxw.so.$version" | awk '{print $NF}' |
        grep -v -E '^(cxw|_init$|_fini$|_edata$|_end$|__bss_start$)' || true)
[ -z "$extra" ] || fail "symbols exported besides the cxw calls: $extra"
consumers shared
if [ $tools = yes ]; then
    # The installed tools find the shared library without help.
    (cd "$tmp" && "$tmp/shared/bin/qwAlignment" >/dev/null) ||
        fail "installed qwAlignment does not run"
    echo "   installed tools run against the shared library"
fi
echo "   install checks passed"
