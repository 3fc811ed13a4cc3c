#!/usr/bin/env python3
"""Converts generated inputs of one categorical variable and compares the SHA-256 of each report
with the one recorded from the build before the eigen-solver was made faster.

    category_reports.py --convert DRAVIK_CONVERT --workdir DIR [--only P[,P...]] [--threads N]

The expected sums and the inputs' parameters are read from category_reports.sha256 beside this
script; inputs come from bench/gen_categories.py. The input path in a report's first line is
replaced by @INPUT@ before hashing. --threads runs the solver on N threads, with every step
of 20,000 multiply-adds or more split over them (through the DRAVIK_THREADS and
DRAVIK_MIN_PART_COST variables): the reports are the same for every thread count. Exits 1 naming every report that differs (and keeps it in
DIR for inspection), 0 when all agree.
"""
import argparse
import hashlib
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
GENERATOR = HERE.parent.parent / "bench" / "gen_categories.py"


def report_digest(report, input_path):
    data = report.read_bytes()
    first, sep, rest = data.partition(b"\r\n")
    expected_first = b"Data file..." + str(input_path).encode()
    if first != expected_first:
        return "first line %r is not %r" % (first[:200], expected_first)
    return hashlib.sha256(b"Data file...@INPUT@" + sep + rest).hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--convert", required=True, help="the dravik-convert to check")
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--only", help="comma-separated category counts to check")
    parser.add_argument("--threads", type=int, help="the solver's thread count")
    args = parser.parse_args()
    only = {int(p) for p in args.only.split(",")} if args.only else None
    work = pathlib.Path(args.workdir).resolve()
    work.mkdir(parents=True, exist_ok=True)

    failures = checked = 0
    for line in (HERE / "category_reports.sha256").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        digest, p, kind, cases = line.split()
        if only is not None and int(p) not in only:
            continue
        name = "%s_%s_%s" % (p, kind, cases)
        source = work / (name + ".txt")
        report = work / (name + ".report")
        subprocess.run([sys.executable, str(GENERATOR), "--categories", p, "--cases", cases,
                        "--counts", kind, "--output", str(source)], check=True)
        env = dict(os.environ)
        if args.threads:
            env["DRAVIK_THREADS"] = str(args.threads)
            env["DRAVIK_MIN_PART_COST"] = "20000"
        run = subprocess.run([args.convert, "--quiet", str(source), str(report)],
                             capture_output=True, text=True, env=env)
        if run.returncode != 0:
            print("%s: dravik-convert exited with %d: %s" % (name, run.returncode, run.stderr))
            failures += 1
            continue
        actual = report_digest(report, source)
        checked += 1
        if actual != digest:
            print("%s: report %s has SHA-256 %s, expected %s" % (name, report, actual, digest))
            failures += 1
        else:
            print("%s: same report" % name)
            source.unlink()
            report.unlink()
    if checked + failures == 0:
        print("no report was checked")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
