#!/usr/bin/python3
"""Reads the results tables that dravik-convert --csv writes with Python's own
csv module, independently of our code, and checks them against the report of
the same run:

- the header is the report's row of column names;
- every number, rounded as the report rounds (15 significant digits, then 5
  decimals half away from zero), gives the report's cell, and is written as
  the shortest text that reads back as the same double; an empty field stands
  where the report shows NaN;
- every copied text equals the report's cell text;
- utf-8-bom and cp932 tables hold the same records as the UTF-8 one.

Usage: csv_read_back.py DRAVIK_CONVERT TEST_DATA_DIR
"""
import csv
import re
import subprocess
import sys
import tempfile
from decimal import ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal
from pathlib import Path

FIXTURES = [
    "csv_texts_and_categories.txt",  # quotes, Japanese, 10+ characters, constant, 2 and 8 categories
    "sample_age_sex.txt",
    "three_categories.txt",
    "two_categories.txt",
    "equal_values_nan.txt",
    "labels_fullwidth_sjis.txt",
    "no_cases.txt",
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def fixed5(value: float) -> str:
    """The report's fixed-point text with 5 decimals."""
    if value != value:
        return "NaN"
    if value in (float("inf"), float("-inf")):
        return "Infinity" if value > 0 else "-Infinity"
    d = Decimal(value)  # the exact binary value
    if d != 0:
        d = d.quantize(Decimal(1).scaleb(d.adjusted() - 14), rounding=ROUND_HALF_EVEN)
    text = f"{d.quantize(Decimal('0.00001'), rounding=ROUND_HALF_UP):f}"
    return "0.00000" if text == "-0.00000" else text


def significant_digits(text: str) -> str:
    mantissa = text.lstrip("-").split("e")[0].replace(".", "").lstrip("0").rstrip("0")
    return mantissa


def cell(text: str) -> str:
    """A cell of the report's results table: a blank and the text, right-aligned in 10."""
    return (" " + text).rjust(10)


def report_table(report: Path):
    """The variables (label, category count) and the results table lines of a report."""
    lines = report.read_bytes().decode("cp932").split("\r\n")
    variables = []
    for line in lines:
        m = re.fullmatch(r"CatVar\[\d+\] --> (.*?) *n_categories = (-?\d+)", line)
        if m:
            variables.append((m.group(1), int(m.group(2))))
    start = lines.index("Results...") + 2
    assert lines[-1] == "", "the report ends with CR LF"
    return variables, lines[start:-1]


def column_kinds(variables, header):
    """For every column of the header: "text" or "number"."""
    kinds = []
    for label, categories in variables:
        if categories <= 0:
            kinds.append("text")
        elif categories == 1:
            kinds.append("number")
        else:
            j = 0
            while len(kinds) < len(header) and header[len(kinds)] == f"{label}-{j}":
                kinds.append("number")
                j += 1
    return kinds


def read_csv(path: Path, encoding: str):
    with open(path, encoding=encoding, newline="") as f:
        return list(csv.reader(f))


def run(program, *args):
    return subprocess.run([program, "--quiet", *args], capture_output=True)


def check_fixture(program: str, data: Path, work: Path, name: str):
    source = data / name
    table = work / (name + ".csv")
    report = work / (name + ".report")
    result = run(program, "--csv", str(table), str(source), str(report))
    check(result.returncode == 0, f"{name}: exit {result.returncode}: {result.stderr!r}")
    if result.returncode != 0:
        return
    raw = table.read_bytes()
    check(not raw.startswith(b"\xef\xbb\xbf"), f"{name}: UTF-8 without a byte-order mark")
    records = read_csv(table, "utf-8")
    variables, lines = report_table(report)
    header, rows = records[0], records[1:]
    check("".join(n.rjust(10) for n in header) == lines[0],
          f"{name}: header {header} is not the report's {lines[0]!r}")
    check(len(rows) == len(lines) - 1, f"{name}: {len(rows)} rows for {len(lines) - 1} cases")
    kinds = column_kinds(variables, header)
    check(len(kinds) == len(header), f"{name}: column kinds {kinds} for {header}")
    for i, (row, line) in enumerate(zip(rows, lines[1:])):
        check(len(row) == len(header), f"{name}: row {i} has {len(row)} fields")
        cells = []
        for field, kind in zip(row, kinds):
            if kind == "text":
                cells.append(cell(field))
                continue
            if field == "":
                cells.append(cell("NaN"))
                continue
            value = float(field)
            check(significant_digits(field) == significant_digits(repr(value)),
                  f"{name}: row {i}: {field} is not the shortest text of {value!r}")
            cells.append(cell(fixed5(value)))
        check("".join(cells) == line, f"{name}: row {i}: {''.join(cells)!r} != {line!r}")

    # The other encodings hold the same records.
    for encoding, python_name, bom in (("utf-8-bom", "utf-8-sig", True), ("cp932", "cp932", False)):
        other = work / (name + "." + encoding + ".csv")
        result = run(program, "--csv", str(other), "--csv-encoding", encoding, str(source),
                     str(work / "other.report"))
        check(result.returncode == 0, f"{name} in {encoding}: exit {result.returncode}")
        if result.returncode != 0:
            continue
        check(other.read_bytes().startswith(b"\xef\xbb\xbf") == bom,
              f"{name} in {encoding}: byte-order mark")
        check(read_csv(other, python_name) == records, f"{name} in {encoding}: other records")


def main():
    program, data = sys.argv[1], Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        for name in FIXTURES:
            check_fixture(program, data, Path(work), name)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(FIXTURES)} tables read back, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
