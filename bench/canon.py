#!/usr/bin/env python3
"""cxwcanon beside `xmllint --c14n`: wall time and peak resident memory
(GNU time's -v report), the fastest of three runs each (the machine is
shared), on generated documents of two sizes
and on every document installed under /usr/share that both accept.  Writes
a Markdown table and a gnuplot chart.

Usage: bench/canon.py CXWCANON WORKDIR [MB]
  MB: size of the large generated document (default 200); the small one is
  a tenth of it (at least 1 MB).  The documents are generated in WORKDIR and removed after.

Says which stage it is at as it goes, and how far through the installed
documents; the installed documents the two tools write differently are
counted, and listed in WORKDIR/canon-differ.txt.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time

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


def stage(text):
    print(f"canon: {text}", flush=True)


class Progress:
    """How far a stage of `total` steps is: on a terminal one line rewritten
    at most once a second, otherwise a line at every tenth."""

    def __init__(self, what, total):
        self.what, self.total = what, total
        self.tty = sys.stdout.isatty()
        self.shown = -1
        self.last = 0.0

    def step(self, done):
        if self.tty:
            now = time.monotonic()
            if now - self.last < 1 and done < self.total:
                return
            self.last = now
            end = "\n" if done == self.total else ""
            print(f"\rcanon:   {self.what}: {done} of {self.total}", end=end, flush=True)
        else:
            tenth = done * 10 // max(self.total, 1)
            if tenth != self.shown:
                self.shown = tenth
                print(f"canon:   {self.what}: {done} of {self.total}", flush=True)


def generate(path, megabytes, head=HEAD, tail=TAIL):
    block = "".join(RECORD.format(n=n, d=n % 28 + 1) for n in range(1000))
    target = megabytes * 1000 * 1000
    with open(path, "w") as f:
        f.write(head)
        written = len(head)
        while written < target:
            f.write(block)
            written += len(block)
        f.write(tail)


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
    progress = Progress("installed documents tried with both tools", len(docs))
    for i, d in enumerate(docs, 1):
        a = subprocess.run([canon, d], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        b = subprocess.run(["xmllint", "--c14n", d], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        if a.returncode == 0 and b.returncode == 0:
            both.append(d)
        progress.step(i)
    return both


def main():
    canon = os.path.abspath(sys.argv[1])
    work = sys.argv[2]
    big = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rows = []  # (input, MB of input, cxwcanon (s, MB), xmllint (s, MB), same bytes)
    small = max(1, big // 10)
    for mb in (small, big):
        path = os.path.join(work, f"canon-{mb}MB.xml")
        stage(f"generating a document of {mb} MB")
        generate(path, mb)
        size = os.path.getsize(path) / 1e6
        if mb == small:
            # Byte check on the smaller document: both write the same bytes.
            stage(f"comparing the bytes of both tools on {mb} MB")
            same = digest([canon, path]) == digest(["xmllint", "--c14n", path])
        else:
            same = None
        stage(f"timing cxwcanon on {mb} MB ({RUNS} runs)")
        c = best([canon, path])
        stage(f"timing xmllint --c14n on {mb} MB ({RUNS} runs)")
        x = best(["xmllint", "--c14n", path])
        os.remove(path)
        rows.append((f"generated, {size:.0f} MB", size, c, x, same))
    stage("finding the installed documents both tools accept (.svg, .xml, .xsl under /usr/share)")
    docs = installed(canon)
    listing = os.path.join(work, "canon-docs.txt")
    with open(listing, "w") as f:
        f.write("\n".join(docs) + "\n")
    loop = 'while read -r f; do "$0" "$@" "$f" >/dev/null || exit 1; done < ' + listing
    size = sum(os.path.getsize(d) for d in docs) / 1e6
    stage(f"timing cxwcanon on the {len(docs)} installed documents, one process each "
          f"({RUNS} runs)")
    c = best(["sh", "-c", loop, canon])
    stage(f"timing xmllint --c14n on the {len(docs)} installed documents ({RUNS} runs)")
    x = best(["sh", "-c", loop, "xmllint", "--c14n"])
    differ = []
    progress = Progress("installed documents compared", len(docs))
    for i, d in enumerate(docs, 1):
        if digest([canon, d]) != digest(["xmllint", "--c14n", d]):
            differ.append(d)
        progress.step(i)
    rows.append((f"{len(docs)} installed documents, one process each", size, c, x,
                 f"{len(docs) - len(differ)} of {len(docs)}"))
    differ_list = os.path.join(work, "canon-differ.txt")
    with open(differ_list, "w") as f:
        f.write("".join(d + "\n" for d in differ))
    if differ:
        stage(f"{len(differ)} of {len(docs)} installed documents written differently by "
              f"xmllint --c14n (which reads external DTDs): listed in {differ_list}")
    os.remove(listing)

    table = ["| input | cxwcanon time (CPU) | cxwcanon peak RSS | xmllint --c14n time (CPU) | "
             "xmllint --c14n peak RSS | time ratio | same bytes |",
             "|---|---:|---:|---:|---:|---:|---|"]
    for name, size, (ct, cc, cm, cs), (xt, xc, xm, xs), same in rows:
        ok = "" if cs == 0 and xs == 0 else f" (exit {cs}/{xs})"
        check = "not checked" if same is None else same if isinstance(same, str) else (
            "yes" if same else "NO")
        ratio = f"{xt / ct:.1f}x" if ct > 0 else "-"
        table.append(f"| {name}{ok} | {ct:.2f} s ({cc:.2f} s) | {cm:.1f} MB | {xt:.2f} s "
                     f"({xc:.2f} s) | {xm:.1f} MB | {ratio} | {check} |")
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
    forms(canon, work, max(small, big // 4))


# ---- The forms signatures use -----------------------------------------------
# The same records inside a signed envelope: a WS-Security-like body with a
# wsu:Id, which a reference "#body" names, and an enveloped signature.
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
ENVELOPE = f"""<env:Envelope xmlns:env="urn:example:envelope" xmlns:wsu="{WSU}">
<env:Header><ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#"><ds:SignedInfo>
<ds:CanonicalizationMethod Algorithm="http://www.w3.org/2001/10/xml-exc-c14n#"/>
<ds:Reference URI="#body"><ds:DigestValue>AAAA</ds:DigestValue></ds:Reference>
</ds:SignedInfo></ds:Signature></env:Header>
<env:Body wsu:Id="body">
"""


def generate_signed(path, megabytes):
    at = HEAD.index("<catalog ")
    head = HEAD[:at] + ENVELOPE + HEAD[at:]
    tail = TAIL + "</env:Body></env:Envelope>\n"
    generate(path, megabytes, head, tail)


def bare_parser(canon):
    """bench/cxw_bare_parse (expat set up and fed as cxwcanon does, every
    handler empty), where the build beside cxwcanon has it."""
    path = os.path.join(os.path.dirname(canon), "..", "bench", "cxw_bare_parse")
    return os.path.abspath(path) if os.access(path, os.X_OK) else None


def forms(canon, work, megabytes):
    """Each form on one signed document, beside the whole document's
    inclusive form, xmllint --exc-c14n and a bare parse."""
    path = os.path.join(work, f"canon-forms-{megabytes}MB.xml")
    stage(f"generating a signed document of {megabytes} MB for the forms")
    generate_signed(path, megabytes)
    body = ["--id-attr", "{" + WSU + "}Id", "--subtree-id", "body"]
    runs = [
        ("cxwcanon (Canonical XML 1.0)", [canon]),
        ("cxwcanon --exclusive", [canon, "--exclusive"]),
        ("cxwcanon --c14n11", [canon, "--c14n11"]),
        ("cxwcanon --enveloped-signature", [canon, "--enveloped-signature"]),
        ("cxwcanon --subtree-id body", [canon] + body),
        ("cxwcanon --exclusive --without-comments --subtree-id body",
         [canon, "--exclusive", "--without-comments"] + body),
        ("cxwcanon --exclusive --prefixes '#default m' --enveloped-signature",
         [canon, "--exclusive", "--prefixes", "#default m", "--enveloped-signature"]),
        ("xmllint --exc-c14n", ["xmllint", "--exc-c14n"]),
    ]
    bare = bare_parser(canon)
    if bare:
        runs.append(("bare expat parse, empty handlers", [bare]))
    stage("comparing the bytes of cxwcanon --exclusive and xmllint --exc-c14n")
    same = digest([canon, "--exclusive", path]) == digest(["xmllint", "--exc-c14n", path])
    rows = []
    for name, argv in runs:
        argv = argv + [path]
        stage(f"timing {name} on {megabytes} MB ({RUNS} runs)")
        rows.append((name, best(argv)))
    os.remove(path)
    base = rows[0][1][0]
    size = megabytes
    table = [f"| on a signed document of {size} MB | time (CPU) | peak RSS | time / Canonical XML 1.0 |",
             "|---|---:|---:|---:|"]
    for name, (t, c, m, status) in rows:
        ok = "" if status == 0 else f" (exit {status})"
        table.append(f"| {name}{ok} | {t:.2f} s ({c:.2f} s) | {m:.1f} MB | {t / base:.2f} |")
    table.append("")
    table.append(f"cxwcanon --exclusive and xmllint --exc-c14n write the same bytes: "
                 f"{'yes' if same else 'NO'}")
    text = "\n".join(table) + "\n"
    print(text)
    with open(os.path.join(work, "canon-forms.md"), "w") as f:
        f.write(text)
    cut = [r for r in rows[1:7]]
    within = all(r[1][0] <= 1.10 * base for r in cut)
    print(f"goal: every form within 10% of the whole document's Canonical XML 1.0 time: "
          f"{'met' if within else 'MISSED'} (slowest {max(r[1][0] for r in cut) / base:.2f})")
    if bare:
        print(f"inclusive form / bare parse: {base / rows[-1][1][0]:.2f}")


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
