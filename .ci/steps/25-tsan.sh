#!/bin/sh
# ThreadSanitizer: the stream lock test, in which other threads write to the
# stream a writer writes to (the only test with more than one thread).
set -eu
cd "$(dirname "$0")/../.."
. .ci/lib.sh
.ci/deps libtsan2
quiet cmake -S . -B build-ci-tsan -DCXW_TSAN=ON -DCXW_WERROR=ON -DCXW_BUILD_TOOLS=OFF -DCXW_BUILD_EXAMPLES=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet cmake --build build-ci-tsan -j "$(nproc)" --target stream_lock_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-ci-tsan/tests/stream_lock_test --gtest_brief=1
