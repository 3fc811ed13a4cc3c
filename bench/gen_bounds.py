#!/usr/bin/env python3
"""Inputs at the edges of one run's bounds, for bench/bounds.sh:

    gen_bounds.py FOLDER SURVEY_SAV

- widest_sheet.xlsx: a sheet of Excel's 16,384 columns and 1,048,576 rows (a
  header A1:XFD1 and one number in XFD1048576: every row between is a case
  of missing values), a few KiB packed;
- cases_2_31.sav: the survey .sav with its case count patched to 2^31;
- one_record_2gb.csv: a CSV file of a header and one record whose copied
  text is 2,000,000,000 bytes, just within the 2 GiB input bound.
"""
import pathlib
import sys
import zipfile


def widest_sheet(path):
    letters = []
    for c in range(16384):
        name, n = "", c + 1
        while n:
            n, r = divmod(n - 1, 26)
            name = chr(65 + r) + name
        letters.append(name)
    header = "".join('<c r="%s1" t="inlineStr"><is><t>v%d</t></is></c>' % (l, i)
                     for i, l in enumerate(letters))
    sheet = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
             '<sheetData><row r="1">%s</row><row r="1048576"><c r="XFD1048576"><v>1</v></c>'
             '</row></sheetData></worksheet>' % header)
    ns = "http://schemas.openxmlformats.org"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="%s/package/2006/'
                   'content-types"><Default Extension="xml" ContentType="application/xml"/>'
                   '</Types>' % ns)
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s/spreadsheetml/'
                   '2006/main" xmlns:r="%s/officeDocument/2006/relationships"><sheets>'
                   '<sheet name="Wide" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, ns))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s/package/'
                   '2006/relationships"><Relationship Id="rId1" Type="%s/officeDocument/2006/'
                   'relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
                   % (ns, ns))
        z.writestr("xl/worksheets/sheet1.xml", sheet)


def cases_2_31(survey, path):
    data = bytearray(pathlib.Path(survey).read_bytes())
    data[80:84] = (0x80000000).to_bytes(4, "little")
    pathlib.Path(path).write_bytes(bytes(data))


def one_record(path):
    with open(path, "wb") as out:
        out.write(b"id,text\n1,")
        block = b"x" * (1 << 24)
        left = 2_000_000_000
        while left > 0:
            out.write(block[:min(left, len(block))])
            left -= len(block)
        out.write(b"\n")


if __name__ == "__main__":
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    widest_sheet(folder / "widest_sheet.xlsx")
    cases_2_31(sys.argv[2], folder / "cases_2_31.sav")
    if not (folder / "one_record_2gb.csv").exists():
        one_record(folder / "one_record_2gb.csv")
