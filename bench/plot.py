#!/usr/bin/python3
"""ns per point against N for every method, from one run's JSON.

    plot.py RESULTS_DIR OUT.png"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report import LABELS, load  # noqa: E402


def main():
    results, out = sys.argv[1], sys.argv[2]
    _, _, fits, _, _, _, _ = load(results)
    fig, axes = plt.subplots(1, 2, figsize=(15, 6.5), sharey=True)
    for ax, weights in zip(axes, ("unweighted", "weighted")):
        for m, label in LABELS.items():
            pts = sorted((k[3], v["median"] / k[3]) for k, v in fits.items()
                         if k[0] == m and k[1] == "packed" and k[2] == weights and "median" in v)
            if not pts:
                continue
            style = "--" if m.startswith("floor") else ":" if m.startswith("path") else "-"
            width = 2.5 if m == "planefit" else 1.2
            ax.plot([p[0] for p in pts], [p[1] for p in pts], style, marker="o", markersize=3,
                    linewidth=width, label=label)
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("N (points)")
        ax.set_title(f"packed points, {weights}")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ns per point (median)")
    axes[1].legend(fontsize=8, loc="upper right")
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
