#!/usr/bin/env python3
"""Sums gcov's line and branch counts for the sources in cxw/.

usage: coverage.py BUILD [--list]

The library's own objects count for every file of cxw/ but cxw.hpp, which
is header-only and counted from the objects that include it (the tests, the
tools).  Objects that never ran (no .gcda) are left out.  A line or branch of an inline function counts as run when any copy
of it ran.  --list names every line never run and every branch never taken.
"""
import glob
import gzip
import json
import os
import subprocess
import sys
import tempfile


def gcov_files(objects):
    """gcov's JSON records of the given .gcno files."""
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(0, len(objects), 200):
            subprocess.run(['gcov', '--json-format', '--branch-probabilities'] + objects[i:i + 200],
                           cwd=tmp, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for path in glob.glob(os.path.join(tmp, '*.gcov.json.gz')):
            with gzip.open(path) as f:
                yield from json.load(f)['files']


def main():
    build = os.path.abspath(sys.argv[1])
    listing = '--list' in sys.argv[2:]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
    src = os.path.join(root, 'cxw') + os.sep
    hpp = os.path.join(src, 'cxw.hpp')
    # Objects without counts never ran: left out, as an object a target no
    # longer builds (examples, a removed test) would count its lines unrun.
    ran = [f for f in glob.glob(os.path.join(build, '**', '*.gcno'), recursive=True)
           if os.path.exists(f[:-len('.gcno')] + '.gcda')]
    lib = sorted(f for f in ran if f.startswith(os.path.join(build, 'cxw') + os.sep))
    rest = sorted(set(ran) - set(lib))
    lines, branches = {}, {}  # (file, line) -> count; (file, line, index) -> count
    for objects, wanted in ((lib, lambda f: f != hpp), (rest, lambda f: f == hpp)):
        for rec in gcov_files(objects):
            name = os.path.normpath(os.path.join(build, rec['file']))
            if not name.startswith(src) or not wanted(name):
                continue
            for ln in rec['lines']:
                key = (name, ln['line_number'])
                lines[key] = lines.get(key, 0) + ln['count']
                for i, b in enumerate(ln['branches']):
                    bkey = key + (i,)
                    branches[bkey] = branches.get(bkey, 0) + b['count']
    files = sorted({k[0] for k in lines})

    def counts(f):
        lrun = sum(1 for k, c in lines.items() if k[0] == f and c)
        lall = sum(1 for k in lines if k[0] == f)
        brun = sum(1 for k, c in branches.items() if k[0] == f and c)
        ball = sum(1 for k in branches if k[0] == f)
        return lrun, lall, brun, ball

    def row(name, lrun, lall, brun, ball):
        print('%-22s %6d/%-5d %5.1f%% %6d/%-5d %5.1f%%' %
              (name, lrun, lall, 100.0 * lrun / lall if lall else 100.0, brun, ball,
               100.0 * brun / ball if ball else 100.0))

    print('%-22s %17s %19s' % ('file', 'lines', 'branches'))
    total = [0, 0, 0, 0]
    for f in files:
        c = counts(f)
        row(os.path.basename(f), *c)
        if f != hpp:
            total = [a + b for a, b in zip(total, c)]
    row('library (all but hpp)', *total)
    if listing:
        for f in files:
            never = sorted(k[1] for k, c in lines.items() if k[0] == f and not c)
            untaken = {}
            for k, c in branches.items():
                if k[0] == f and not c and lines.get(k[:2]):
                    untaken.setdefault(k[1], []).append(k[2])
            if never:
                print('%s: lines never run: %s' % (os.path.basename(f), ' '.join(map(str, never))))
            if untaken:
                print('%s: branches never taken (line: index): %s' % (
                    os.path.basename(f),
                    ' '.join('%d:%s' % (l, ','.join(map(str, sorted(i)))) for l, i in sorted(untaken.items()))))


if __name__ == '__main__':
    main()
