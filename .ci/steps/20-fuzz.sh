#!/bin/sh
# Fuzzing: each libFuzzer target in fuzz/ for about a minute; any finding
# (sanitizer report, leak, failed check) fails the step.
set -eu
cd "$(dirname "$0")/../.."
.ci/deps clang libclang-rt-14-dev
FUZZ_SECONDS=${FUZZ_SECONDS:-60} BUILD=build-ci-fuzz sh fuzz/run.sh
