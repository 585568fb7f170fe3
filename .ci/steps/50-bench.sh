#!/bin/sh
# The benchmark keeps building, and every peer still writes cxw's bytes on
# every workload (the byte check alone; no timing in CI).
set -eu
cd "$(dirname "$0")/../.."
. .ci/lib.sh
.ci/deps libtinyxml2-dev libbenchmark-dev
quiet cmake -S . -B build-ci-bench -DCMAKE_BUILD_TYPE=Release -DCXW_BUILD_BENCH=ON -DCXW_BUILD_TESTS=OFF \
    -DCXW_BUILD_TOOLS=OFF -DCXW_WERROR=ON
cmake --build build-ci-bench -j "$(nproc)" --target cxw_bench cxw_cond_count cxw_growth
# The whole output goes to the log when the check fails, so that the
# differences it reports are there to read.
out=$(build-ci-bench/bench/cxw_bench --check-only 2>&1) && ok=yes || ok=no
if [ $ok = no ] || ! echo "$out" | grep -q "all writers write the same bytes"; then
    echo "$out" >&2
    echo "50-bench: byte check failed" >&2
    exit 1
fi
echo "$out" | tail -3
