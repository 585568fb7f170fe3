#!/bin/sh
# Instructions per alignment condition, counted by callgrind: the figure that
# does not move with machine noise.  Runs bench/cond_count.cpp for 20,000 and
# 40,000 conditions on each sink, counting only the writing calls, and divides
# the difference by 20,000; then the same for groups of the namespaces
# workload and for documents of one condition each, on one writer and on a
# new writer per document; then the conditions through the C++ interface.
# Usage: bench/callgrind.sh [build dir, default build-bench]
set -eu
B=${1:-build-bench}
prog="$B/bench/cxw_cond_count"
[ -x "$prog" ] || { echo "build $prog first (make bench)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
count() {
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$tmp/out" "$prog" "$@" >/dev/null 2>"$tmp/log"
    sed -n 's/^summary: //p;s/^totals: //p' "$tmp/out" | head -1
}
for sink in count file; do
    a=$(count 20000 "$sink")
    b=$(count 40000 "$sink")
    echo "$sink sink: $(( (b - a) / 20000 )) instructions per condition"
done
# The same conditions with each paramVector written by cxwWriteElement.
for sink in count file; do
    a=$(count 20000 "$sink" element)
    b=$(count 40000 "$sink" element)
    echo "$sink sink: $(( (b - a) / 20000 )) instructions per condition (element)"
done
# The benchmark's fprintf writer, for comparison (one call per condition).
a=$(count 20000 file fprintf)
b=$(count 40000 file fprintf)
echo "file sink: $(( (b - a) / 20000 )) instructions per condition (fprintf)"
# Groups of the namespaces workload (a group: 6 elements, 14 attributes,
# declarations of two namespaces on the group and of one on each item).
for sink in count file; do
    a=$(count 5000 "$sink" namespaces)
    b=$(count 10000 "$sink" namespaces)
    echo "$sink sink: $(( (b - a) / 5000 )) instructions per namespaces group"
done
# Documents of one condition each: the fixed cost of a document, and of a
# writer made, declared and disposed for each.
for mode in docs writers; do
    for sink in count file; do
        a=$(count 2000 "$sink" "$mode")
        b=$(count 4000 "$sink" "$mode")
        echo "$sink sink: $(( (b - a) / 2000 )) instructions per one-condition document ($mode)"
    done
done
# The same conditions through the C++ interface (cxw/cxw.hpp) on the stream:
# element guards and the same strings, guards and typed values, the body
# form of element() and the same strings.
for mode in cxx cxx-typed cxx-body; do
    a=$(count 20000 file "$mode")
    b=$(count 40000 file "$mode")
    echo "file sink: $(( (b - a) / 20000 )) instructions per condition ($mode)"
done
