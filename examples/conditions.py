#!/usr/bin/python3
"""The alignment conditions of detector QW and their catalog, written with
the Python module: the same bytes as the qwAlignment tool writes, two
documents on standard output.  The conditions use the with form, classID
and the zero offsets are typed values; the catalog uses the fast form.
A refused call ends the run with the tool's error line."""

import sys

import cxw


def condition_names():
    """Every condition name, level by level: system, stations, boxes,
    layers, ladders."""
    stations = ["T1", "T2", "T3"]
    boxes = ["Top", "Bottom", "Left", "Right"]
    layers = ["X1", "U", "V", "X2"]
    ladders = ["Ladder%d" % i for i in range(1, 8)]
    names = ["QWSystem"]
    names += ["QW" + s for s in stations]
    names += ["QW" + s + b + "Box" for s in stations for b in boxes]
    names += ["QW" + s + b + "Layer" + l for s in stations for b in boxes for l in layers]
    names += ["QW" + s + b + "Layer" + l + d
              for s in stations for b in boxes for l in layers for d in ladders]
    return names


def trailer(out):
    out.write(b" \n")
    out.flush()
    out.write(b"\n")
    out.flush()


def main():
    out = sys.stdout.buffer
    names = condition_names()

    with cxw.Writer(out) as w:
        with w.element("ZEDA"):
            w.text("\n")
            for n in names:
                with w.element("condition", classID=6, name=n):
                    for offset in ("dPosXYZ", "dRotXYZ"):
                        w.text("\n    ")
                        with w.element("paramVector", name=offset, type="double"):
                            w.text((0.0, 0.0, 0.0))
                    w.text("\n  ")
                w.text("\n  ")
    trailer(out)

    with cxw.Writer(out) as w:
        conditionref = w.declare_element("conditionref")
        href = w.declare_attribute("href")
        w.start("ZEDA", "\n")
        w.start("catalog", "name", "QW", "\n  ")
        for n in names:
            w.leaf(conditionref, href, "Alignment/Detectors.xml#" + n)
            w.text("\n  ")
        w.end("\n")
        w.end()
    trailer(out)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except cxw.Error as e:
        sys.stderr.write("oops ERROR %s\n" % e)
    except OSError as e:
        sys.stderr.write("oops ERROR %s\n" % e)
    sys.exit(1)
