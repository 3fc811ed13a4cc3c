#!/usr/bin/python3
"""Workbooks for the workbook reader's benchmark (bench/xlsx_read.sh).

    gen_xlsx.py table ROWS PATH   a survey-like sheet written by openpyxl (write_only):
                                  an id, three numbers, a date, a text category, a
                                  Japanese text, a boolean, a text id "000123" and a
                                  number with a decimal part: 10 columns
    gen_xlsx.py csv ROWS PATH     the same rows as the CSV file of the table's cells
                                  (bench/input_formats.sh): numbers as openpyxl writes
                                  them ("%.16g"), dates as ISO texts, TRUE and FALSE
    gen_xlsx.py libreoffice ROWS PATH
                                  the same rows as a CSV file converted by LibreOffice
                                  Calc (soffice --convert-to xlsx): texts as shared strings
    gen_xlsx.py bombs FOLDER      two zip bombs: bomb_declares_3_gib.xlsx (a sheet that
                                  declares 3 GiB unpacked) and bomb_lying_1_gib.xlsx (a
                                  sheet that declares 1,000 bytes and holds 1 GiB)
"""
import datetime
import pathlib
import random
import struct
import sys
import zipfile

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


HEADER = ["id", "age", "income", "score", "interviewed", "region", "name", "consent", "code",
          "weight"]


def survey_rows(rows):
    rng = random.Random(20240401)
    regions = ["北海道", "東北", "関東", "中部", "近畿", "中国", "四国", "九州"]
    names = ["髙橋", "佐藤", "鈴木", "田中", "渡辺", "伊藤", "山本", "中村"]
    start = datetime.date(2024, 4, 1)
    for i in range(1, rows + 1):
        yield [i, rng.randint(18, 90), round(rng.lognormvariate(15, 0.5)), rng.random(),
               start + datetime.timedelta(days=rng.randint(0, 30)), rng.choice(regions),
               rng.choice(names) + str(i % 997), rng.random() < 0.9, f"{i:06d}",
               rng.uniform(0.5, 2.0)]


def table(rows, path):
    import openpyxl
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Survey")
    ws.append(HEADER)
    for row in survey_rows(rows):
        ws.append(row)
    wb.save(path)


def cell_text(value):
    """A cell's value as the table text of the workbook's cell: openpyxl
    writes a number with 16 significant digits, which reads back as another
    double than the one it was given for many numbers."""
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, (int, float)):
        return "%.16g" % value
    if isinstance(value, datetime.date):
        return value.isoformat()
    return value


def table_csv(rows, path):
    import csv
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, lineterminator="\r\n")
        writer.writerow(HEADER)
        for row in survey_rows(rows):
            writer.writerow([cell_text(value) for value in row])


def libreoffice(rows, path):
    import csv
    import os
    import shutil
    import subprocess
    import tempfile
    path = pathlib.Path(path).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / (path.stem + ".csv")
        with open(source, "w", newline="", encoding="utf-8") as out:
            writer = csv.writer(out)
            writer.writerow(HEADER)
            for row in survey_rows(rows):
                writer.writerow(row)
        # 44: comma separated, 34: quoted with ", 76: UTF-8, 1: from line 1.
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile",
                        "--infilter=CSV:44,34,76,1", "--convert-to", "xlsx", "--outdir", tmp,
                        str(source)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.copy(pathlib.Path(tmp) / (path.stem + ".xlsx"), path)


def patch_sizes(data, name, size):
    data = bytearray(data)
    encoded = name.encode()
    for signature, name_at, size_at in ((b"PK\x03\x04", 30, 22), (b"PK\x01\x02", 46, 24)):
        at = data.find(signature)
        while at >= 0:
            name_len = struct.unpack_from("<H", data, at + name_at - 4 if signature == b"PK\x03\x04"
                                          else at + 28)[0]
            if data[at + name_at:at + name_at + name_len] == encoded:
                struct.pack_into("<I", data, at + size_at, size)
            at = data.find(signature, at + 4)
    return bytes(data)


def bomb(path, sheet_bytes_writer, declared):
    wb = (f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}"><sheets>'
          '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
    rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL_NS}/worksheet" Target="worksheets/sheet1.xml"/>'
            "</Relationships>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml", wb)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        with z.open("xl/worksheets/sheet1.xml", "w") as member:
            sheet_bytes_writer(member)
    path.write_bytes(patch_sizes(path.read_bytes(), "xl/worksheets/sheet1.xml", declared))


def bombs(folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    head = f'<worksheet xmlns="{MAIN_NS}"><sheetData>'.encode()

    def small(member):
        member.write(head + b'<row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>')

    def huge(member):
        member.write(head + b'<row r="1"><c r="A1"><v>1</v></c></row>')
        piece = b"<row/>" * (1 << 20)
        for _ in range((1 << 30) // len(piece)):
            member.write(piece)

    bomb(folder / "bomb_declares_3_gib.xlsx", small, 3 << 30)
    bomb(folder / "bomb_lying_1_gib.xlsx", huge, 1000)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "table":
        table(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "csv":
        table_csv(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "libreoffice":
        libreoffice(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "bombs":
        bombs(sys.argv[2])
    else:
        sys.exit(__doc__)
