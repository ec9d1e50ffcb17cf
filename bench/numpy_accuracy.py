#!/usr/bin/python3
"""numpy's normals on the accuracy sets, beside the C++ methods' table.

    numpy_accuracy.py ACCURACY.json DATA_DIR OUT.json

Reads each set's points (DATA_DIR/<set>.f64, written by planefit_accuracy)
and its reference normal, and writes the angle atan2(|a x b|, |a . b|) of
numpy's eigh and SVD normals to the reference (evaluated in double, which
resolves angles down to about 1e-16)."""
import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from numpy_bench import eigh_fit, svd_fit  # noqa: E402


def angle(a, b):
    cross = np.cross(a, b)
    return math.atan2(float(np.sqrt(cross @ cross)), abs(float(a @ b)))


def main():
    acc_path, data_dir, out_path = sys.argv[1:4]
    with open(acc_path) as f:
        acc = json.load(f)
    out = {}
    for s in acc["sets"]:
        P = np.fromfile(os.path.join(data_dir, s["name"] + ".f64"), dtype="<f8").reshape(-1, 3)
        ref = np.array([float.fromhex(v) for v in s["reference"]])
        out[s["name"]] = {"numpy:eigh": angle(ref, eigh_fit(P, None)),
                          "numpy:svd": angle(ref, svd_fit(P, None))}
    with open(out_path, "w") as f:
        json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
