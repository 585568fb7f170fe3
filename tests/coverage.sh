#!/bin/sh
# Line and branch coverage of cxw/ over every test: a Debug build with gcc's
# counters in $BUILD (default build-cov), ctest, then gcov's counts summed
# per source by tests/coverage.py.
#
#   tests/coverage.sh            # the table: lines and branches per file
#   tests/coverage.sh --list     # ... and every line and branch never run
set -eu
cd "$(dirname "$0")/.."
. .ci/lib.sh
BUILD=${BUILD:-build-cov}
JOBS=${JOBS:-6}
quiet cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DCXW_COVERAGE=ON -DCXW_BUILD_EXAMPLES=OFF
quiet cmake --build "$BUILD" -j "$JOBS"
# Counts of an earlier run would add to this one's.
find "$BUILD" -name '*.gcda' -exec rm -f {} +
(cd "$BUILD" && ctest -j "$JOBS" --output-on-failure >ctest.log 2>&1) ||
    { cat "$BUILD/ctest.log" >&2; echo "coverage: a test failed" >&2; exit 1; }
python3 tests/coverage.py "$BUILD" "$@"
