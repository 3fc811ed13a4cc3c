#!/usr/bin/python3
"""A workbook converted by dravik-convert against the CSV file of the same data.

One survey of random cases is written twice: as a workbook by openpyxl, holding
every kind of cell (numbers of many magnitudes and -0.0, large whole numbers,
texts that look like numbers in text columns, Japanese texts with a phonetic
run, booleans, dates, dates with times, times, empty and absent cells, an empty
and an absent row, error values, formulas with and without a calculated value),
and as the CSV file a user would save of it (numbers as Python's repr, dates
and times as ISO texts, TRUE and FALSE, an empty field for every missing
value). Both are converted (--csv, and --xlsx for the workbook), and:

  - the two results tables are the same bytes;
  - the workbook's warnings count its error cells and its formulas without a
    value and name the first of each;
  - the results workbook of the workbook run holds the table's cells;
  - --sheet reads a named sheet, also named in another case, and a sheet that
    is not there is refused with the workbook's sheets listed.

With --soffice, the workbook is first saved by LibreOffice Calc (opened and
saved again as .xlsx without its window: shared strings, its own styles and
date formats, every formula calculated), and compared with the CSV file of the
same data, whose formula cells all hold their values.

The kinds the CSV file cannot show are declared for its run (a kinds file): a
workbook column of text cells that all look like whole numbers is read as
texts, so copied when most are distinct, or categorical with its levels in
code point order; the CSV route would read those fields as numbers.

    workbook_input.py WORK_DIR [--soffice SOFFICE] [EMULATOR...] DRAVIK_CONVERT
The command runs through the emulator words, if any (Wine for the Windows build).
"""

import csv
import datetime
import io
import pathlib
import random
import re
import shutil
import subprocess
import sys
import zipfile

import openpyxl

CASES = 600
ABSENT_ROW = 101  # a case whose row the sheet leaves out
EMPTY_ROW = 202  # a case whose row holds only empty cells
PREFECTURES = ["北海道", "東京都", "大阪府", "沖縄県", "京都府"]
SURNAMES = ["髙橋", "佐藤", "鈴木", "田中", "渡邉", "①山本"]
DAYS = [datetime.date(2024, 4, 1) + datetime.timedelta(days=d) for d in (0, 1, 2, 7)]
# A text column of texts that look like numbers, and one of texts and numbers.
CODES = ["001", "1", "01", "2", "010", "1.0"]
GRADES = ["1", "2", "3", "10", "11"]  # by code point: 1, 10, 11, 2, 3
MIXED = ["A", "B", 1, 2.5, -3, "1"]  # "1" the text and 1 the number: one level
ERRORS = ["#N/A", "#DIV/0!", "#VALUE!"]

HEADER = ["id", "tiny", "mid", "huge", "whole", "code", "grade", "ref", "mixed", "pref", "name",
          "flag", "day", "moment", "clock", "score", "calc", "blank"]


class Formula:
    """A formula cell: its text, its value and whether the file holds the value."""

    def __init__(self, text, value, cached):
        self.text, self.value, self.cached = text, value, cached


class Error:
    def __init__(self, text):
        self.text = text


def magnitude(rng, low, high, digits):
    """A double of random digits between 10**low and 10**high, of either sign;
    the double nearest to a number of `digits` significant digits, if given."""
    value = rng.uniform(1.0, 10.0) * 10.0 ** rng.randint(low, high)
    if digits:
        value = float(f"%.{digits}g" % value)
    return -value if rng.random() < 0.5 else value


def survey(seed, digits=None):
    """The cases: one list of values per case, None for an absent cell.
    `digits`: every number has at most that many significant digits."""
    rng = random.Random(seed)
    largest = 10**digits - 1 if digits else 10**17
    start = datetime.datetime(1955, 1, 1)
    cases = []
    for i in range(CASES):
        row = i + 2
        if row in (ABSENT_ROW, EMPTY_ROW):
            cases.append([None] * len(HEADER))
            continue
        moment = start + datetime.timedelta(seconds=rng.randrange(0, 80 * 365 * 86400))
        mid = magnitude(rng, -6, 6, digits)
        if i % 97 == 5:
            mid = -0.0
        elif i % 131 == 7:
            mid = 0.0
        if rng.random() < 0.2:
            score = Error(rng.choice(ERRORS))
        elif rng.random() < 0.1:
            score = None
        else:
            score = rng.randint(0, 1000) / 8
        k = rng.randint(1, 99)
        cases.append([
            f"S{i:05d}",
            magnitude(rng, -150, -140, digits),
            mid,
            magnitude(rng, 140, 150, digits),
            rng.randint(-largest, largest),
            rng.choice(CODES),
            rng.choice(GRADES),
            str(rng.randint(1, 10**6)),
            rng.choice(MIXED),
            rng.choice(PREFECTURES) if rng.random() < 0.95 else None,
            rng.choice(SURNAMES) + str(rng.randint(0, 9999)),
            rng.random() < 0.6 if rng.random() < 0.95 else None,
            rng.choice(DAYS),
            moment,
            datetime.time(rng.randrange(24), rng.randrange(60), rng.randrange(60)),
            score,
            Formula(f"{k}*3", k * 3, cached=rng.random() < 0.7),
            None,
        ])
    return cases


def write_workbook(path, cases, title="Survey", other_sheets=()):
    """The cases as a sheet of an openpyxl workbook, after the sheets
    `other_sheets` (name, rows); its XML then mended (exact_values)."""
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for name, rows in other_sheets:
        sheet = wb.create_sheet(name)
        for values in rows:
            sheet.append(values)
    ws = wb.create_sheet(title)
    ws.append(HEADER)
    for i, values in enumerate(cases):
        row = i + 2
        if row == ABSENT_ROW:
            continue
        if row == EMPTY_ROW:
            # Cells with a style and no value: present and empty.
            for c in range(1, len(HEADER) + 1):
                ws.cell(row=row, column=c).number_format = "0.00"
            continue
        for c, value in enumerate(values, start=1):
            if value is None:
                continue
            cell = ws.cell(row=row, column=c)
            if isinstance(value, Formula):
                cell.value = "=" + value.text
            elif isinstance(value, Error):
                cell.value = value.text
            else:
                cell.value = value
            if isinstance(value, datetime.datetime):
                cell.number_format = "yyyy-mm-dd hh:mm:ss"
            elif isinstance(value, datetime.time):
                cell.number_format = "hh:mm:ss"
    wb.save(path)
    numbers, cached = {}, {}
    for i, values in enumerate(cases):
        for c, value in enumerate(values, start=1):
            ref = f"{openpyxl.utils.get_column_letter(c)}{i + 2}"
            if isinstance(value, Formula) and value.cached:
                cached[ref] = value.value
            elif isinstance(value, (int, float)) and not isinstance(value, bool):
                numbers[ref] = repr(value)
    sheet_part = f"xl/worksheets/sheet{len(other_sheets) + 1}.xml"
    rewrite_part(path, sheet_part, lambda xml: exact_values(xml, numbers, cached))


def exact_values(xml, numbers, cached):
    """The sheet's XML with every number as its shortest exact text (Excel
    writes 17 digits where they are needed; openpyxl writes 16, which is
    another double for many), the formula cells `cached` with their values,
    and a phonetic reading on a Japanese text."""
    def number(match):
        ref = match.group(1)
        return f'<c r="{ref}" t="n"><v>{numbers[ref]}</v></c>' if ref in numbers else match.group(0)

    def formula(match):
        ref = match.group(1)
        if ref not in cached:
            return match.group(0)
        return f'<c r="{ref}"><f>{match.group(2)}</f><v>{cached[ref]}</v></c>'

    xml = re.sub(r'<c r="([A-Z]+[0-9]+)" t="n"><v>[^<]*</v></c>', number, xml)
    xml = re.sub(r'<c r="([A-Z]+[0-9]+)"><f>([^<]*)</f><v\s*/?>(?:</v>)?</c>', formula, xml)
    # openpyxl writes non-ASCII characters as character references.
    escaped = "".join(f"&#{ord(ch)};" for ch in "東京都")
    reading = f'<t>{escaped}</t><rPh sb="0" eb="3"><t>トウキョウト</t></rPh>'
    return xml.replace(f"<t>{escaped}</t>", reading)


def rewrite_part(path, part, change):
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in members:
            if info.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            target.writestr(info, data)


def field(value, calculated):
    """A value as the CSV file holds it; `calculated`: every formula has its value."""
    if value is None or isinstance(value, Error):
        return ""
    if isinstance(value, Formula):
        return str(value.value) if value.cached or calculated else ""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return str(value)


def write_csv(path, cases, calculated=False):
    with open(path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out, lineterminator="\r\n")
        writer.writerow(HEADER)
        for values in cases:
            writer.writerow([field(value, calculated) for value in values])


def write_kinds(path, cases):
    """What the CSV file cannot say: "ref" and "grade" are texts, the levels
    of "grade" in code point order."""
    grades = {values[HEADER.index("grade")] for values in cases} - {None}
    rows = ["variable,kind,level", "ref,copied,"]
    rows += [f"grade,categorical,{level}" for level in sorted(grades)]
    path.write_text("\r\n".join(rows) + "\r\n", encoding="utf-8")


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition


class Outcome:
    """A run's results table and the kinds and levels it read with (the
    --write-kinds file: the level texts, which the table does not show), as
    bytes; None when it failed. And its standard error."""

    def __init__(self, table, kinds, stderr):
        self.table, self.kinds, self.stderr = table, kinds, stderr


def convert(command, work, input_path, name, extra, checks, xlsx=False):
    """Runs the command on `input_path` with the options `extra`."""
    table, kinds = work / f"{name}.table.csv", work / f"{name}.kinds.csv"
    args = command + ["--quiet", "--csv", str(table), "--write-kinds", str(kinds)]
    if xlsx:
        args += ["--xlsx", str(work / f"{name}.results.xlsx")]
    args += extra + [str(input_path), str(work / f"{name}.report")]
    result = subprocess.run(args, capture_output=True, timeout=600)
    stderr = result.stderr.decode("utf-8", errors="replace")
    if not checks.check(result.returncode == 0, f"{name}: exit {result.returncode}: {stderr}"):
        return Outcome(None, None, stderr)
    return Outcome(table.read_bytes(), kinds.read_bytes(), stderr)


def compare(name, ours, theirs, checks):
    """The workbook run's table and kinds file against the CSV run's: the same bytes."""
    for what in ("table", "kinds"):
        a, b = getattr(ours, what), getattr(theirs, what)
        if a is None or b is None or a == b:
            continue
        a, b = a.decode().split("\r\n"), b.decode().split("\r\n")
        first = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        checks.check(False, f"{name}: the {what} files differ from line {first + 1}: workbook "
                     f"{a[first] if first < len(a) else None!r}, CSV "
                     f"{b[first] if first < len(b) else None!r}")


def first_place(cases, wanted, column):
    """The first cell of `column` (row by row) whose value `wanted` accepts."""
    c = HEADER.index(column)
    rows = [i + 2 for i, values in enumerate(cases) if wanted(values[c])]
    return f"{openpyxl.utils.get_column_letter(c + 1)}{rows[0]}", len(rows)


def check_warnings(name, sheet, cases, warnings, checks, calculated):
    """One warning counts the error cells and names the first; one the
    formulas without a value, unless `calculated`; each places its cell as
    Excel does ("Survey!P3", "'Data 集計'!P3")."""
    place, count = first_place(cases, lambda v: isinstance(v, Error), "score")
    first = cases[int(place[1:]) - 2][HEADER.index("score")].text
    expected = (f"{name}: {count} cells hold error values, read as missing; the first is "
                f"{sheet}!{place} ({first})")
    checks.check(expected in warnings, f"no warning {expected!r} in {warnings!r}")
    if calculated:
        checks.check("formula" not in warnings, f"every formula has its value, yet: {warnings!r}")
        return
    place, count = first_place(cases, lambda v: isinstance(v, Formula) and not v.cached, "calc")
    expected = (f"{name}: {count} cells hold formulas without a calculated value, read as "
                f"missing; the first is {sheet}!{place} (")
    checks.check(expected in warnings, f"no warning {expected!r} in {warnings!r}")


def check_results_workbook(path, table, checks):
    """The results workbook's sheet Results holds the table's cells: numbers
    the same doubles, texts the same texts, empty cells for empty fields."""
    wb = openpyxl.load_workbook(path, read_only=True)
    rows = [[cell.value for cell in row] for row in wb["Results"].iter_rows()]
    records = list(csv.reader(io.StringIO(table.decode("utf-8"), newline="")))
    checks.check(len(rows) == len(records),
                 f"results workbook: {len(rows)} rows, the table {len(records)} records")
    for r, (row, record) in enumerate(zip(rows, records)):
        for c, (cell, text) in enumerate(zip(row, record)):
            if text == "":
                ok = cell is None
            elif isinstance(cell, (int, float)) and not isinstance(cell, bool):
                ok = r > 0 and float(text) == cell
            else:
                ok = cell == text
            if not checks.check(ok, f"results workbook: row {r + 1}, column {c + 1}: "
                                f"{cell!r}, the table {text!r}"):
                return


def openpyxl_route(work, command, checks):
    cases = survey(20240401)
    book, table_csv, kinds = work / "survey.xlsx", work / "survey.csv", work / "survey.kinds.csv"
    write_workbook(book, cases)
    write_csv(table_csv, cases)
    write_kinds(kinds, cases)
    ours = convert(command, work, book, "workbook", [], checks, xlsx=True)
    theirs = convert(command, work, table_csv, "csv", ["--kinds", str(kinds)], checks)
    compare("survey.xlsx", ours, theirs, checks)
    if ours.table is not None:
        check_results_workbook(work / "workbook.results.xlsx", ours.table, checks)

    check_warnings("survey.xlsx", "Survey", cases, ours.stderr, checks, calculated=False)
    return cases


def sheets_by_name(work, command, checks):
    """--sheet: the second sheet by its name and by its name in other case;
    a name that is no sheet's is refused, listing the sheets."""
    cases = survey(20240402)[:80]
    decoy = [["other", "sheet"], [1, "x"], [2, "y"]]
    book = work / "sheets.xlsx"
    write_workbook(book, cases, title="Data 集計", other_sheets=[("Sheet1", decoy)])
    table_csv, kinds = work / "sheets.csv", work / "sheets.kinds.csv"
    write_csv(table_csv, cases)
    write_kinds(kinds, cases)
    theirs = convert(command, work, table_csv, "sheets-csv", ["--kinds", str(kinds)], checks)
    # Output names told apart by more than case: Windows' names are not.
    for i, name in enumerate(["Data 集計", "data 集計", "DATA 集計"]):
        ours = convert(command, work, book, f"sheets-{i}", ["--sheet", name], checks)
        compare(f"sheets.xlsx, --sheet {name}", ours, theirs, checks)
        check_warnings("sheets.xlsx", "'Data 集計'", cases, ours.stderr, checks, calculated=False)
    first = convert(command, work, book, "sheets-first", [], checks).table
    checks.check(first is not None and first.startswith(b"other-0,sheet-0\r\n"),
                 f"without --sheet, the first sheet is not read: {first!r}")
    result = subprocess.run(command + ["--sheet", "Daten", str(book), str(work / "none.report")],
                            capture_output=True, timeout=600)
    message = result.stderr.decode("utf-8", errors="replace")
    expected = 'sheets.xlsx: the workbook has no sheet named "Daten"; its sheets are "Sheet1" and '
    expected += '"Data 集計"'
    checks.check(result.returncode == 2 and expected in message,
                 f"--sheet Daten: exit {result.returncode}, {message!r}")


def libreoffice_route(work, command, soffice, checks):
    """The workbook saved again by LibreOffice Calc, against the CSV file with
    every formula's value. Calc writes a number's 15 significant digits, so
    the numbers have 15: each is the double Calc writes again."""
    cases = survey(20240403, digits=15)
    book = work / "openpyxl" / "calc.xlsx"
    book.parent.mkdir(exist_ok=True)
    write_workbook(book, cases)
    saved = work / "calc"
    result = subprocess.run(
        [soffice, f"-env:UserInstallation={(work / 'profile').as_uri()}", "--headless",
         "--convert-to", "xlsx", "--outdir", str(saved), str(book)],
        capture_output=True, timeout=600)
    if not checks.check(result.returncode == 0 and (saved / "calc.xlsx").exists(),
                        f"soffice: exit {result.returncode}: {result.stderr!r}"):
        return
    table_csv, kinds = work / "calc.csv", work / "calc.kinds.csv"
    write_csv(table_csv, cases, calculated=True)
    write_kinds(kinds, cases)
    ours = convert(command, work, saved / "calc.xlsx", "calc-workbook", [], checks)
    theirs = convert(command, work, table_csv, "calc-csv", ["--kinds", str(kinds)], checks)
    compare("calc.xlsx (saved by LibreOffice Calc)", ours, theirs, checks)
    check_warnings("calc.xlsx", "Survey", cases, ours.stderr, checks, calculated=True)


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    work = pathlib.Path(args.pop(0))
    soffice = None
    if args[0] == "--soffice":
        soffice = args[1]
        args = args[2:]
    command = args
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    checks = Checks()
    if soffice:
        libreoffice_route(work, command, soffice, checks)
    else:
        openpyxl_route(work, command, checks)
        sheets_by_name(work, command, checks)
    for failure in checks.failures:
        print("FAILED:", failure)
    print(f"{len(checks.failures)} failures")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
