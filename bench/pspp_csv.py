#!/usr/bin/python3
"""PSPP's CSV file of a survey (SAVE TRANSLATE /TYPE=CSV) as the CSV file a
user would convert: PSPP writes a system-missing number as one blank, which
is made an empty field, the CSV file's missing value.

    pspp_csv.py PSPP_CSV OUT_CSV
"""
import csv
import sys

if len(sys.argv) != 3:
    sys.exit(__doc__)
with open(sys.argv[1], encoding="utf-8", newline="") as source, \
        open(sys.argv[2], "w", encoding="utf-8", newline="") as out:
    writer = csv.writer(out, lineterminator="\r\n")
    for record in csv.reader(source):
        writer.writerow(["" if field == " " else field for field in record])
