#!/usr/bin/python3
"""The conditions workload in Python: cxw beside the ways Python users write
XML, in one run, as ratios.

    bench/python_conditions.py [--build DIR] [--conditions N] [--repeat R]

N alignment conditions of the shape qwAlignment writes (default 200,000),
each way written to a file and to bytes; the best of R runs (default 3) is
kept.  Checks that every way writes the same bytes (exit status 1 when
not), then prints µs per condition, each way's ratio to the f-strings, and
the two goals.  The cxw module is taken from DIR/python (default build-bench,
then build) when it is there, else from the installed package.
"""

import argparse
import gc
import io
import os
import sys
import tempfile
import time
from xml.sax.saxutils import XMLGenerator, escape, quoteattr
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))


def load_cxw(build):
    for d in ([build] if build else []) + ["build-bench", "build"]:
        path = os.path.join(HERE, "..", d, "python")
        if os.path.isdir(os.path.join(path, "cxw")):
            sys.path.insert(0, os.path.abspath(path))
            break
    import cxw
    return cxw


def condition_names(n):
    """n names of qwAlignment's kinds (system, stations, boxes, layers,
    ladders), numbered when they repeat."""
    stations = ["T1", "T2", "T3"]
    boxes = ["Top", "Bottom", "Left", "Right"]
    layers = ["X1", "U", "V", "X2"]
    ladders = ["Ladder%d" % i for i in range(1, 8)]
    base = ["QWSystem"] + ["QW" + s for s in stations]
    base += ["QW%s%sBox" % (s, b) for s in stations for b in boxes]
    base += ["QW%s%sLayer%s" % (s, b, l) for s in stations for b in boxes for l in layers]
    base += ["QW%s%sLayer%s%s" % (s, b, l, d) for s in stations for b in boxes
             for l in layers for d in ladders]
    names = []
    i = 0
    while len(names) < n:
        suffix = "" if i == 0 else str(i)
        names.extend(b + suffix for b in base)
        i += 1
    return names[:n]


VALUE = "0 0 0"


# ---- the ways: each writes the root and the conditions to a binary file object

def way_fstrings(out, names):
    w = out.write
    w(b"<ZEDA>\n")
    v = escape(VALUE)
    parts = []
    for name in names:
        parts.append(
            f'<condition classID="6" name={quoteattr(name)}>\n'
            f'    <paramVector name="dPosXYZ" type="double">{escape(VALUE)}</paramVector>\n'
            f'    <paramVector name="dRotXYZ" type="double">{escape(VALUE)}</paramVector>\n'
            f'  </condition>\n  ')
        if len(parts) == 512:
            w("".join(parts).encode())
            parts.clear()
    del v
    w("".join(parts).encode())
    w(b"</ZEDA>")


def way_cxw_fast(cxw, sink, names):
    with cxw.Writer(sink) as w:
        zeda = w.declare_element("ZEDA")
        condition = w.declare_element("condition")
        pv = w.declare_element("paramVector")
        class_id = w.declare_attribute("classID")
        name_a = w.declare_attribute("name")
        type_a = w.declare_attribute("type")
        start, leaf, end = w.start, w.leaf, w.end
        start(zeda, "\n")
        for name in names:
            start(condition, class_id, "6", name_a, name, "\n    ")
            leaf(pv, name_a, "dPosXYZ", type_a, "double", VALUE)
            w.text("\n    ")
            leaf(pv, name_a, "dRotXYZ", type_a, "double", VALUE)
            w.text("\n  ")
            end("\n  ")
        end()
    return w


def way_cxw_with(cxw, sink, names):
    with cxw.Writer(sink) as w:
        element, text = w.element, w.text
        with element("ZEDA"):
            text("\n")
            for name in names:
                with element("condition", classID="6", name=name):
                    text("\n    ")
                    with element("paramVector", name="dPosXYZ", type="double"):
                        text(VALUE)
                    text("\n    ")
                    with element("paramVector", name="dRotXYZ", type="double"):
                        text(VALUE)
                    text("\n  ")
                text("\n  ")
    return w


def way_lxml_xmlfile(out, names):
    from lxml import etree
    with etree.xmlfile(out, encoding="utf-8") as xf:
        with xf.element("ZEDA"):
            xf.write("\n")
            for name in names:
                with xf.element("condition", classID="6", name=name):
                    xf.write("\n    ")
                    with xf.element("paramVector", name="dPosXYZ", type="double"):
                        xf.write(VALUE)
                    xf.write("\n    ")
                    with xf.element("paramVector", name="dRotXYZ", type="double"):
                        xf.write(VALUE)
                    xf.write("\n  ")
                xf.write("\n  ")


def way_saxgen(out, names):
    g = XMLGenerator(out, encoding="utf-8", short_empty_elements=False)
    g.startElement("ZEDA", {})
    g.characters("\n")
    for name in names:
        g.startElement("condition", {"classID": "6", "name": name})
        g.characters("\n    ")
        g.startElement("paramVector", {"name": "dPosXYZ", "type": "double"})
        g.characters(VALUE)
        g.endElement("paramVector")
        g.characters("\n    ")
        g.startElement("paramVector", {"name": "dRotXYZ", "type": "double"})
        g.characters(VALUE)
        g.endElement("paramVector")
        g.characters("\n  ")
        g.endElement("condition")
        g.characters("\n  ")
    g.endElement("ZEDA")
    g.endDocument()


def build_tree(mod, names):
    root = mod.Element("ZEDA")
    root.text = "\n"
    sub = mod.SubElement
    for name in names:
        c = sub(root, "condition", classID="6", name=name)
        c.text = "\n    "
        p = sub(c, "paramVector", name="dPosXYZ", type="double")
        p.text = VALUE
        p.tail = "\n    "
        p = sub(c, "paramVector", name="dRotXYZ", type="double")
        p.text = VALUE
        p.tail = "\n  "
        c.tail = "\n  "
    return root


def way_etree(out, names):
    ET.ElementTree(build_tree(ET, names)).write(out, encoding="utf-8", xml_declaration=False,
                                                short_empty_elements=False)


def way_lxml_c14n(out, names):
    from lxml import etree
    etree.ElementTree(build_tree(etree, names)).write_c14n(out)


def way_etree_canonicalize(out, names):
    data = ET.tostring(build_tree(ET, names), encoding="unicode")
    text = io.StringIO()
    ET.canonicalize(xml_data=data, out=text)
    out.write(text.getvalue().encode())


# ---- the run

def run(cxw, ways, names, repeat, tmp):
    """{way: {"file": s, "bytes": s}} best of repeat; the bytes of each way."""
    results, outputs = {}, {}
    path = os.path.join(tmp, "out.xml")
    for label, fn, kind in ways:
        best = {}
        for sink in ("file", "bytes"):
            t_best = None
            for _ in range(repeat):
                gc.collect()
                t0 = time.perf_counter()
                if kind == "cxw":
                    w = fn(cxw, path if sink == "file" else None, names)
                    data = w.getvalue() if sink == "bytes" else None
                elif sink == "file":
                    with open(path, "wb") as f:
                        fn(f, names)
                else:
                    b = io.BytesIO()
                    fn(b, names)
                    data = b.getvalue()
                t = time.perf_counter() - t0
                t_best = t if t_best is None else min(t, t_best)
            best[sink] = t_best
            if sink == "bytes":
                outputs[label] = data
        results[label] = best
    return results, outputs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=None)
    ap.add_argument("--conditions", type=int, default=200_000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    cxw = load_cxw(args.build)
    names = condition_names(args.conditions)
    ways = [
        ("f-strings + escape/quoteattr", way_fstrings, "plain"),
        ("cxw fast form (start/leaf/end)", way_cxw_fast, "cxw"),
        ("cxw with form (element)", way_cxw_with, "cxw"),
        ("lxml etree.xmlfile", way_lxml_xmlfile, "plain"),
        ("xml.sax.saxutils.XMLGenerator", way_saxgen, "plain"),
        ("ElementTree build + write", way_etree, "plain"),
        ("lxml tree + C14N", way_lxml_c14n, "plain"),
        ("ElementTree + ET.canonicalize", way_etree_canonicalize, "plain"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        results, outputs = run(cxw, ways, names, args.repeat, tmp)
    n = len(names)
    ref = outputs["f-strings + escape/quoteattr"]
    print(f"conditions workload: {n:,} conditions, {len(ref) / 1e6:.1f} MB, best of "
          f"{args.repeat}, Python {sys.version.split()[0]}, cxw {cxw.version}")
    differ = [label for label, data in outputs.items() if data != ref]
    if differ:
        print("DIFFERENT bytes from the f-strings: " + ", ".join(differ))
        return 1
    print("every way writes the same bytes")
    print()
    print("| way | file µs/cond | file ratio | bytes µs/cond | bytes ratio |")
    print("|---|---:|---:|---:|---:|")
    base = results["f-strings + escape/quoteattr"]
    for label, _, _ in ways:
        r = results[label]
        print(f"| {label} | {r['file'] / n * 1e6:.2f} | {base['file'] / r['file']:.2f}x | "
              f"{r['bytes'] / n * 1e6:.2f} | {base['bytes'] / r['bytes']:.2f}x |")
    print()
    fast = results["cxw fast form (start/leaf/end)"]
    withf = results["cxw with form (element)"]
    lx = results["lxml etree.xmlfile"]
    ok = True
    for sink in ("file", "bytes"):
        g1 = base[sink] / fast[sink]
        g2 = lx[sink] / withf[sink]
        ok &= g1 >= 1.1 and g2 >= 2.0
        print(f"goal ({sink}): fast form {g1:.2f}x the f-strings (goal 1.1x) "
              f"{'met' if g1 >= 1.1 else 'MISSED'}; with form {g2:.2f}x lxml's xmlfile "
              f"(goal 2x) {'met' if g2 >= 2.0 else 'MISSED'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
