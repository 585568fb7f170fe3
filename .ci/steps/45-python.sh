#!/bin/sh
# The Python module installed two ways into a fresh virtual environment that
# sees the system's packages, each then imported and used from outside the
# tree: `pip install --no-build-isolation --no-index .` from a copy of the
# checkout, and `cmake --install --component python` of a build configured
# for the venv's interpreter with the venv as its prefix; then the benchmark
# of the Python ways, once and small, for its check that they all write the
# same bytes.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/.ci/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "45-python: $*" >&2; exit 1; }

# use <venv>: imports cxw from the venv's own package directory and writes
# a document with it.
use() {
    (cd "$tmp" && "$1/bin/python" - "$1" <<'PY') || fail "cxw does not work in $1"
import os, sys
import cxw
assert os.path.realpath(cxw.__file__).startswith(os.path.realpath(sys.argv[1])), cxw.__file__
w = cxw.Writer()
with w.element("{urn:x}r", a=0.1):
    w.leaf("e", "n", [1, 2.5], "t")
w.close()
assert w.getvalue() == b'<g1:r xmlns:g1="urn:x" a="0.1"><e n="1 2.5">t</e></g1:r>', w.getvalue()
PY
}

echo "-- pip install from a checkout"
quiet /usr/bin/python3 -m venv --system-site-packages "$tmp/pip"
mkdir "$tmp/checkout"
git -C "$src" ls-files -z | (cd "$src" && xargs -0 cp --parents -t "$tmp/checkout")
quiet "$tmp/pip/bin/python" -m pip install --no-build-isolation --no-index "$tmp/checkout"
use "$tmp/pip"
echo "   pip install works"

echo "-- cmake --install"
quiet /usr/bin/python3 -m venv --system-site-packages "$tmp/cm"
quiet cmake -S "$src" -B "$tmp/build" -DCXW_BUILD_TESTS=OFF -DCXW_BUILD_TOOLS=OFF \
    -DCXW_BUILD_EXAMPLES=OFF -DCXW_PYTHON="$tmp/cm/bin/python" -DCMAKE_INSTALL_PREFIX="$tmp/cm"
quiet cmake --build "$tmp/build" -j "$(nproc)" --target cxw_python
quiet cmake --install "$tmp/build" --component python
use "$tmp/cm"
echo "   cmake --install works"

echo "-- the Python benchmark's ways write the same bytes"
"$tmp/cm/bin/python" "$src/bench/python_conditions.py" --build "$tmp/build" --conditions 2000 \
    --repeat 1 > "$tmp/bench.txt" || { cat "$tmp/bench.txt" >&2; fail "the ways write different bytes"; }
sed -n 2p "$tmp/bench.txt"
