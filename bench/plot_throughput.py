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


def smoothed(times, rates, window=1.0):
    """The mean rate over the last WINDOW seconds at each sample: the throttle lets bios
    through in bursts, which alias against the 0.25 s samples."""
    out = []
    for i, t in enumerate(times):
        inside = [r for u, r in zip(times[: i + 1], rates[: i + 1]) if u > t - window]
        out.append(sum(inside) / len(inside))
    return out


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
    figure, axes = plt.subplots(2, 2, figsize=(13, 9))
    for col, (rig, rig_title) in enumerate(rigs):
        for row, (kind, column) in enumerate((("backup", 1), ("recovery", 2))):
            axis = axes[row][col]
            for who, colour in (("orvane", "tab:blue"), ("dd", "tab:orange")):
                times, rates = device_rate(folder, f"{rig} {who} {kind}", column)
                done = "read" if column == 1 else "written"
                axis.plot(times, rates, "-", color=colour, alpha=0.3, linewidth=0.8,
                          label=f"{who}: device {done}, 0.25 s samples")
                axis.plot(times, smoothed(times, rates), "-", color=colour, linewidth=2,
                          label=f"{who}: the same, mean of the last 1 s")
            times, rates = progress_rate(folder, f"{rig} orvane {kind}")
            axis.plot(times, rates, "o", color="tab:green",
                      label="orvane: its --progress json lines")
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
