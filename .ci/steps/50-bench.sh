#!/bin/sh
# The benchmark keeps building, and every peer still writes cxw's bytes on
# every workload (the byte check alone; no timing in CI).
set -eu
cd "$(dirname "$0")/../.."
.ci/deps libtinyxml2-dev libbenchmark-dev
cmake -S . -B build-ci-bench -DCMAKE_BUILD_TYPE=Release -DCXW_BUILD_BENCH=ON -DCXW_BUILD_TESTS=OFF \
    -DCXW_BUILD_TOOLS=OFF -DCXW_WERROR=ON >/dev/null
cmake --build build-ci-bench -j "$(nproc)" --target cxw_bench cxw_cond_count
out=$(build-ci-bench/bench/cxw_bench --benchmark_filter='^$')
echo "$out" | tail -3
echo "$out" | grep -q "all writers write the same bytes"
