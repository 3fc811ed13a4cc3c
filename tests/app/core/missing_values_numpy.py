#!/usr/bin/env python3
"""A generated input with holes in numeric and categorical variables, converted
with --na-values, checked against numpy: the numeric results against the
standardization by nanmean and nanstd, the categorical eigenvalues against
eigvalsh of the present cases' centred cross-product, and the scores of the
present cases for unit variance and no correlation.

Usage: missing_values_numpy.py WORKDIR DRAVIK_CONVERT
"""
import os
import re
import subprocess
import sys

import numpy as np


def main():
    work, convert = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    rng = np.random.default_rng(20261215)
    n = 400
    numeric = rng.normal(50.0, 12.0, size=(n, 2))
    numeric[rng.random((n, 2)) < 0.15] = np.nan
    p = [3, 5]
    codes = np.column_stack([rng.integers(1, q + 1, size=n) for q in p]).astype(float)
    codes[rng.random((n, 2)) < 0.2] = np.nan

    lines = ["generated", "/ variables", "4", "/ labels", "x1 x2 c3 c5", "/ counts", "1 1 3 5",
             "/ data"]
    for i in range(n):
        fields = ["NA" if np.isnan(v) else repr(float(v)) for v in numeric[i]]
        fields += ["NA" if np.isnan(c) else str(int(c)) for c in codes[i]]
        lines.append(" ".join(fields))
    lines.append("/ end")
    data = os.path.join(work, "holes.txt")
    with open(data, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    report = os.path.join(work, "holes.report")
    table = os.path.join(work, "holes.csv")
    subprocess.run([convert, "-q", "--na-values", "NA", "--csv", table, data, report], check=True)

    with open(table, encoding="utf-8") as f:
        header = f.readline().strip().split(",")
        rows = [line.rstrip("\r\n").split(",") for line in f]
    cells = np.array([[float(v) if v else np.nan for v in row] for row in rows])
    failures = []

    for k in range(2):
        x = numeric[:, k]
        expected = (x - np.nanmean(x)) / np.nanstd(x)
        got = cells[:, header.index("x%d-0" % (k + 1))]
        if not np.array_equal(np.isnan(got), np.isnan(x)):
            failures.append("x%d: missing cases differ" % (k + 1))
        elif np.nanmax(np.abs(got - expected)) > 1e-12:
            failures.append("x%d: off by %g" % (k + 1, np.nanmax(np.abs(got - expected))))

    with open(report, encoding="cp932") as f:
        text = f.read()
    lambdas = re.findall(r"Lambda\.\.\.\n(.*)\n", text)
    for v, q in enumerate(p):
        present = ~np.isnan(codes[:, v])
        g = np.eye(q)[codes[present, v].astype(int) - 1]
        gc = g - g.mean(axis=0)
        eig = np.sort(np.linalg.eigvalsh(gc.T @ gc))[::-1][: q - 1]
        printed = np.array([float(t) for t in lambdas[v].split()])
        if len(printed) != q - 1 or np.max(np.abs(printed - eig)) > 5e-6:
            failures.append("c%d: eigenvalues %s, numpy %s" % (q, printed, eig))
        columns = [header.index("c%d-%d" % (q, j)) for j in range(q - 1)]
        scores = cells[:, columns]
        if not np.all(np.isnan(scores[~present])) or np.any(np.isnan(scores[present])):
            failures.append("c%d: missing cases differ" % q)
            continue
        s = scores[present]
        cov = s.T @ s / len(s)
        if np.max(np.abs(cov - np.eye(q - 1))) > 1e-9 or np.max(np.abs(s.mean(axis=0))) > 1e-9:
            failures.append("c%d: scores not uncorrelated with unit variance" % q)

    for failure in failures:
        print(failure)
    print("%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
