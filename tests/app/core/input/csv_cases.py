#!/usr/bin/env python3
"""The CSV reader's cases, read by Python's csv module: what CsvReader_test expects.

Each case is a text, its delimiter and, for a malformed one, the exact message of our
reader. For a well-formed case Python's reader (default dialect, strict, the delimiter
given) gives the records and the line each starts on; its rows of no fields (empty
lines) are left out, as our reader and Python's DictReader skip them. For a malformed
one this script checks that Python's strict reader refuses it too, or, for a record
with another field count than the header, that Python's row has another length.
The fixture tricky_cp932.csv (code page 932 text) is written here as well, with its
records as Python reads it in that encoding.

Usage: csv_cases.py write DATA_DIR   writes csv/csv_cases.json and csv/tricky_cp932.csv
       csv_cases.py check DATA_DIR   fails when those files differ from what it would write
"""
import csv
import io
import json
import pathlib
import random
import sys

HINT = 'a double quote inside a quoted field is written twice ("")'

CASES = [
    ("quoted delimiters", 'a,b\r\n"x,y",z\r\n"1,",",2"\r\n', ",", None),
    ("doubled quotes", 'a,b\n"he said ""hi""",""""\n"""",x""y\n', ",", None),
    ("line ends inside quotes", 'a,b\n"l1\nl2","m1\r\nm2"\nc,"\r"\n"\n",d\n', ",", None),
    ("CR LF, LF and CR record ends mixed", "a,b\rc,d\ne,f\r\ng,h\r\ri,j", ",", None),
    ("no final line end", 'a\n1\n"2"', ",", None),
    ("empty fields, quoted and not", 'a,b,c\n,,\n"",x,""\n,"",\n', ",", None),
    ("empty lines are no records", "a,b\n\n1,2\r\n\r\n\r3,4\n\n", ",", None),
    ("a line of two quotes is one empty field", 'a\n""\nx\n""', ",", None),
    ("a quote inside an unquoted field is kept", 'a,b\n5\'3",x"y\nz"",w\n', ",", None),
    ("blanks are kept", 'a,b\n  x , "y"\n\t,  \n', ",", None),
    ("a trailing delimiter ends with an empty field", "a,b,\n1,2,\n,,\n", ",", None),
    ("tab delimiter", 'a\tb\n"x\ty"\t"q"\n1,2\t3;4\n', "\t", None),
    ("semicolon delimiter", 'a;b\n1,5;"2;3"\n', ";", None),
    ("a header alone", "a,b,c", ",", None),
    ("UTF-8 text", '名前,年齢\n"表,ソ",①髙\n"ÿ""é",\u3000\n', ",", None),
    ("fields across 64-byte chunks",
     "h1,h2,h3\n" + "x" * 63 + "," + "y" * 64 + "," + "z" * 130 + "\n"
     + '"' + "q" * 70 + '",' + "w" * 62 + ',"' + "e" * 5 + '"\n'
     + "a" * 127 + ',"b\n' + "c" * 80 + '",' + '"' * 4 + "\n", ",", None),
    ("many fields in one chunk", ",".join("f%d" % k for k in range(70)) + "\n"
     + ",".join("" if k % 3 else '"%d"' % k for k in range(70)) + "\n", ",", None),
    # Malformed records, each with its line.
    ("a short record", "a,b,c\n1,2,3\n1,2\n", ",",
     "t.csv:3: the record has 2 fields, but the header has 3"),
    ("a long record", "a,b\n1,2,3\n", ",",
     "t.csv:2: the record has 3 fields, but the header has 2: a field that holds a comma "
     "must be in double quotes"),
    ("a long record after a line end inside quotes", 'a;b\n"x\ny";2\n1;2;3', ";",
     "t.csv:4: the record has 3 fields, but the header has 2: a field that holds a "
     "semicolon must be in double quotes"),
    ("a short record of one field", "a,b\r\n1,2\r\n\r\n3\r\n", ",",
     "t.csv:4: the record has 1 field, but the header has 2"),
    ("an unclosed quote", 'a,b\n1,2\n3,"abc\n4,5\n', ",",
     "t.csv:3: the double quote that opens field 2 (b) on line 3 is never closed: the rest "
     "of the file would be that field; " + HINT),
    ("an unclosed quote on a later line of its record", 'a,b\n"x\ny","z\n', ",",
     "t.csv:2: the double quote that opens field 2 (b) on line 3 is never closed: the rest "
     "of the file would be that field; " + HINT),
    ("text after a closing quote", 'a,b\n"x"y,2\n', ",",
     't.csv:2: field 1 (a) has "y" after its closing double quote; ' + HINT),
    ("text after a closing quote on a later line", 'a,b\n1,"x\n"" z" w,\n', ",",
     't.csv:2: field 2 (b) has " w" after its closing double quote (on line 3); ' + HINT),
    ("a blank after a closing quote in the header", '"a" ,b\n', ",",
     't.csv:1: field 1 has " " after its closing double quote; ' + HINT),
]


def random_case(seed):
    """Rows of random fields (delimiters, quotes, CR, LF, blanks, non-ASCII) written
    by Python's csv writer, with random line ends between the rows."""
    rng = random.Random(seed)
    alphabet = ["a", "b", ",", '"', "\r", "\n", " ", "é", "表", "0"]
    width = 4
    parts = []
    for row in range(200):
        fields = ["".join(rng.choice(alphabet) for _ in range(rng.choice([0, 0, 1, 2, 5, 40])))
                  for _ in range(width)]
        out = io.StringIO()
        csv.writer(out, lineterminator="\r\n").writerow(fields)
        parts.append(out.getvalue()[:-2])
        parts.append(rng.choice(["\r\n", "\n", "\r"]))
    parts.pop()  # no last line end
    return ("random rows written by Python's csv writer", "".join(parts), ",", None)


def python_records(text, delimiter, strict=True):
    """[(line, fields)] as Python's csv reader reads `text`, rows of no fields left out."""
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, strict=strict)
    records = []
    before = 0
    for row in reader:
        if row:
            records.append({"line": before + 1, "fields": row})
        before = reader.line_num
    return records


def expected_cases():
    cases = []
    for name, text, delimiter, error in CASES + [random_case(20270105)]:
        case = {"name": name, "text": text, "delimiter": delimiter}
        if error is None:
            case["records"] = python_records(text, delimiter)
            widths = {len(r["fields"]) for r in case["records"]}
            assert len(widths) == 1, name
        else:
            try:
                records = python_records(text, delimiter)
            except csv.Error:
                pass  # Python refuses it too
            else:
                widths = [len(r["fields"]) for r in records]
                assert any(w != widths[0] for w in widths), name
            case["error"] = error
        cases.append(case)
    return cases


# The tricky file in code page 932: trail bytes 5C (表 95 5C, ソ 83 5C), NEC and
# IBM extensions (① 87 40, 髙 FB FC), quoted delimiters, quotes and line ends,
# empty fields quoted and not, no final line end.
TRICKY_CP932 = ('番号,名前,"備考, 注"\r\n'
                '1,表,"ソ\\""改行\r\n続き"\r\n'
                '2,"①髙",\r\n'
                '3,,""\n'
                '"4","カンマ,あり","LF\nだけ"\r\n'
                '5,ﾊﾝｶｸ,end')


def write_files(data_dir):
    """{relative path: bytes} of the files this script writes."""
    # Python's encoder writes 髙 as NEC's EE E0; Windows and iconv write IBM's FB FC,
    # which both read as 髙.
    tricky = TRICKY_CP932.encode("cp932").replace(b"\xee\xe0", b"\xfb\xfc")
    assert b"\xfb\xfc" in tricky
    text = io.TextIOWrapper(io.BytesIO(tricky), encoding="cp932", newline="").read()
    cases = expected_cases()
    cases.append({"name": "tricky_cp932.csv", "file": "csv/tricky_cp932.csv", "delimiter": ",",
                  "records": python_records(text, ",")})
    doc = json.dumps(cases, indent=1, ensure_ascii=True) + "\n"
    return {"csv/csv_cases.json": doc.encode("ascii"), "csv/tricky_cp932.csv": tricky}


def main():
    mode, data_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    files = write_files(data_dir)
    if mode == "write":
        for name, content in files.items():
            (data_dir / name).write_bytes(content)
        return 0
    stale = [name for name, content in files.items()
             if not (data_dir / name).exists() or (data_dir / name).read_bytes() != content]
    for name in stale:
        print(f"tests/data/{name} is not what csv_cases.py writes: run it with write",
              file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
