#!/usr/bin/python3
"""Reads two workbooks with openpyxl and tells whether they hold the same
sheets, in the same order, with the same cells: value, type and boldness of
every cell, the frozen panes and the column widths. The files themselves
differ in the creation time a workbook stores, so they are compared cell by
cell, never byte by byte.

Usage: xlsx_same_cells.py WORKBOOK OTHER_WORKBOOK    (exit 0: the same)
"""
import sys

import openpyxl


def contents(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = [[(c.value, c.data_type, bool(c.font.b)) for c in row] for row in sheet.iter_rows()]
        widths = {k: d.width for k, d in sheet.column_dimensions.items()}
        sheets.append((sheet.title, sheet.freeze_panes, widths, cells))
    return sheets


def main():
    first, second = contents(sys.argv[1]), contents(sys.argv[2])
    if first == second:
        return 0
    print("the workbooks differ:", [s[0] for s in first], [s[0] for s in second])
    for a, b in zip(first, second):
        if a != b:
            print("sheet", a[0], "differs:")
            print("  ", a[:3], a[3][:5])
            print("  ", b[:3], b[3][:5])
    return 1


if __name__ == "__main__":
    sys.exit(main())
