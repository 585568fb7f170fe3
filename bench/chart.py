#!/usr/bin/env python3
"""Chart of a benchmark run: MB/s per workload and writer on the file sink,
from the JSON that `make bench` leaves in build-bench/bench.json, drawn by
gnuplot into a PNG.

Usage: bench/chart.py [bench.json] [out.png]
"""
import json
import os
import subprocess
import sys
import tempfile

WORKLOADS = ["conditions", "text_ascii", "text_utf8", "attributes", "namespaces", "small_docs",
             "small_docs_new"]
WRITERS = ["cxw", "libxml2", "tinyxml2", "fprintf", "fwrite100", "fwrite"]


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench.json"
    out = sys.argv[2] if len(sys.argv) > 2 else "docs/bench.png"
    with open(src) as f:
        data = json.load(f)
    # The median aggregate where there are repetitions, else the single run.
    mbps = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        median = b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"
        if b.get("run_type") == "aggregate" and not median:
            continue
        if "bytes_per_second" not in b:
            continue
        if median or name not in mbps:
            mbps[name] = b["bytes_per_second"] / 1e6
    rows = []
    for wl in WORKLOADS:
        vals = [mbps.get(f"{wl}/{w}/file", 0) for w in WRITERS]
        rows.append(wl + " " + " ".join(f"{v:.1f}" for v in vals))
    with tempfile.TemporaryDirectory() as tmp:
        dat = os.path.join(tmp, "bench.dat")
        with open(dat, "w") as f:
            f.write("\n".join(rows) + "\n")
        cols = " , ".join(f"'{dat}' using {i + 2}:xtic(1) title '{w}'" for i, w in enumerate(WRITERS))
        script = f"""
set terminal pngcairo size 1100,560 font 'DejaVu Sans,11' noenhanced
set output '{out}'
set title 'MB/s on a stdio stream on a file in /dev/shm (higher is better; log scale)'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set yrange [50:*]
set ylabel 'MB/s'
set grid ytics
set key outside right top
plot {cols}
"""
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
