#!/usr/bin/env python3
"""The table of docs/performance.md from a benchmark run's JSON: MB/s per
workload, writer and sink, and cxw's MB/s divided by each writer's.

Usage: bench/table.py [bench.json]
"""
import json
import sys

WORKLOADS = ["conditions", "text_ascii", "text_utf8", "attributes", "namespaces", "small_docs",
             "small_docs_new"]
WRITERS = ["cxw", "cxw-redeclare", "libxml2", "tinyxml2", "fprintf", "fwrite100", "fwrite"]
SINKS = ["file", "file64k", "count"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    mbps, nanos = {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        median = b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"
        if b.get("run_type") == "aggregate" and not median:
            continue
        if "bytes_per_second" in b and (median or name not in mbps):
            mbps[name] = b["bytes_per_second"] / 1e6
        if name.startswith("create_dispose/") and (median or name not in nanos):
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            nanos[name] = b["real_time"] * scale
    return data.get("context", {}), mbps, nanos


def main():
    context, mbps, nanos = load(sys.argv[1] if len(sys.argv) > 1 else "build-bench/bench.json")
    print(f"Run of {context.get('date', '?')}, {context.get('num_cpus', '?')} CPUs.\n")
    head = "| workload | writer | " + " | ".join(f"{s} | cxw / it" for s in SINKS) + " |"
    print(head)
    print("|---|---|" + "---:|---:|" * len(SINKS))
    for wl in WORKLOADS:
        first = True
        for w in WRITERS:
            cells = []
            present = False
            for s in SINKS:
                v = mbps.get(f"{wl}/{w}/{s}")
                c = mbps.get(f"{wl}/cxw/{s}")
                if v:
                    present = True
                    cells.append(f"{v:.1f}" if w != "cxw" else f"**{v:.1f}**")
                    cells.append(f"{c / v:.2f}" if c else "")
                else:
                    cells += ["", ""]
            if not present:
                continue
            label = f"**{w}**" if w == "cxw" else w
            print(f"| {wl if first else ''} | {label} | " + " | ".join(cells) + " |")
            first = False
    print()
    for w in ["cxw", "libxml2", "tinyxml2"]:
        n = nanos.get(f"create_dispose/{w}")
        if n is not None:
            print(f"create and dispose, {w}: {n / 1e3:.2f} us")


if __name__ == "__main__":
    main()
