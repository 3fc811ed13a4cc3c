#!/usr/bin/python3
"""Opens the workbooks of real runs (dravik-convert --csv --xlsx) in LibreOffice
Calc without its window, has it convert the sheet "Results" to CSV, and checks
that it holds the cells of our own CSV table of the same run:

- the same header and one record per case;
- every text exactly (a text that looks like a formula, a date or a number
  stays that text: Calc did not evaluate or convert it);
- every number equal to ours to the 15 significant digits Calc writes;
- an empty field where ours is empty.

Usage: xlsx_libreoffice.py DRAVIK_CONVERT SOFFICE TEST_DATA_DIR
"""
import csv
import subprocess
import sys
import tempfile
from pathlib import Path

import openpyxl

FIXTURES = [
    "csv_texts_and_categories.txt",
    "formula_like_texts.txt",
    "labels_fullwidth_sjis.txt",
    "equal_values_nan.txt",
    "noncharacters_utf8_bom.txt",  # U+FFFE and U+FFFF: a sheet holding them raw is cut there
]
# Comma, double quote, UTF-8, from row 1, cells' values rather than as shown.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def read_csv(path: Path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def is_number(text: str) -> bool:
    try:
        float(text)
        return True
    except ValueError:
        return False


def main():
    program, soffice, data = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        books = []
        for name in FIXTURES:
            stem = Path(name).stem
            result = subprocess.run(
                [program, "--quiet", "--csv", str(work / (stem + ".csv")), "--xlsx",
                 str(work / (stem + ".xlsx")), str(data / name), str(work / (stem + ".report"))],
                capture_output=True)
            check(result.returncode == 0, f"{name}: exit {result.returncode}: {result.stderr!r}")
            if result.returncode == 0:
                books.append(stem)
        # One Calc for all workbooks, with a profile of its own.
        result = subprocess.run(
            [soffice, f"-env:UserInstallation={(work / 'profile').as_uri()}", "--headless",
             "--convert-to", CSV_FILTER, "--outdir", str(work / "calc")] +
            [str(work / (stem + ".xlsx")) for stem in books],
            capture_output=True, timeout=600)
        check(result.returncode == 0, f"soffice: exit {result.returncode}: {result.stderr!r}")
        for stem in books:
            converted = work / "calc" / (stem + ".csv")
            if not converted.exists():
                check(False, f"{stem}: Calc wrote no CSV")
                continue
            ours, calc = read_csv(work / (stem + ".csv")), read_csv(converted)
            # The kind of each column, from the workbook's sheet "Variables".
            variables = openpyxl.load_workbook(work / (stem + ".xlsx"), read_only=True)["Variables"]
            kinds = []
            for row in list(variables.iter_rows(values_only=True))[1:]:
                kinds += [row[2]] * int(row[4])
            check(calc[0] == ours[0], f"{stem}: header {calc[0]} for {ours[0]}")
            # Calc leaves trailing rows whose cells are all empty out.
            calc += [[]] * (len(ours) - len(calc))
            check(len(calc) == len(ours), f"{stem}: {len(calc)} records for {len(ours)}")
            for i, (mine, theirs) in enumerate(zip(ours[1:], calc[1:])):
                theirs = theirs + [""] * (len(mine) - len(theirs))
                for j, (a, b) in enumerate(zip(mine, theirs)):
                    where = f"{stem}: row {i + 2}, column {ours[0][j]}: {b!r} for {a!r}"
                    # The texts of the copied columns are compared exactly; a
                    # number of ours as Calc's 15 significant digits.
                    if a == "" or kinds[j] == "copied":
                        check(a == b, where)
                    else:
                        check(is_number(b) and abs(float(b) - float(a)) <= 1e-14 * abs(float(a)),
                              where)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(FIXTURES)} workbooks converted by LibreOffice Calc, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
