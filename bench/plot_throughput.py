#!/usr/bin/env python3
"""Draws MB/s over time from the samples bench/throughput_plot.sh records.

  plot_throughput.py SAMPLES_DIR OUT.png TITLE

For each copy NAME the folder holds NAME.start (the second it began), NAME.stat (lines
"seconds read-sectors written-sectors" of the device's counters) and NAME.progress (lines
"seconds {json progress line}" of the program). A backup is drawn by what the device read,
a recovery by what it wrote.
"""
import json
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SECTOR = 512


def device_rate(folder, name, column):
    start = float((folder / f"{name}.start").read_text())
    rows = [line.split() for line in (folder / f"{name}.stat").read_text().splitlines()]
    rows = [(float(r[0]), int(r[column])) for r in rows if len(r) == 3]
    times, rates = [], []
    for (t0, s0), (t1, s1) in zip(rows, rows[1:]):
        if t1 > t0:
            times.append((t0 + t1) / 2 - start)
            rates.append((s1 - s0) * SECTOR / (t1 - t0) / 1e6)
    return times, rates


def progress_rate(folder, name):
    start = float((folder / f"{name}.start").read_text())
    points = []
    for line in (folder / f"{name}.progress").read_text().splitlines():
        seconds, _, text = line.partition(" ")
        event = json.loads(text)
        if event.get("phase") in ("read", "write"):
            points.append((float(seconds) - start, event["bytes_done"]))
    times, rates = [], []
    for (t0, b0), (t1, b1) in zip(points, points[1:]):
        if t1 > t0:
            times.append((t0 + t1) / 2)
            rates.append((b1 - b0) / (t1 - t0) / 1e6)
    return times, rates


def main():
    folder, out, title = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    rigs = (("free", "free device"), ("reader", "card reader"))
    figure, axes = plt.subplots(2, 2, figsize=(13, 8))
    for col, (rig, rig_title) in enumerate(rigs):
        for row, (kind, column) in enumerate((("backup", 1), ("recovery", 2))):
            axis = axes[row][col]
            for who, style in (("orvane", "-"), ("dd", "--")):
                times, rates = device_rate(folder, f"{rig} {who} {kind}", column)
                axis.plot(times, rates, style, label=f"{who}: device "
                          f"{'read' if column == 1 else 'written'} (0.25 s samples)")
            times, rates = progress_rate(folder, f"{rig} orvane {kind}")
            axis.plot(times, rates, "o", label="orvane: its --progress json lines")
            axis.set_ylabel("MB/s")
            axis.set_ylim(bottom=0)
            axis.set_title(f"{kind}, {rig_title}")
            axis.grid(True, alpha=0.3)
            axis.legend(loc="lower center", fontsize="small")
            axis.set_xlabel("seconds since the start (caches dropped)")
    figure.suptitle(title, fontsize="medium")
    figure.tight_layout()
    figure.savefig(out, dpi=90)


if __name__ == "__main__":
    main()
