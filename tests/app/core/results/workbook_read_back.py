#!/usr/bin/env python3
"""Reads the sample workbook (workbook_sample.cpp) back with openpyxl, an
independent reader, and checks every cell:
  - texts are text cells holding exactly the text written, never a number,
    a date or a formula; a text that looks like the escapes of a cell's text
    ("_x0041_" for "A") reads back as it is where a reader decodes them, as
    Excel and LibreOffice do (openpyxl 3.0 hands out the text undecoded: the
    check decodes it as they do);
  - numbers are number cells holding exactly the double written (the XML text
    of each reads back bit for bit, -0.0 included), random bit patterns too;
  - missing values are empty cells; the header is bold and frozen; each column
    is at least as wide as its name.
Then, where a decimal-comma locale can be set, writes the workbook again under
it and requires the same sheets byte for byte.

    workbook_read_back.py WORK_DIR [EMULATOR...] SAMPLE_PROGRAM
The program is run through the emulator words, if any (Wine for the Windows
build)."""

import math
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

import openpyxl
from openpyxl.utils.escape import unescape

TEXTS = [
    "123456789012345678", "0012", "=1+1", "+1", "-x", "@SUM(A1)", "11:14", "300",
    "2024-01-02", "1e5", "TRUE", "日本語の回答", " padded ", "<a & b>", "_x0041_",
    "_x005F_x0041_", "_x1234\x01", "nul\x00inside", "\ufffe", "a\uffff_xFFFE_", "",
]
NUMBERS = [
    0.1 + 0.2, 1.0 / 3.0, 5e-324, 1e308, -0.0, 123456789012345678.0,
    1.7976931348623157e308, 2.2250738585072014e-308, -2.5e-300, 0.5, 1e21, 1e16, -1.0 / 7.0,
]
HEADER = ["id", "value", "未回答", "r1", "r2", "r3", "a rather long column name of forty chars"]
RANDOM_ROWS, RANDOM_COLUMNS = 2500, 4
MASK = (1 << 64) - 1

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def random_doubles():
    """xorshift64*, as the sample program seeds it; finite values only."""
    state = 0x9E3779B97F4A7C15
    while True:
        state ^= state >> 12
        state = (state ^ (state << 25)) & MASK
        state ^= state >> 27
        bits = (state * 0x2545F4914F6CDD1D) & MASK
        value = struct.unpack("<d", struct.pack("<Q", bits))[0]
        if math.isfinite(value):
            yield value


def same_double(a, b):
    return struct.pack("<d", a) == struct.pack("<d", b)


def raw_numbers(path):
    """The <v> text of every number cell of the Results sheet, by cell name."""
    xml = zipfile.ZipFile(path).read("xl/worksheets/sheet1.xml").decode("utf-8")
    cells = {}
    for match in re.finditer(r'<c r="([A-Z]+[0-9]+)"([^>]*)>(.*?)</c>', xml):
        name, attributes, body = match.groups()
        if 't="' not in attributes:
            cells[name] = re.fullmatch(r"<v>(.*)</v>", body).group(1)
    return cells


def raw_texts(path):
    """The text of every text cell of the Results sheet as the file holds it,
    escapes undecoded, by cell name."""
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as z:
        shared = []
        if "xl/sharedStrings.xml" in z.namelist():
            root = ElementTree.fromstring(z.read("xl/sharedStrings.xml"))
            shared = ["".join(t.text or "" for t in si.iter(main + "t"))
                      for si in root.iter(main + "si")]
        sheet = ElementTree.fromstring(z.read("xl/worksheets/sheet1.xml"))
    texts = {}
    for cell in sheet.iter(main + "c"):
        if cell.get("t") == "inlineStr":
            texts[cell.get("r")] = "".join(t.text or "" for t in cell.iter(main + "t"))
        elif cell.get("t") == "s":
            texts[cell.get("r")] = shared[int(cell.find(main + "v").text)]
    return texts


def check_results(path):
    book = openpyxl.load_workbook(path)
    check(book.sheetnames == ["Results", "Variables"], f"sheet names {book.sheetnames}")
    sheet = book["Results"]
    raw = raw_numbers(path)
    held = raw_texts(path)

    for c, name in enumerate(HEADER, start=1):
        cell = sheet.cell(1, c)
        check(cell.value == name and cell.data_type == "s", f"header {c}: {cell.value!r}")
        check(cell.font.b, f"header {c} is not bold")
        letter = openpyxl.utils.get_column_letter(c)
        width = sheet.column_dimensions[letter].width
        check(width >= len(name) + 1, f"column {letter} is {width} wide for {name!r}")
    check(sheet.freeze_panes == "A2", f"frozen panes at {sheet.freeze_panes}")

    fixed = max(len(TEXTS), len(NUMBERS))
    for i in range(fixed):
        row = i + 2
        text = sheet.cell(row, 1)
        if i < len(TEXTS) and TEXTS[i] != "":
            stored = held.get(f"A{row}", "")
            check(text.data_type == "s" and unescape(stored) == TEXTS[i] and
                  text.value in (stored, unescape(stored)),
                  f"A{row}: {text.value!r} ({text.data_type}), held as {stored!r}, "
                  f"for {TEXTS[i]!r}")
        number = sheet.cell(row, 2)
        if i < len(NUMBERS):
            check(number.data_type == "n" and float(number.value) == NUMBERS[i],
                  f"B{row}: {number.value!r} ({number.data_type}) for {NUMBERS[i]!r}")
            check(same_double(float(raw.get(f"B{row}", "nan")), NUMBERS[i]),
                  f"B{row}: XML text {raw.get(f'B{row}')!r} for {NUMBERS[i]!r}")
        else:
            check(number.value is None, f"B{row}: {number.value!r} for an empty cell")

    row = fixed + 2
    check(sheet.cell(row, 1).value == "missing", f"A{row}: {sheet.cell(row, 1).value!r}")
    check(sheet.cell(row, 2).value is None, f"B{row}, not a number: {sheet.cell(row, 2).value!r}")
    check(sheet.cell(row, 3).value == "-inf" and sheet.cell(row, 3).data_type == "s",
          f"C{row}, -infinity: {sheet.cell(row, 3).value!r}")

    doubles = random_doubles()
    wrong = 0
    for r in range(RANDOM_ROWS):
        row = fixed + 3 + r
        for c in range(RANDOM_COLUMNS):
            expected = next(doubles)
            letter = openpyxl.utils.get_column_letter(4 + c)
            text = raw.get(f"{letter}{row}")
            if text is None or not same_double(float(text), expected) or \
                    float(sheet.cell(row, 4 + c).value) != expected:
                wrong += 1
                if wrong <= 5:
                    failures.append(f"{letter}{row}: {text!r} for {expected!r}")
    check(wrong == 0, f"{wrong} of {RANDOM_ROWS * RANDOM_COLUMNS} random doubles changed")
    check(sheet.max_row == fixed + 2 + RANDOM_ROWS, f"{sheet.max_row} rows")

    variables = book["Variables"]
    rows = [[cell.value for cell in row] for row in variables.iter_rows()]
    check(rows == [["label", "kind", "mean or categories", "spread"],
                   ["年齢", "numeric", 42.25, 11.5],
                   ["region", "categorical", 3, None]], f"Variables sheet {rows}")


def sheets(path):
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist() if name.startswith("xl/")}


def comma_locale(work, native):
    """A locale with a decimal comma and the environment it needs, or None."""
    if not native:
        return "German_Germany.1252", {}  # Windows names its locales so
    if shutil.which("localedef") is None:
        return None
    folder = os.path.join(work, "locales")
    os.makedirs(folder, exist_ok=True)
    # Compiled into a folder of the test's own: no root, no system locale needed.
    done = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                           os.path.join(folder, "de_DE.UTF-8")],
                          capture_output=True)
    if done.returncode not in (0, 1):  # 1: written, with warnings
        return None
    return "de_DE.UTF-8", {"LOCPATH": folder}


def main():
    work, command = sys.argv[1], sys.argv[2:]
    native = len(command) == 1
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "sample.xlsx")
    subprocess.run(command + [path], check=True)
    check_results(path)

    found = comma_locale(work, native)
    if found is None:
        failures.append("no decimal-comma locale could be made (localedef, package locales)")
    else:
        name, extra = found
        comma_path = os.path.join(work, "sample-comma.xlsx")
        done = subprocess.run(command + [comma_path, name], env={**os.environ, **extra},
                              capture_output=True, text=True)
        if "0,5" not in done.stdout:
            failures.append(f"the locale {name} has no decimal comma here: {done.stdout!r}")
        elif done.returncode != 0:
            failures.append(f"under {name}: exit {done.returncode}, {done.stderr}")
        else:
            check(sheets(comma_path) == sheets(path), f"under {name} the sheets differ")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("the workbook reads back exactly")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
