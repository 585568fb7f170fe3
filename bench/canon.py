#!/usr/bin/env python3
"""cxwcanon beside `xmllint --c14n`: wall time and peak resident memory
(GNU time's -v report), the fastest of three runs each (the machine is
shared), on generated documents of two sizes
and on every document installed under /usr/share that both accept.  Writes
a Markdown table and a gnuplot chart.

Usage: bench/canon.py CXWCANON WORKDIR [MB]
  MB: size of the large generated document (default 200); the small one is
  a tenth of it.  The documents are generated in WORKDIR and removed after.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

# One block of records, repeated: namespaces (one unused), an internal
# entity and an attribute default, attributes out of order in both quote
# styles, empty-element tags, references, CDATA, comments and PIs.
HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE catalog [
  <!ENTITY org "Example &amp; Sons">
  <!ATTLIST item status CDATA "active">
]>
<!-- generated for the canonicalizer benchmark -->
<catalog xmlns="urn:example:catalog" xmlns:m="urn:example:meta"
         xmlns:unused="urn:example:unused">
"""
RECORD = """  <item   id='i{n}' m:rev="3" kind='part'  >
    <name>Bolt M{n} &org;</name>
    <m:note lang="en" m:when='2024-01-{d:02d}'>torque &lt; 12&#160;Nm, <![CDATA[<hex> & <nut>]]></m:note>
    <size w="{n}" h='7' unit="mm"/>
    <!-- stock {n} --><?audit checked?>
    <tags><tag>steel</tag><tag>zinc &#x26; nickel</tag><tag/></tags>
  </item>
"""
TAIL = "</catalog>\n"


def generate(path, megabytes):
    block = "".join(RECORD.format(n=n, d=n % 28 + 1) for n in range(1000))
    target = megabytes * 1000 * 1000
    with open(path, "w") as f:
        f.write(HEAD)
        written = len(HEAD)
        while written < target:
            f.write(block)
            written += len(block)
        f.write(TAIL)


def timed(argv, stdout=subprocess.DEVNULL):
    """(wall seconds, CPU seconds, peak RSS in MB, exit status) of one run
    under GNU time."""
    with tempfile.NamedTemporaryFile("r") as report:
        p = subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + argv, stdout=stdout,
                           stderr=subprocess.DEVNULL)
        text = report.read()
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", text)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
    cpu = sum(float(re.search(rf"{k} time \(seconds\): ([\d.]+)", text).group(1))
              for k in ("User", "System"))
    return seconds, cpu, rss, p.returncode


RUNS = 3


def best(argv):
    """The fastest of RUNS runs, with the largest peak RSS of them."""
    runs = [timed(argv) for _ in range(RUNS)]
    fastest = min(runs, key=lambda r: r[0])
    return fastest[0], fastest[1], max(r[2] for r in runs), max(r[3] for r in runs)


def digest(argv):
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.returncode, hashlib.sha256(p.stdout).hexdigest()


def installed(canon):
    """The installed documents both tools canonicalize."""
    docs = []
    for root, _, files in os.walk("/usr/share"):
        for name in files:
            if name.endswith((".svg", ".xml", ".xsl")):
                path = os.path.join(root, name)
                if os.path.isfile(path) and os.path.getsize(path) > 0:
                    docs.append(path)
    docs.sort()
    both = []
    for d in docs:
        a = subprocess.run([canon, d], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        b = subprocess.run(["xmllint", "--c14n", d], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        if a.returncode == 0 and b.returncode == 0:
            both.append(d)
    return both


def main():
    canon = os.path.abspath(sys.argv[1])
    work = sys.argv[2]
    big = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rows = []  # (input, MB of input, cxwcanon (s, MB), xmllint (s, MB), same bytes)
    for mb in (big // 10, big):
        path = os.path.join(work, f"canon-{mb}MB.xml")
        generate(path, mb)
        size = os.path.getsize(path) / 1e6
        if mb == big // 10:
            # Byte check on the smaller document: both write the same bytes.
            same = digest([canon, path]) == digest(["xmllint", "--c14n", path])
        else:
            same = None
        c = best([canon, path])
        x = best(["xmllint", "--c14n", path])
        os.remove(path)
        rows.append((f"generated, {size:.0f} MB", size, c, x, same))
    docs = installed(canon)
    listing = os.path.join(work, "canon-docs.txt")
    with open(listing, "w") as f:
        f.write("\n".join(docs) + "\n")
    loop = 'while read -r f; do "$0" "$@" "$f" >/dev/null || exit 1; done < ' + listing
    size = sum(os.path.getsize(d) for d in docs) / 1e6
    c = best(["sh", "-c", loop, canon])
    x = best(["sh", "-c", loop, "xmllint", "--c14n"])
    differ = [d for d in docs if digest([canon, d]) != digest(["xmllint", "--c14n", d])]
    rows.append((f"{len(docs)} installed documents, one process each", size, c, x,
                 f"{len(docs) - len(differ)} of {len(docs)}"))
    if differ:
        print("written differently by xmllint --c14n (which reads external DTDs):")
        for d in differ:
            print("  " + d)
    os.remove(listing)

    table = ["| input | cxwcanon time (CPU) | cxwcanon peak RSS | xmllint --c14n time (CPU) | "
             "xmllint --c14n peak RSS | time ratio | same bytes |",
             "|---|---:|---:|---:|---:|---:|---|"]
    for name, size, (ct, cc, cm, cs), (xt, xc, xm, xs), same in rows:
        ok = "" if cs == 0 and xs == 0 else f" (exit {cs}/{xs})"
        check = "not checked" if same is None else same if isinstance(same, str) else (
            "yes" if same else "NO")
        table.append(f"| {name}{ok} | {ct:.2f} s ({cc:.2f} s) | {cm:.1f} MB | {xt:.2f} s "
                     f"({xc:.2f} s) | {xm:.1f} MB | {xt / ct:.1f}x | {check} |")
    text = "\n".join(table) + "\n"
    print(text)
    with open(os.path.join(work, "canon.md"), "w") as f:
        f.write(text)
    chart(rows, os.path.join(work, "canon.png"))
    # The goals.
    gen = rows[:2]
    fast = all(x[0] >= 2 * c[0] for _, _, c, x, _ in gen)
    flat = all(c[2] < 16 for _, _, c, _, _ in rows)
    print(f"goal: at least 2x faster than xmllint --c14n on the generated documents: "
          f"{'met' if fast else 'MISSED'}")
    _, _, c, x, _ = rows[2]
    print(f"goal: at least 2x faster than xmllint --c14n on the installed documents: "
          f"{'met' if x[0] >= 2 * c[0] else 'MISSED'}")
    print(f"goal: peak memory under 16 MB at every size: {'met' if flat else 'MISSED'}")


def chart(rows, out):
    try:
        with tempfile.TemporaryDirectory() as tmp:
            dat = os.path.join(tmp, "canon.dat")
            with open(dat, "w") as f:
                for name, _, c, x, _ in rows:
                    label = name.split(",")[0] if "generated" not in name else name
                    f.write(f'"{label}" {c[0]:.3f} {x[0]:.3f} {c[2]:.1f} {x[2]:.1f}\n')
            tmax = max(max(c[0], x[0]) for _, _, c, x, _ in rows)
            mmax = max(max(c[2], x[2]) for _, _, c, x, _ in rows)
            script = f"""
set terminal pngcairo size 1000,420 font ",10"
set output "{out}"
set multiplot layout 1,2 title "cxwcanon beside xmllint --c14n (fastest of 3 runs each)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set xtics rotate by -15
set key top left
set ylabel "wall time (s)"
set logscale y
set yrange [0.1:{tmax * 4}]
plot "{dat}" using 2:xtic(1) title "cxwcanon", "" using 3 title "xmllint --c14n"
set ylabel "peak resident memory (MB)"
set yrange [1:{mmax * 4}]
plot "{dat}" using 4:xtic(1) title "cxwcanon", "" using 5 title "xmllint --c14n"
unset multiplot
"""
            subprocess.run(["gnuplot"], input=script.encode(), check=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"no chart: {e}")


if __name__ == "__main__":
    main()
