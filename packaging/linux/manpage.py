#!/usr/bin/env python3
"""Writes a gzip-compressed manual page (gzip -9n: no name, no time, so the same
page gives the same bytes).

    manpage.py --help2man PROGRAM INCLUDE OUT.gz   the page of PROGRAM's --help and
                                                   --version, by help2man, with the
                                                   sections of INCLUDE
    manpage.py --roff PAGE OUT.gz                  PAGE as it is

help2man reads every line of the help that ends in a colon as a subsection's
title: the help's example of a data file becomes a subsection whose lines
are joined, and "Exit status:" a subsection of the options. The first is made
a paragraph with its example kept line by line, the second a section of its
own."""
import gzip
import re
import subprocess
import sys


def fix_help2man(page: str) -> str:
    lines = page.split("\n")
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        title = re.fullmatch(r'\.SS "(.*)"', line)
        if title and title.group(1).lower() == "exit status:":
            out.append('.SH "EXIT STATUS"')
            i += 1
            continue
        # A subsection titled by a sentence ending in a colon whose body is one
        # indented paragraph: an example, kept as typed.
        if title and " " in title.group(1) and i + 1 < len(lines) and lines[i + 1] == ".IP":
            out += [".PP", title.group(1), ".PP", ".RS", ".nf"]
            i += 2
            while i < len(lines) and not lines[i].startswith("."):
                out.append(lines[i].replace("\\fB", "").replace("\\fR", ""))
                i += 1
            out += [".fi", ".RE"]
            continue
        out.append(line)
        i += 1
    return "\n".join(out)


def write_gzip(text: str, path: str) -> None:
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write(text.encode("utf-8"))


def main() -> int:
    if len(sys.argv) == 5 and sys.argv[1] == "--help2man":
        program, include, out = sys.argv[2:]
        page = subprocess.run(["help2man", "--no-info", "--include", include, program],
                              check=True, capture_output=True, text=True).stdout
        write_gzip(fix_help2man(page), out)
    elif len(sys.argv) == 4 and sys.argv[1] == "--roff":
        with open(sys.argv[2], encoding="utf-8") as f:
            write_gzip(f.read(), sys.argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
