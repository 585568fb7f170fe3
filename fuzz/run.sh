#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# one for a bounded time, starting from the seed corpus in fuzz/corpus/.
# Exits non-zero on the first finding; the input that caused it is kept in
# $BUILD/findings/.
#
#   fuzz/run.sh                      # every target, 60 s each
#   FUZZ_SECONDS=3600 fuzz/run.sh    # the long run
#   fuzz/run.sh calls                # one target
#   $BUILD/fuzz_calls $BUILD/findings/crash-...   # replay a finding
#   CXW_FUZZ_TRACE=1 $BUILD/fuzz_calls FILE       # ... as a call sequence
set -eu
cd "$(dirname "$0")/.."
. .ci/lib.sh
BUILD=${BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-60}
TARGETS=${*:-"calls text canon canon_forms"}

quiet cmake -S fuzz -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
quiet cmake --build "$BUILD" -j 2
mkdir -p "$BUILD/findings"

for t in $TARGETS; do
    work="$BUILD/corpus/$t"
    mkdir -p "$work"
    log="$BUILD/fuzz_$t.log"
    echo "fuzzing $t for ${SECONDS_EACH}s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 CXW_FUZZ_STATS=1 \
        "$BUILD/fuzz_$t" "$work" "fuzz/corpus/$t" -max_total_time="$SECONDS_EACH" \
        -max_len=1024 -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
        -artifact_prefix="$BUILD/findings/$t-" >"$log" 2>&1; then
        # Everything the run printed but libFuzzer's progress lines: the
        # target's own messages, the sanitizer report and the input written.
        grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED|RELOAD|DONE)' "$log" >&2
        echo "fuzz target $t: FINDING (full log in $log)" >&2
        exit 1
    fi
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    docs=$(grep '^documents finished' "$log" || true)
    echo "fuzz target $t: $runs executions, $cov, corpus $(ls "$work" | wc -l) inputs, no finding${docs:+; $docs}"
done
