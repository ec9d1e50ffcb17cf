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


COLOURS = {
    "planefit": "black",
    "path:scalar": "#7f7f7f",
    "path:sse2": "#b07aa1",
    "path:avx2": "#59a14f",
    "floor:latency": "#4e79a7",
    "floor:stream": "#9c755f",
    "eigen:compute": "#e15759",
    "eigen:direct": "#ff9da7",
    "pcl": "#f28e2b",
    "cgal": "#edc948",
    "numpy:eigh": "#76b7b2",
    "numpy:svd": "#17becf",
}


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
                    linewidth=width, label=label, color=COLOURS.get(m))
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("N (points)")
        ax.set_title(f"packed points, {weights}")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("ns per point (median)")
    for ax in axes:
        ax.legend(fontsize=7.5, loc="upper right")
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
