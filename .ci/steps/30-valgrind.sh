#!/bin/sh
# Memory checking under valgrind memcheck: the three tools, cxwcanon on
# every fifth of its test documents, and every test program; any invalid
# read or write, or a definite leak, fails the step.
# The property tests run with fewer documents (CXW_PROPERTY_DOCS, CXW_FORMS_DOCS, CXW_NAMESPACE_DOCS),
# the scale test with fewer names (CXW_SCALE_N).
set -eu
cd "$(dirname "$0")/../.."
. .ci/lib.sh
.ci/deps valgrind
BUILD=${BUILD:-build-ci}
[ -d "$BUILD/tests" ] || { quiet cmake -S . -B "$BUILD" && quiet cmake --build "$BUILD" -j 2; }
BUILD=$(cd "$BUILD" && pwd)
VG="valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --suppressions=$PWD/tests/support/loader.valgrind.supp"
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in pxAlignment qwAlignment pxCond; do
    echo "valgrind: $tool"
    (cd "$work" && $VG "$BUILD/tools/$tool" >/dev/null) || { echo "valgrind: $tool FAILED" >&2; status=1; }
done

if [ -x "$BUILD/tools/cxwcanon" ]; then
    echo "valgrind: cxwcanon"
    for doc in $(ls tests/data/canon/real/* | awk 'NR % 5 == 1'); do
        $VG "$BUILD/tools/cxwcanon" "$doc" >/dev/null || { echo "valgrind: cxwcanon $doc FAILED" >&2; status=1; }
    done
fi

for t in "$BUILD"/tests/*_test; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    echo "valgrind: $name"
    # The locale test gets the environment ctest gives it (its decimal-comma
    # locale), and the C library's own record of that locale is not a leak.
    env="" vg="$VG"
    if [ "$name" = cpp_locale_test ]; then
        env="LC_ALL=de_DE.UTF-8 CXW_TEST_LOCALE_DIR=$BUILD/tests/locale"
        vg="$VG --suppressions=$PWD/tests/support/locale.valgrind.supp"
    fi
    (cd "$BUILD/tests" && env $env CXW_PROPERTY_DOCS=${CXW_PROPERTY_DOCS:-200} CXW_FORMS_DOCS=${CXW_FORMS_DOCS:-200} CXW_NAMESPACE_DOCS=${CXW_NAMESPACE_DOCS:-500} CXW_SCALE_N=${CXW_SCALE_N:-20000} $vg "./$name" --gtest_brief=1 >"$work/$name.log" 2>&1) ||
        { cat "$work/$name.log" >&2; echo "valgrind: $name FAILED" >&2; status=1; }
done
exit $status
