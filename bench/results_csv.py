#!/usr/bin/python3
"""Writes the results table of a dravik-convert report as CSV, for
../shared/peers/check_peers.py compare.

Usage:  results_csv.py REPORT OUTPUT_CSV

The table follows the line "Results..." and an empty line: a row of column
labels, then one row per case. Cells are split at blanks, which holds for
texts without blanks and shorter than a cell (every table of make_big.py).
Both files are code page 932.
"""
import csv
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="cp932", newline="") as f:
        lines = f.read().split("\r\n")
    start = lines.index("Results...") + 2
    rows = [line.split() for line in lines[start:] if line != ""]
    with open(sys.argv[2], "w", encoding="cp932", newline="") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)


if __name__ == "__main__":
    main()
