#!/usr/bin/env python3
"""The per-bar frame-time table from the show's frame logs (QUELL_FRAME_LOG:
"showTime barIndex microseconds" a line) and, when given, the bar benchmark's
Google Benchmark JSON output (--benchmark_format=json).

    perf_table.py --run NAME FRAMELOG [BENCH.json] [--run NAME ...]

For each run it prints a Markdown table, one row per bar 0 to 27: the frames
the loop drew, the median and 95th-percentile frame time (ms), the frames per
second over the bar's span, and from the benchmark the bar's median frame
time with its ratio to the reference measured in the same run (a "ratio"
counter, or the time over a benchmark named like the show's with "Ref" in it).
"""
import json
import math
import re
import sys

BAR_MS = 7742
SHOW_END_MS = 215000
BARS = 28


def bar_span_ms(bar):
    return min(BAR_MS, SHOW_END_MS - bar * BAR_MS)


def read_frame_log(path):
    frames = {b: [] for b in range(BARS)}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 3:
                continue
            _, bar, us = (int(p) for p in parts)
            if 0 <= bar < BARS:
                frames[bar].append(us / 1000.0)
    return frames


def percentile(values, p):
    ordered = sorted(values)
    rank = max(1, math.ceil(p / 100.0 * len(ordered)))
    return ordered[rank - 1]


def median(values):
    ordered = sorted(values)
    n = len(ordered)
    return ordered[n // 2] if n % 2 else (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def read_bench(path):
    """Per bar: (median ms of the show's frames, ratio or None)."""
    with open(path) as f:
        data = json.load(f)
    show, ref, ratio = {}, {}, {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        m = re.match(r"([A-Za-z_]+)/(\d+)", b.get("run_name", b.get("name", "")))
        if not m:
            continue
        family, bar = m.group(1), int(m.group(2))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        # The bars benchmark reports its median frame as a counter; an
        # iteration's time covers several frames.
        ms = b["show_ms"] if "show_ms" in b else b["real_time"] * scale
        if "ref" in family.lower():
            ref[bar] = ms
        else:
            show[bar] = ms
            if "ratio" in b:
                ratio[bar] = b["ratio"]
    out = {}
    for bar, ms in show.items():
        r = ratio.get(bar)
        if r is None and bar in ref and ref[bar] > 0:
            r = ms / ref[bar]
        out[bar] = (ms, r)
    return out


def table(name, frames, bench, fps_goal):
    lines = [f"### {name}", ""]
    head = "| bar | frames | median ms | p95 ms | fps |"
    rule = "|---:|---:|---:|---:|---:|"
    if bench:
        head += " bench median ms | ratio |"
        rule += "---:|---:|"
    lines += [head, rule]
    for bar in range(BARS):
        ms = frames[bar]
        if ms:
            fps = len(ms) / (bar_span_ms(bar) / 1000.0)
            mark = " *" if fps < fps_goal else ""
            row = f"| {bar} | {len(ms)} | {median(ms):.1f} | {percentile(ms, 95):.1f} | {fps:.1f}{mark} |"
        else:
            row = f"| {bar} | 0 | - | - | - |"
        if bench:
            if bar in bench:
                bms, r = bench[bar]
                row += f" {bms:.1f} | {'-' if r is None else f'{r:.2f}'} |"
            else:
                row += " - | - |"
        lines.append(row)
    lines += ["", f"\\* below {fps_goal} fps.", ""]
    return "\n".join(lines)


def main(argv):
    runs, i = [], 1
    while i < len(argv):
        if argv[i] != "--run" or i + 2 >= len(argv):
            sys.exit(__doc__)
        name, log = argv[i + 1], argv[i + 2]
        i += 3
        bench_path = None
        if i < len(argv) and argv[i] != "--run":
            bench_path = argv[i]
            i += 1
        runs.append((name, log, bench_path))
    if not runs:
        sys.exit(__doc__)
    for name, log, bench_path in runs:
        goal = 25 if re.search(r"\b2 threads\b", name) else 30
        print(table(name, read_frame_log(log), read_bench(bench_path) if bench_path else None, goal))


if __name__ == "__main__":
    main(sys.argv)
