#!/usr/bin/env python3
"""Survey-like CSV files as users have them, converted with one command each and
checked against numpy: a UTF-8 file as R's write.csv(na = "") writes it (quoted
texts, a row-name column headed "", empty cells), the same in code page 932
with Japanese labels and levels, and a tab-separated file. Numeric variables
must be (x - mean) / population spread of the present values; each
categorical variable's scores the centred indicators' principal components,
whitened (numpy's eigh of their cross-product), up to each component's sign;
shuffled rows must give the same levels and, case by case, the same table.

Usage: csv_input_numpy.py WORKDIR DRAVIK_CONVERT
"""
import csv
import os
import subprocess
import sys

import numpy as np

SMOKING = ["Heavy", "Light", "Never", "Quit"]
REGIONS = ["北海道", "東北", "関東", "近畿", "九州"]


def survey(rng, n):
    rows = []
    for i in range(n):
        age = "" if rng.random() < 0.08 else repr(float(np.round(rng.normal(45, 14), 1)))
        smoker = "" if rng.random() < 0.1 else SMOKING[rng.choice(4, p=[0.1, 0.2, 0.5, 0.2])]
        region = REGIONS[rng.choice(5, p=[0.1, 0.15, 0.4, 0.25, 0.1])]
        visits = str(int(rng.choice(5, p=[0.3, 0.3, 0.2, 0.15, 0.05])))
        rows.append(["A%04d" % (i + 1), age, smoker, region, visits])
    return rows


def write(path, header, rows, encoding, delimiter, r_style):
    with open(path, "w", encoding=encoding, newline="") as f:
        w = csv.writer(f, delimiter=delimiter, lineterminator="\r\n" if r_style else "\n",
                       quoting=csv.QUOTE_NONNUMERIC if r_style else csv.QUOTE_MINIMAL)
        if r_style:
            w.writerow([""] + header)
            for i, row in enumerate(rows):
                # R quotes texts, not numbers; an NA written as "" is an empty cell.
                w.writerow([str(i + 1)] + [v if v == "" or not is_number(v) else float(v)
                                           for v in row])
        else:
            w.writerow(header)
            w.writerows(rows)


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def read_table(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def check(name, header, rows, table, failures):
    names, cells = read_table(table)
    col = {h: [r[names.index(h)] for r in cells] for h in names}
    # age: numeric, standardized over its present values.
    x = np.array([float(r[1]) if r[1] else np.nan for r in rows])
    expected = (x - np.nanmean(x)) / np.nanstd(x)
    got = np.array([float(v) if v else np.nan for v in col[header[1] + "-0"]])
    if not np.array_equal(np.isnan(got), np.isnan(x)):
        failures.append("%s: %s's missing cases differ" % (name, header[1]))
    elif np.nanmax(np.abs(got - expected)) > 1e-12:
        failures.append("%s: %s off by %g" % (name, header[1], np.nanmax(np.abs(got - expected))))
    # smoker, region, visits: categorical, levels by code point (visits by value).
    for k, levels in ((2, SMOKING), (3, sorted(REGIONS)), (4, ["0", "1", "2", "3", "4"])):
        texts = [r[k] for r in rows]
        present = [t != "" for t in texts]
        idx = [levels.index(t) for t in texts if t != ""]
        n, p = len(idx), len(levels)
        z = np.zeros((n, p))
        z[np.arange(n), idx] = 1.0
        zc = z - z.mean(axis=0)
        vals, vecs = np.linalg.eigh(zc.T @ zc / n)
        order = np.argsort(vals)[::-1][: p - 1]
        want = zc @ vecs[:, order] / np.sqrt(vals[order])
        for j in range(p - 1):
            got = np.array([float(v) if v else np.nan
                            for v in col["%s-%d" % (header[k], j)]])
            if np.any(np.isnan(got[present])) or not np.all(np.isnan(got[~np.array(present)])):
                failures.append("%s: %s-%d: missing cases differ" % (name, header[k], j))
                continue
            g = got[present]
            w = want[:, j] * np.sign(np.dot(want[:, j], g))
            if np.max(np.abs(g - w)) > 1e-9:
                failures.append("%s: %s-%d off by %g" % (name, header[k], j,
                                                          np.max(np.abs(g - w))))


def check_apply(work, convert, rows, failures):
    """A model fitted on one file applied to another with its columns in
    another order, one level absent and one column more: each case gets the
    scores of its level's name; a level the model has not seen stops the run
    (exit status 1), or scores 0 with --unknown mean."""
    header = ["id", "age", "smoker", "region", "visits"]
    fit = os.path.join(work, "fit.csv")
    write(fit, header, rows, "utf-8", ",", False)
    model = os.path.join(work, "fit.model.json")
    fitted = os.path.join(work, "fit.table.csv")
    subprocess.run([convert, "-q", "--save-model", model, "--csv", fitted, fit,
                    os.path.join(work, "fit.report")], check=True)
    names, cells = read_table(fitted)
    scores = {}  # (variable, level) -> its cells in the fitted table
    for row, cell in zip(rows, cells):
        for k in (2, 3):
            if row[k]:
                scores[(k, row[k])] = [c for h, c in zip(names, cell) if h.startswith(header[k] + "-")]
    order = [3, 0, 4, 2, 1]
    later = [[r[k] for k in order] + ["extra"] for r in rows[:60] if r[2] != "Light"]
    new = os.path.join(work, "later.csv")
    write(new, [header[k] for k in order] + ["note"], later, "utf-8", ",", False)
    table = os.path.join(work, "later.table.csv")
    done = subprocess.run([convert, "-q", "--apply", model, "--csv", table, new,
                           os.path.join(work, "later.report")], capture_output=True, text=True)
    if done.returncode != 0:
        failures.append("apply: exit %d: %s" % (done.returncode, done.stderr))
        return
    names, cells = read_table(table)
    for row, cell in zip(later, cells):
        for k, at in ((2, 3), (3, 0)):
            if row[at]:
                got = [c for h, c in zip(names, cell) if h.startswith(header[k] + "-")]
                if got != scores[(k, row[at])]:
                    failures.append("apply: %s %s scored %s, fitted %s" %
                                    (header[k], row[at], got, scores[(k, row[at])]))
    later.append(["関東", "A9999", "1", "Sometimes", "40.0", "extra"])
    write(new, [header[k] for k in order] + ["note"], later, "utf-8", ",", False)
    done = subprocess.run([convert, "-q", "--apply", model, new,
                           os.path.join(work, "unseen.report")], capture_output=True, text=True)
    if done.returncode != 1 or '"Sometimes"' not in done.stderr:
        failures.append("apply: an unseen level gave exit %d: %s" % (done.returncode, done.stderr))
    done = subprocess.run([convert, "-q", "--apply", model, "--unknown", "mean", "--csv", table,
                           new, os.path.join(work, "unseen.report")], capture_output=True, text=True)
    names, cells = read_table(table)
    got = [c for h, c in zip(names, cells[-1]) if h.startswith("smoker-")]
    if done.returncode != 0 or any(float(c) != 0.0 for c in got):
        failures.append("apply --unknown mean: exit %d, scores %s" % (done.returncode, got))


def main():
    work, convert = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    rng = np.random.default_rng(20270105)
    rows = survey(rng, 237)
    failures = []
    files = [
        ("r_write_csv.csv", ["id", "age", "smoker", "region", "visits"], "utf-8", ",", True),
        ("japanese_cp932.csv", ["番号", "年齢", "喫煙", "地域", "通院"], "cp932", ",", False),
        ("tabs.tsv", ["id", "age", "smoker", "region", "visits"], "utf-8", "\t", False),
    ]
    tables = {}
    for name, header, encoding, delimiter, r_style in files:
        data = os.path.join(work, name)
        write(data, header, rows, encoding, delimiter, r_style)
        table = os.path.join(work, name + ".table.csv")
        done = subprocess.run([convert, "-q", "--csv", table, data,
                               os.path.join(work, name + ".report")],
                              capture_output=True, text=True)
        if done.returncode != 0:
            failures.append("%s: exit %d: %s" % (name, done.returncode, done.stderr))
            continue
        check(name, header, rows, table, failures)
        tables[name] = read_table(table)

    # The same file with its rows shuffled: the same levels, and each case's
    # row the same up to the rounding of its last bits and each score's sign.
    order = rng.permutation(len(rows))
    shuffled = [rows[i] for i in order]
    data = os.path.join(work, "shuffled.tsv")
    write(data, files[2][1], shuffled, "utf-8", "\t", False)
    table = os.path.join(work, "shuffled.table.csv")
    subprocess.run([convert, "-q", "--csv", table, data, os.path.join(work, "shuffled.report")],
                   check=True)
    names, cells = read_table(table)
    base_names, base = tables.get("tabs.tsv", (None, None))
    if names != base_names:
        failures.append("shuffled: the columns differ: %r" % names)
    else:
        for i, row in enumerate(cells):
            a = base[order[i]]
            for h, u, v in zip(names, a, row):
                if h.startswith("id"):
                    if u != v:
                        failures.append("shuffled: case %s is %s" % (u, v))
                elif (u == "") != (v == "") or (u and abs(abs(float(u)) - abs(float(v))) > 1e-9):
                    failures.append("shuffled: %s of %s: %s against %s" % (h, a[0], v, u))
                    break
    check_apply(work, convert, rows, failures)
    for f in failures:
        print(f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
