#!/usr/bin/python3
"""Runs dravik-convert --xlsx on the same fixtures with the Linux build and
with the Windows build (under its emulator, Wine), and compares the two
workbooks cell by cell, read with openpyxl as xlsx_read_back.py reads them:
the same sheets in the same order, and in every sheet the same cells, each of
the same type and value (numbers bit for bit, texts exactly, empty cells
where values are missing).

Usage: xlsx_same_on_windows.py LINUX_CONVERT TEST_DATA_DIR [EMULATOR...] WINDOWS_CONVERT
"""
import subprocess
import sys
import tempfile
from pathlib import Path

import openpyxl

from xlsx_read_back import sheet_cells

# Numbers, copied texts (quotes, Japanese, formula-like, escape-like) and
# missing cells (a constant variable's not-a-number values); categorical
# variables of 2 and 8 categories, so every sheet of the fits is there.
FIXTURES = [
    "csv_texts_and_categories.txt",
    "formula_like_texts.txt",
    "underscore_texts.txt",  # "_x0041" and the like, which are no escapes, and real ones
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def write_workbook(command, source: Path, work: Path, side: str) -> Path:
    workbook = work / f"{source.stem}-{side}.xlsx"
    result = subprocess.run(command + ["--quiet", "--xlsx", str(workbook), str(source),
                                       str(work / f"{source.stem}-{side}.report")],
                            capture_output=True, timeout=300)
    check(result.returncode == 0,
          f"{source.name}: the {side} build exits {result.returncode}: {result.stderr!r}")
    return workbook


def compare(name: str, linux: Path, windows: Path):
    ours, theirs = openpyxl.load_workbook(linux), openpyxl.load_workbook(windows)
    check(ours.sheetnames == theirs.sheetnames,
          f"{name}: sheets {ours.sheetnames} on Linux, {theirs.sheetnames} on Windows")
    for sheet in ours.sheetnames:
        if sheet not in theirs.sheetnames:
            continue
        a, b = sheet_cells(ours, sheet), sheet_cells(theirs, sheet)
        check(len(a) > 0, f"{name}: the sheet {sheet} has no cells")
        differing = [(x, y) for x, y in zip(a, b) if x != y]
        check(len(a) == len(b), f"{name}, {sheet}: {len(a)} cells on Linux, {len(b)} on Windows")
        check(not differing, f"{name}, {sheet}: {len(differing)} cells differ, the first "
              f"{differing[:1]} (Linux, Windows)")


def main():
    linux, data, windows = [sys.argv[1]], Path(sys.argv[2]), sys.argv[3:]
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        for name in FIXTURES:
            books = [write_workbook(command, data / name, work, side)
                     for command, side in ((linux, "linux"), (windows, "windows"))]
            if all(book.exists() for book in books):
                compare(name, *books)
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(FIXTURES)} workbooks compared, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
