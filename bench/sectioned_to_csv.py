#!/usr/bin/python3
"""Writes the cases of a sectioned input file as a CSV file of the same data.

Usage:  sectioned_to_csv.py SECTIONED CSV

The labels and the data lines of a file in make_big.py's shape (code page 932,
fields split at blanks, tabs, commas, slashes and ideographic spaces), written
by Python's csv module with a header of the labels, comma-separated, CR LF, in
the same encoding.
"""
import csv
import re
import sys

SEPARATORS = re.compile("[ \t,/\u3000]+")


def fields(line):
    return [f for f in SEPARATORS.split(line) if f]


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="cp932", newline="") as f:
        lines = f.read().splitlines()
    markers = [i for i, line in enumerate(lines) if line.startswith("/")]
    count = int(lines[markers[0] + 1])
    labels = fields(lines[markers[1] + 1])[:count]
    with open(target, "w", encoding="cp932", newline="") as out:
        writer = csv.writer(out, lineterminator="\r\n")
        writer.writerow(labels)
        for line in lines[markers[3] + 1:markers[4]]:
            row = fields(line)[:count]
            writer.writerow(row + [""] * (count - len(row)))


if __name__ == "__main__":
    main()
