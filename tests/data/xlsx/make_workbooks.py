#!/usr/bin/python3
"""Writes the workbooks of the workbook reader's tests into this folder.

    tests/data/xlsx/make_workbooks.py   (Debian's python3, which has openpyxl)

Three makers, so that the reader is held to what real programs write:
- openpyxl (Debian's python3-openpyxl): openpyxl_cells.xlsx, openpyxl_1904.xlsx;
- LibreOffice Calc without its window (Debian's libreoffice-calc-nogui), from a
  flat OpenDocument sheet written here: libreoffice_cells.xlsx;
- a small zip writer of our own for what neither writes: phonetic runs
  (furigana), rich text, inline strings, formula results with and without a
  cached value, the East-Asian built-in formats, cells without references,
  prefixed elements; and the damaged files (bad_*.xlsx).
The generated files are committed; run this again only to change them.
"""
import datetime
import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
WORKSHEET = REL_NS + "/worksheet"
CHARTSHEET = REL_NS + "/chartsheet"

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    "</Types>")
ROOT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    f'<Relationships xmlns="{PKG_REL_NS}">'
    f'<Relationship Id="rId1" Type="{REL_NS}/officeDocument" Target="xl/workbook.xml"/>'
    "</Relationships>")


def write_zip(path, members):
    """members: [(name, text or bytes)], deflated, in this order, with fixed times."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 4, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8") if isinstance(data, str) else data)


def workbook(path, sheets, shared=(), styles=None, date1904=False, extra=()):
    """sheets: [(name, type, target, xml or None)]; shared: raw <si> elements."""
    pr = '<workbookPr date1904="1"/>' if date1904 else "<workbookPr/>"
    sheet_list = "".join(
        f'<sheet name="{name}" sheetId="{i + 1}" r:id="rId{i + 1}"/>'
        for i, (name, _, _, _) in enumerate(sheets))
    wb = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          f'<workbook xmlns="{MAIN_NS}" xmlns:r="{REL_NS}">{pr}<sheets>{sheet_list}</sheets>'
          "</workbook>")
    rels = [f'<Relationship Id="rId{i + 1}" Type="{kind}" Target="{target}"/>'
            for i, (_, kind, target, _) in enumerate(sheets)]
    n = len(sheets)
    if styles is not None:
        rels.append(f'<Relationship Id="rId{n + 1}" Type="{REL_NS}/styles" Target="styles.xml"/>')
    if shared:
        rels.append(f'<Relationship Id="rId{n + 2}" Type="{REL_NS}/sharedStrings" '
                    'Target="sharedStrings.xml"/>')
    members = [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
               ("xl/workbook.xml", wb),
               ("xl/_rels/workbook.xml.rels",
                f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                f'<Relationships xmlns="{PKG_REL_NS}">{"".join(rels)}</Relationships>')]
    for _, _, target, xml in sheets:
        if xml is not None:
            members.append((target.lstrip("/") if target.startswith("/") else "xl/" + target, xml))
    if styles is not None:
        members.append(("xl/styles.xml", styles))
    if shared:
        members.append(("xl/sharedStrings.xml",
                        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                        f'<sst xmlns="{MAIN_NS}" count="{len(shared)}" '
                        f'uniqueCount="{len(shared)}">{"".join(shared)}</sst>'))
    members.extend(extra)
    write_zip(path, members)


def sheet_xml(rows, prefix=""):
    p = prefix + ":" if prefix else ""
    ns = f'xmlns:{prefix}="{MAIN_NS}"' if prefix else f'xmlns="{MAIN_NS}"'
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<{p}worksheet {ns} xmlns:r="{REL_NS}"><{p}dimension ref="A1:B2"/>'
            f'<{p}sheetData>{"".join(rows)}</{p}sheetData></{p}worksheet>')


def styles_xml(custom, xf_ids):
    fmts = "".join(f'<numFmt numFmtId="{i}" formatCode="{code}"/>' for i, code in custom)
    xfs = "".join(f'<xf numFmtId="{i}" fontId="0" fillId="0" borderId="0" xfId="0"/>'
                  for i in xf_ids)
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<styleSheet xmlns="{MAIN_NS}"><numFmts count="{len(custom)}">{fmts}</numFmts>'
            '<cellStyleXfs count="1"><xf numFmtId="22"/></cellStyleXfs>'
            f'<cellXfs count="{len(xf_ids)}">{xfs}</cellXfs></styleSheet>')


def escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def handmade():
    """handmade_cells.xlsx: sheet "Data" (after a chart sheet) with one case a row,
    column A naming it and column B holding it; sheet "My data" written with prefixes."""
    shared = [
        "<si><t>case</t></si>", "<si><t>cell</t></si>",
        # 2: rich text with phonetic runs after the runs
        '<si><r><t>東京</t></r><r><rPr><b/></rPr><t>都</t></r>'
        '<rPh sb="0" eb="2"><t>トウキョウ</t></rPh><rPh sb="2" eb="3"><t>ト</t></rPh>'
        '<phoneticPr fontId="1" type="noConversion"/></si>',
        # 3: plain text with a phonetic run
        '<si><t>髙橋</t><rPh sb="0" eb="2"><t>タカハシ</t></rPh><phoneticPr fontId="1"/></si>',
        "<si><t>001</t></si>",  # 4
        "<si><t/></si>",  # 5: empty
        '<si><t xml:space="preserve"> a b </t></si>',  # 6
    ]
    # Cell formats: 0 General, 1 date (14), 2 date and time (22), 3 time (20),
    # 4 a custom Japanese era date, 5 a quoted text with a number, 6-8 East-Asian
    # built-ins 31, 32, 57, 9 elapsed hours, 10 scientific, 11 a custom date and
    # time with escapes, 12 a percentage.
    styles = styles_xml(
        [(164, escape('[$-411]ggge"年"m"月"d"日"')), (165, escape('"Day "0.00')),
         (166, "[h]:mm:ss"), (167, "0.00E+00"), (168, escape("yyyy\\-mm\\-dd\\ hh:mm"))],
        [0, 14, 22, 20, 164, 165, 31, 32, 57, 166, 167, 168, 10])

    def label(row, text):
        return f'<c r="A{row}" t="inlineStr"><is><t>{escape(text)}</t></is></c>'

    rows = ['<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>']
    cases = [
        ("furigana runs", '<c r="B{r}" t="s"><v>2</v></c>'),
        ("furigana", '<c r="B{r}" t="s"><v>3</v></c>'),
        ("text 001", '<c r="B{r}" t="s"><v>4</v></c>'),
        ("inline runs", '<c r="B{r}" t="inlineStr"><is><r><t>ab</t></r><r><t>c</t></r>'
                        '<rPh sb="0" eb="1"><t>エー</t></rPh></is></c>'),
        ("formula text", '<c r="B{r}" t="str"><f>"x"&amp;"y"</f><v>xy</v></c>'),
        ("formula number", '<c r="B{r}"><f>1+1</f><v>2</v></c>'),
        ("formula uncached", '<c r="B{r}"><f>A1+1</f></c>'),
        ("div0", '<c r="B{r}" t="e"><f>1/0</f><v>#DIV/0!</v></c>'),
        ("na", '<c r="B{r}" t="e"><v>#N/A</v></c>'),
        ("true", '<c r="B{r}" t="b"><v>1</v></c>'),
        ("false", '<c r="B{r}" t="b"><v>0</v></c>'),
        ("tenth", '<c r="B{r}"><v>0.10000000000000001</v></c>'),
        ("largest", '<c r="B{r}"><v>1.7976931348623157E+308</v></c>'),
        ("minus zero", '<c r="B{r}"><v>-0</v></c>'),
        ("smallest", '<c r="B{r}"><v>4.9406564584124654E-324</v></c>'),
        ("date", '<c r="B{r}" s="1"><v>45383</v></c>'),
        ("datetime", '<c r="B{r}" s="2"><v>45383.468055555553</v></c>'),
        ("time", '<c r="B{r}" s="3"><v>0.46805555555555556</v></c>'),
        ("general", '<c r="B{r}" s="0"><v>45383</v></c>'),
        ("era date", '<c r="B{r}" s="4"><v>45383</v></c>'),
        ("quoted day", '<c r="B{r}" s="5"><v>45383</v></c>'),
        ("builtin 31", '<c r="B{r}" s="6"><v>45383</v></c>'),
        ("builtin 32", '<c r="B{r}" s="7"><v>0.46805555555555556</v></c>'),
        ("builtin 57", '<c r="B{r}" s="8"><v>45383</v></c>'),
        ("elapsed", '<c r="B{r}" s="9"><v>1.5</v></c>'),
        ("scientific", '<c r="B{r}" s="10"><v>45383</v></c>'),
        ("escaped datetime", '<c r="B{r}" s="11"><v>45383.5</v></c>'),
        ("percent", '<c r="B{r}" s="12"><v>0.25</v></c>'),
        ("iso date", '<c r="B{r}" t="d"><v>2024-04-01T11:14:00</v></c>'),
        ("escapes", '<c r="B{r}" t="inlineStr"><is><t>a_x000D_b_x005F_x0041_</t></is></c>'),
        ("empty text", '<c r="B{r}" t="s"><v>5</v></c>'),
        ("spaces", '<c r="B{r}" t="s"><v>6</v></c>'),
        ("day 59", '<c r="B{r}" s="1"><v>59</v></c>'),
        ("day 60", '<c r="B{r}" s="1"><v>60</v></c>'),
        ("day 61", '<c r="B{r}" s="1"><v>61</v></c>'),
        ("day 1", '<c r="B{r}" s="1"><v>1</v></c>'),
        ("to midnight", '<c r="B{r}" s="3"><v>0.999999999999</v></c>'),
        ("milliseconds", '<c r="B{r}" s="3"><v>0.5000029</v></c>'),
        ("negative date", '<c r="B{r}" s="1"><v>-1</v></c>'),
        ("styled empty", '<c r="B{r}" s="1"/>'),
    ]
    row = 2
    for name, cell in cases:
        rows.append(f'<row r="{row}">{label(row, name)}{cell.format(r=row)}'
                    f'<c r="E{row}" s="1"/></row>')
        row += 1
    # A row left out, then a row whose cells are empty, then one without any
    # reference (its cells follow each other from A).
    row += 1
    rows.append(f'<row r="{row}"><c r="A{row}" s="1"/></row>')
    row += 1
    rows.append('<row><c t="inlineStr"><is><t>no reference</t></is></c><c><v>7</v></c></row>')
    row += 1
    # After the last value: rows without values, one with a formula without a value.
    rows.append(f'<row r="{row + 2}"><c r="A{row + 2}" s="2"/><c r="B{row + 2}"><f>1</f></c></row>')
    data = sheet_xml(rows)

    second = sheet_xml([
        '<x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t>prefixed</x:t></x:is></x:c></x:row>',
        '<x:row r="3"><x:c r="B3"><x:v>3.5</x:v></x:c></x:row>'], prefix="x")
    workbook(HERE / "handmade_cells.xlsx",
             [("Chart1", CHARTSHEET, "chartsheets/sheet1.xml", None),
              ("Data", WORKSHEET, "worksheets/sheet1.xml", data),
              ("My data", WORKSHEET, "/xl/worksheets/other.xml", second)],
             shared=shared, styles=styles)

    # The corners of a sheet: columns A to XFD, rows 1 to 1,048,576.
    corners = sheet_xml([
        '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c>'
        '<c r="XFD1" t="inlineStr"><is><t>z</t></is></c></row>',
        '<row r="1048576"><c r="A1048576"><v>1</v></c><c r="XFD1048576"><v>2</v></c></row>'])
    workbook(HERE / "sheet_corners.xlsx", [("Sheet1", WORKSHEET, "worksheets/sheet1.xml", corners)])

    dates = sheet_xml([
        '<row r="1"><c r="A1" t="inlineStr"><is><t>when</t></is></c></row>',
        '<row r="2"><c r="A2" s="1"><v>0</v></c></row>',
        '<row r="3"><c r="A3" s="1"><v>43921</v></c></row>',
        '<row r="4"><c r="A4" s="2"><v>1.5</v></c></row>'])
    workbook(HERE / "handmade_1904.xlsx", [("Sheet1", WORKSHEET, "worksheets/sheet1.xml", dates)],
             styles=styles_xml([], [0, 14, 22]), date1904=True)


def openpyxl_books():
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Survey"
    ws.append(["id", "text", "number", "when", "flag"])
    ws.append([1, "001", 2.5, datetime.date(2024, 4, 1), True])
    ws.append([2, "東京", 0.1, datetime.datetime(2024, 4, 1, 11, 14), False])
    ws.append([3, None, 45383, datetime.time(11, 14), "#N/A"])
    ws.append([])  # a row left empty
    ws.append([5, "=1+1", -1e-300, 45383, None])
    ws["D6"].number_format = "yyyy/mm/dd"
    ws["C6"].number_format = "0.00"
    wb.create_sheet("Other").append(["x"])
    wb.save(HERE / "openpyxl_cells.xlsx")

    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.append(["when"])
    ws.append([datetime.date(2024, 4, 1)])
    ws.append([datetime.datetime(1904, 1, 2, 12, 0)])
    wb.save(HERE / "openpyxl_1904.xlsx")


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text>
<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>
</number:date-style>
<number:date-style style:name="N2"><number:year number:style="long"/><number:text>-</number:text>
<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>
<number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text>
<number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/>
</number:date-style>
<number:time-style style:name="N3"><number:hours number:style="long"/><number:text>:</number:text>
<number:minutes number:style="long"/></number:time-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"/>
<style:style style:name="ce3" style:family="table-cell" style:data-style-name="N3"/>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Survey">
@ROWS@
</table:table></office:spreadsheet></office:body></office:document>
"""


def libreoffice_book():
    def text(t):
        return f'<table:table-cell office:value-type="string"><text:p>{escape(t)}</text:p></table:table-cell>'

    cells = [
        text("001"),
        '<table:table-cell office:value-type="float" office:value="2.5"><text:p>2.5</text:p></table:table-cell>',
        '<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2024-04-01">'
        "<text:p>2024-04-01</text:p></table:table-cell>",
        '<table:table-cell table:style-name="ce2" office:value-type="date" '
        'office:date-value="2024-04-01T11:14:00"><text:p>x</text:p></table:table-cell>',
        '<table:table-cell table:style-name="ce3" office:value-type="time" office:time-value="PT11H14M00S">'
        "<text:p>11:14</text:p></table:table-cell>",
        '<table:table-cell office:value-type="float" office:value="45383"><text:p>45383</text:p></table:table-cell>',
        '<table:table-cell table:formula="of:=1+1"/>',
        '<table:table-cell table:formula="of:=1/0"/>',
        '<table:table-cell table:formula="of:=NA()"/>',
        '<table:table-cell table:formula="of:=TRUE()"/>',
        '<table:table-cell table:formula="of:=&quot;a&quot;&amp;&quot;b&quot;"/>',
        '<table:table-cell/>',
        text("髙橋①"),
    ]
    names = ["text", "number", "date", "datetime", "time", "general", "sum", "div0", "na",
             "true", "joined", "empty", "japanese"]
    rows = ["<table:table-row>" + "".join(text(n) for n in names) + "</table:table-row>",
            "<table:table-row>" + "".join(cells) + "</table:table-row>",
            "<table:table-row><table:table-cell/></table:table-row>",
            "<table:table-row>" + text("last") + "</table:table-row>"]
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / "libreoffice_cells.fods"
        source.write_text(FODS.replace("@ROWS@", "\n".join(rows)), encoding="utf-8")
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile",
                        "--convert-to", "xlsx", "--outdir", tmp, str(source)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(pathlib.Path(tmp) / "libreoffice_cells.xlsx", HERE / "libreoffice_cells.xlsx")


def patch_sizes(data, name, size):
    """The zip `data` with the uncompressed size of member `name` set to `size` in
    both its local header and its directory entry."""
    data = bytearray(data)
    encoded = name.encode()
    local = data.find(b"PK\x03\x04" + b"")
    while local >= 0:
        name_len = struct.unpack_from("<H", data, local + 26)[0]
        if data[local + 30:local + 30 + name_len] == encoded:
            struct.pack_into("<I", data, local + 22, size)
        local = data.find(b"PK\x03\x04", local + 4)
    central = data.find(b"PK\x01\x02")
    while central >= 0:
        name_len = struct.unpack_from("<H", data, central + 28)[0]
        if data[central + 46:central + 46 + name_len] == encoded:
            struct.pack_into("<I", data, central + 24, size)
        central = data.find(b"PK\x01\x02", central + 4)
    return bytes(data)


def bad_books():
    """Damaged and hostile files, each named after what it shows."""
    header = '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c></row>'
    simple = [("Sheet1", WORKSHEET, "worksheets/sheet1.xml")]

    def book(name, rows, **kw):
        workbook(HERE / name, [s + (sheet_xml(rows),) for s in simple], **kw)

    book("bad_beyond_header.xlsx", [header, '<row r="2"><c r="A2"><v>1</v></c>'
                                             '<c r="C2" t="inlineStr"><is><t>note</t></is></c></row>'])
    book("bad_cells_out_of_order.xlsx", [
        '<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>',
        '<row r="2"><c r="B2"><v>1</v></c><c r="A2"><v>2</v></c></row>'])
    book("bad_rows_out_of_order.xlsx", [header.replace('"1"', '"5"').replace("A1", "A5"),
                                        '<row r="3"><c r="A3"><v>1</v></c></row>'])
    book("bad_shared_string_missing.xlsx", [header, '<row r="2"><c r="A2" t="s"><v>3</v></c></row>'],
         shared=["<si><t>x</t></si>"])
    book("bad_number.xlsx", [header, '<row r="2"><c r="A2"><v>1,5</v></c></row>'])
    book("bad_number_out_of_range.xlsx", [header, '<row r="2"><c r="A2"><v>1e999</v></c></row>'])
    book("bad_reference.xlsx", [header, '<row r="2"><c r="XFE2"><v>1</v></c></row>'])
    book("bad_row_number.xlsx", [header, '<row r="1048577"><c r="A1048577"><v>1</v></c></row>'])
    workbook(HERE / "bad_xml.xlsx",
             [simple[0] + ('<worksheet xmlns="' + MAIN_NS + '"><sheetData><row r="1">'
                           '<c r="A1"><v>1</v></row></sheetData></worksheet>',)])
    workbook(HERE / "bad_doctype.xlsx",
             [simple[0] + ('<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaa">]>'
                           '<worksheet xmlns="' + MAIN_NS + '"><sheetData/></worksheet>',)])
    (HERE / "bad_not_a_zip.xlsx").write_bytes(b"id,value\n1,2\n")
    # A workbook cut off in the middle: no directory at its end.
    book("bad_truncated.xlsx", [header])
    cut = (HERE / "bad_truncated.xlsx").read_bytes()
    (HERE / "bad_truncated.xlsx").write_bytes(cut[:len(cut) // 2])
    (HERE / "bad_compound_file.xlsx").write_bytes(
        bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + bytes(504))
    write_zip(HERE / "bad_no_workbook_part.xlsx", [("word/document.xml", "<document/>")])

    # A member that declares 3 GiB unpacked: refused before it is unpacked.
    plain = HERE / "bad_declares_3_gib.xlsx"
    book(plain.name, [header])
    plain.write_bytes(patch_sizes(plain.read_bytes(), "xl/worksheets/sheet1.xml", 3 << 30))
    # A member that declares 1,000 bytes and holds 10 MB of rows: no more than
    # the declared 1,000 bytes are unpacked, and its check sum then fails.
    rows = "".join(f'<row r="{i}"><c r="A{i}"><v>1</v></c></row>' for i in range(1, 2))
    filler = "<row/>" * (10_000_000 // 6)
    lying = HERE / "bad_lying_size.xlsx"
    workbook(lying, [simple[0] + (sheet_xml([rows, filler]),)])
    lying.write_bytes(patch_sizes(lying.read_bytes(), "xl/worksheets/sheet1.xml", 1000))
    # A member whose data is damaged after its header.
    damaged = HERE / "bad_crc.xlsx"
    book(damaged.name, [header])
    data = bytearray(damaged.read_bytes())
    name = b"xl/worksheets/sheet1.xml"
    at = data.find(b"PK\x03\x04" + bytes(0))
    while at >= 0:
        name_len, extra_len = struct.unpack_from("<HH", data, at + 26)
        if data[at + 30:at + 30 + name_len] == name:
            crc_at = at + 14
            struct.pack_into("<I", data, crc_at, struct.unpack_from("<I", data, crc_at)[0] ^ 1)
        at = data.find(b"PK\x03\x04", at + 4)
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        name_len = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46:at + 46 + name_len] == name:
            struct.pack_into("<I", data, at + 16, struct.unpack_from("<I", data, at + 16)[0] ^ 1)
        at = data.find(b"PK\x01\x02", at + 4)
    damaged.write_bytes(bytes(data))


if __name__ == "__main__":
    handmade()
    openpyxl_books()
    libreoffice_book()
    bad_books()
