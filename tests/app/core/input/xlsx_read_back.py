#!/usr/bin/python3
"""The workbook reader against openpyxl, an independent reader of the same files.

A workbook of random cells is written here with openpyxl (3,000 rows: doubles of
random bit patterns, integers, texts that look like numbers, dates or booleans,
Japanese texts, booleans, dates, dates with times, times, empty cells and an
empty row), and read by the reader's program (bench_xlsx_read --dump) and by
openpyxl; so are the committed workbooks that openpyxl and LibreOffice wrote.
Every cell must agree:
  - a number is the same double bit for bit (-0.0 too);
  - a text is the same text, and a text stays a text ("001", "TRUE");
  - TRUE and FALSE are openpyxl's booleans, an error its error text;
  - a date, date with time or time is openpyxl's datetime or time, as the
    cell's number format shows it (a date-only format shows the day);
  - an empty cell, or a formula without a cached value, is missing.

    xlsx_read_back.py WORK_DIR [EMULATOR...] READER_PROGRAM FIXTURES_DIR
The program is run through the emulator words, if any (Wine for the Windows
build)."""

import datetime
import os
import pathlib
import random
import struct
import subprocess
import sys

import openpyxl

TEXTS = ["001", "0012", "TRUE", "1e5", "2024-04-01", "11:14", "東京都", "髙橋①", " padded ",
         "<a & b>", "=not a formula", "x"]


def random_double(rng):
    while True:
        value = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if value == value and abs(value) != float("inf"):
            return value


def random_workbook(path):
    rng = random.Random(20240401)
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Random"
    ws.append(["double", "integer", "text", "flag", "day", "moment", "time", "blank"])
    start = datetime.datetime(1900, 3, 1)
    for row in range(3000):
        if row == 1500:
            ws.append([])
            continue
        moment = start + datetime.timedelta(seconds=rng.randrange(0, 8000 * 365 * 86400))
        ws.append([
            random_double(rng) if rng.random() < 0.9 else -0.0,
            rng.randint(-10**15, 10**15),
            rng.choice(TEXTS),
            rng.random() < 0.5,
            moment.date(),
            moment,
            datetime.time(rng.randrange(24), rng.randrange(60), rng.randrange(60)),
            None if rng.random() < 0.7 else rng.random(),
        ])
    wb.save(path)


def dump(command, path):
    """{reference: (kind, text, number)} as the reader's program prints them."""
    result = subprocess.run(command + ["--dump", str(path)], capture_output=True, check=False)
    if result.returncode != 0:
        sys.exit(f"{path.name}: the reader failed: {result.stderr.decode(errors='replace')}")
    cells = {}
    for line in result.stdout.decode("utf-8").splitlines():
        fields = line.split("\t")
        if len(fields) < 4:
            continue  # the closing count
        uncached = len(fields) > 4
        cells[fields[0]] = (fields[1], fields[2], fields[3], uncached)
    return cells


def same_double(a, b):
    return struct.pack("<d", a) == struct.pack("<d", b)


def compare(path, cells, failures):
    wb = openpyxl.load_workbook(path, data_only=True)
    ws = wb.worksheets[0]
    seen = set()
    checked = 0
    for row in ws.iter_rows():
        for cell in row:
            ref = cell.coordinate
            value = cell.value
            ours = cells.get(ref)
            seen.add(ref)
            where = f"{path.name}: {ref}: openpyxl {value!r}, reader {ours!r}"
            if value is None or value == "":
                if ours is not None and ours[0] != "missing":
                    failures.append(where)
                continue
            checked += 1
            if ours is None:
                failures.append(where)
                continue
            kind, text, number, _ = ours
            if isinstance(value, bool):
                ok = kind == "bool" and text == ("TRUE" if value else "FALSE")
            elif isinstance(value, int):
                # openpyxl reads an integral text as an int: "-0" is 0 to it.
                ok = kind == "number" and float(number) == value
            elif isinstance(value, float):
                ok = kind == "number" and same_double(float(number), value)
            elif isinstance(value, datetime.datetime):
                if kind != "date":
                    ok = False
                elif "T" in text:
                    ok = datetime.datetime.fromisoformat(text) == value
                else:
                    ok = datetime.date.fromisoformat(text) == value.date()
            elif isinstance(value, datetime.time):
                ok = kind == "date" and datetime.time.fromisoformat(text) == value
            elif isinstance(value, str) and cell.data_type == "e":
                ok = kind == "error" and text == value
            elif isinstance(value, str):
                ok = kind == "text" and text == value
            else:
                ok = False
            if not ok:
                failures.append(where)
    for ref, (kind, _, _, _) in cells.items():
        if ref not in seen and kind != "missing":
            failures.append(f"{path.name}: {ref}: only the reader has a value")
    return checked


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    work = pathlib.Path(sys.argv[1])
    command = sys.argv[2:-1]
    fixtures = pathlib.Path(sys.argv[-1])
    work.mkdir(parents=True, exist_ok=True)
    random_path = work / "random_cells.xlsx"
    random_workbook(random_path)
    failures = []
    for path in [random_path, fixtures / "openpyxl_cells.xlsx", fixtures / "openpyxl_1904.xlsx",
                 fixtures / "libreoffice_cells.xlsx"]:
        checked = compare(path, dump(command, path), failures)
        print(f"{path.name}: {checked} cells agree" if not failures else f"{path.name}: checked")
    if failures:
        print(f"{len(failures)} cells differ, the first:")
        for failure in failures[:20]:
            print("  " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
