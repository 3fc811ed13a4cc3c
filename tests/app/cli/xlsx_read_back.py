#!/usr/bin/python3
"""Reads the workbooks that dravik-convert --xlsx writes with openpyxl,
independently of our code, and checks them against the CSV table of the same
run (read with Python's csv module):

- the sheet "Results" has the table's column names as its first row, then one
  row per case;
- every number cell holds the very double the CSV field reads back as
  (compared bit for bit), an empty cell stands where the field is empty (a
  value that is not a number), and every copied text is a text cell equal to
  the field, whatever it looks like (a formula, a date, a number, an escape of
  the workbook's texts such as "_x0041_");
- the sheet "Variables" has one row per variable with its kind and columns,
  "Categories" one row per category whose counts add up to the cases, and
  "Components" one row per result column of a categorical variable.

Usage: xlsx_read_back.py DRAVIK_CONVERT TEST_DATA_DIR
"""
import csv
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

import openpyxl
from openpyxl.utils.escape import unescape

FIXTURES = [
    "csv_texts_and_categories.txt",  # quotes, Japanese, constant, 2 and 8 categories
    "formula_like_texts.txt",  # texts a spreadsheet would take for formulas, dates, numbers
    "noncharacters_utf8_bom.txt",  # U+FFFE and U+FFFF, which XML 1.0 forbids, in texts and a label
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


def bits(value: float) -> bytes:
    return struct.pack("<d", value)


def as_read(value):
    """A cell's value as Excel and LibreOffice read it. openpyxl (Debian's 3.0)
    hands out a text with the escapes of the file ("_x0041_" for "A", "_x005F_"
    for "_") undecoded; decoded here as they decode them."""
    return unescape(value) if isinstance(value, str) else value


def sheet_cells(book, name):
    """Every cell of the sheet that holds a value, row by row, as (cell name,
    openpyxl's type, value), a number given as the bytes of its double: two
    workbooks' cells compare equal when they hold the same texts and the very
    same doubles."""
    cells = []
    for row in book[name].iter_rows():
        for cell in row:
            value = cell.value
            if value is None:
                continue
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                value = bits(float(value))
            cells.append((cell.coordinate, cell.data_type, value))
    return cells


def sheet_rows(book, name):
    return [list(row) for row in book[name].iter_rows(values_only=True)]


def check_fixture(program: str, data: Path, work: Path, name: str):
    source = data / name
    table = work / (name + ".csv")
    workbook = work / (name + ".xlsx")
    result = subprocess.run([program, "--quiet", "--csv", str(table), "--xlsx", str(workbook),
                             str(source), str(work / (name + ".report"))], capture_output=True)
    check(result.returncode == 0, f"{name}: exit {result.returncode}: {result.stderr!r}")
    if result.returncode != 0:
        return
    with open(table, encoding="utf-8", newline="") as f:
        records = list(csv.reader(f))
    header, rows = records[0], records[1:]

    book = openpyxl.load_workbook(workbook)
    check(book.sheetnames[:4] == ["Results", "Variables", "Categories", "Components"],
          f"{name}: sheets {book.sheetnames}")
    results = book["Results"]
    check(results.freeze_panes == "A2", f"{name}: frozen at {results.freeze_panes}")
    # Rows whose cells are all empty (values that are not numbers) hold no cell.
    check(results.max_row <= len(rows) + 1, f"{name}: {results.max_row} rows for {len(rows)} cases")
    cells = list(results.iter_rows(min_row=1, max_row=len(rows) + 1, max_col=max(1, len(header))))
    check([as_read(c.value) for c in cells[0]][:len(header)] == header,
          f"{name}: header {[c.value for c in cells[0]]}")
    check(all(c.font.b for c in cells[0][:len(header)]), f"{name}: the header is bold")

    variables = sheet_rows(book, "Variables")[1:]
    kinds = []
    for k, label, kind, categories, columns, *_ in variables:
        kinds += [kind] * int(columns)
    check(len(kinds) == len(header), f"{name}: {len(kinds)} columns in Variables for {header}")

    for i, (row, line) in enumerate(zip(rows, cells[1:])):
        values = [c.value for c in line]
        types = [c.data_type for c in line]
        for j, (field, value, kind, type_) in enumerate(zip(row, values, kinds, types)):
            where = f"{name}: row {i + 2}, column {header[j]}"
            if field == "":
                check(value is None, f"{where}: {value!r} for an empty field")
            elif kind == "copied":
                check(type_ == "s" and as_read(value) == field,
                      f"{where}: {type_} {value!r} for {field!r}")
            else:
                # openpyxl gives a number without a fraction as an int.
                check(type_ == "n" and isinstance(value, (int, float)) and
                      bits(float(value)) == bits(float(field)),
                      f"{where}: {type_} {value!r} for {field!r}")

    # What each variable was fitted with.
    categories = sheet_rows(book, "Categories")[1:]
    components = sheet_rows(book, "Components")[1:]
    for k, label, kind, count, columns, first, last, *fit in variables:
        where = f"{name}: variable {k} ({label})"
        check(kind in ("copied", "numeric", "categorical"), f"{where}: kind {kind!r}")
        if int(columns) > 0:
            check(first == f"{label}-0" and last == f"{label}-{int(columns) - 1}",
                  f"{where}: columns {first}..{last}")
        if kind == "numeric" and rows:
            check(len(fit) == 2 and all(isinstance(v, (int, float)) for v in fit),
                  f"{where}: mean and sd {fit}")
        if kind == "categorical":
            own = [r for r in categories if r[0] == k]
            check([r[2] for r in own] == list(range(1, int(count) + 1)), f"{where}: codes")
            check(sum(r[3] for r in own) == len(rows), f"{where}: counts {own}")
            check(len([r for r in components if r[0] == k]) == columns, f"{where}: components")

    # The weights, one row per category and component, when they are few.
    expected = sum(int(v[3]) * int(v[4]) for v in variables if v[2] == "categorical")
    if expected > 0:
        weights = sheet_rows(book, "Weights")[1:]
        check(len(weights) == expected, f"{name}: {len(weights)} weights for {expected}")
        check(all(isinstance(r[4], (int, float)) for r in weights), f"{name}: weights are numbers")


def check_weights_sheet(program: str, work: Path):
    """The sheet "Weights" is there up to 5,000 weights: 71 categories have 71 x 70."""
    for categories, present in ((71, True), (72, False)):
        source = work / f"categories_{categories}.txt"
        lines = ["/", "1", "/", "c", "/", str(categories), "/"]
        lines += [str(1 + i % categories) for i in range(2 * categories)] + ["/"]
        source.write_text("\r\n".join(lines) + "\r\n", encoding="ascii")
        workbook = work / f"categories_{categories}.xlsx"
        result = subprocess.run([program, "--quiet", "--xlsx", str(workbook), str(source),
                                 str(work / "categories.report")], capture_output=True)
        check(result.returncode == 0, f"{categories} categories: exit {result.returncode}")
        if result.returncode == 0:
            names = openpyxl.load_workbook(workbook, read_only=True).sheetnames
            check(("Weights" in names) == present, f"{categories} categories: sheets {names}")


def main():
    program, data = sys.argv[1], Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        for name in FIXTURES:
            check_fixture(program, data, Path(work), name)
        check_weights_sheet(program, Path(work))
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(FIXTURES)} workbooks read back, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
