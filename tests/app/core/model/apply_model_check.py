#!/usr/bin/python3
"""Checks dravik-convert --apply against the Python of docs/model.md, run as
written: a model is fitted on random data, applied to other random data (with
a category the new data lack and codes the model has not seen, scored as the
mean), and every number of the table is compared with the Python's; then the
same with missing-value marks in both files, under each categorical policy.

Usage: apply_model_check.py DOCS_MODEL_MD WORK_DIR [EMULATOR...] DRAVIK_CONVERT
"""
import csv
import json
import math
import os
import random
import re
import subprocess
import sys

docs, work, command = sys.argv[1], sys.argv[2], sys.argv[3:]
os.makedirs(work, exist_ok=True)
code = re.search(r"```python\n(.*?)```", open(docs, encoding="utf-8").read(), re.S).group(1)
namespace = {}
exec(code, namespace)
apply_model = namespace["apply_model"]

rng = random.Random(20261215)


def data_file(path, rows):
    head = "Model check\r\n/\r\n5\r\n/\r\nid x group size y\r\n/\r\n0 1 4 3 1\r\n/\r\n"
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(head + "".join(" ".join(r) + "\r\n" for r in rows) + "/\r\n")


fit_rows = [[f"c{i}", f"{rng.uniform(-50, 150):.6f}", str(1 + i % 4), str(1 + rng.randrange(3)),
             f"{rng.gauss(1e6, 3):.9g}"] for i in range(300)]
new_rows = [[f"n{i}", f"{rng.uniform(-80, 200):.6f}", str(rng.choice([1, 2, 4, 4, 9, 0])),
             str(1 + rng.randrange(3)), f"{rng.gauss(1e6, 5):.9g}"] for i in range(200)]


def with_holes(rows, share, columns):
    """The rows with a missing mark in about `share` of the fields of `columns`."""
    return [[rng.choice(["NA", "-999"]) if j in columns and rng.random() < share else f
             for j, f in enumerate(r)] for r in rows]


def run(*args):
    result = subprocess.run(command + list(args), capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{args}: exit {result.returncode}\n{result.stderr}")
    return result


def check(name, fit, new, options):
    """Fits a model on `fit` with `options`, applies it to `new` and compares
    every field of the table with the Python's; returns the numbers checked."""
    data_file(os.path.join(work, name + "-fit.txt"), fit)
    data_file(os.path.join(work, name + "-new.txt"), new)
    model_path = os.path.join(work, name + ".model.json")
    run("-q", *options, "--save-model", model_path, os.path.join(work, name + "-fit.txt"),
        os.path.join(work, name + "-fit.rep"))
    table = os.path.join(work, name + "-new.csv")
    applied = run("-q", "--apply", model_path, "--unknown", "mean", "--csv", table,
                  os.path.join(work, name + "-new.txt"), os.path.join(work, name + "-new.rep"))
    if "the model has not seen" not in applied.stderr:
        sys.exit(name + ": no warning of the codes the model has not seen:\n" + applied.stderr)
    with open(model_path, encoding="utf-8") as f:
        columns = apply_model(json.load(f), new)
    with open(table, encoding="utf-8", newline="") as f:
        records = list(csv.reader(f))[1:]
    if len(records) != len(new) or any(len(r) != len(columns) for r in records):
        sys.exit(name + ": the table's shape differs from the Python's")
    checked = 0
    for i, record in enumerate(records):
        for j, text in enumerate(record):
            expected = columns[j][i]
            if isinstance(expected, str):
                ok = text == expected
            else:
                expected = float(expected)
                ok = (text == "" and math.isnan(expected)) or (
                    text != "" and abs(float(text) - expected) <= 1e-12)
                checked += 1
            if not ok:
                sys.exit(f"{name}: case {i + 1}, column {j + 1}: table {text!r}, Python {expected!r}")
    return checked


# A category the new data lack (3) and codes the model has not seen (0, 9).
checked = check("plain", fit_rows, new_rows, [])
# Missing values under each policy. x and group have holes in both files;
# size only in the new data, so that under "category" its model has no
# category for them and they stay missing.
fit_holes = with_holes(fit_rows, 0.15, {1, 2})
new_holes = with_holes(new_rows, 0.2, {1, 2, 3})
for numeric, categorical in [("missing", "missing"), ("mean", "mean"), ("missing", "category")]:
    checked += check(f"na-{numeric}-{categorical}", fit_holes, new_holes,
                     ["--na-values", "NA,-999", "--na-numeric", numeric,
                      "--na-categorical", categorical])
print(f"{checked} numbers agree to 1e-12")
