#!/usr/bin/env python3
"""Runs dravik-convert on a small input once for every call that can fail:
the Nth open, read or write of a file and the Nth allocation, N = 1, 2, ...
until a run makes fewer such calls than N. Each run must end as the tool
promises: exit status 2 with the message of the injected failure (or, when the
failure did not matter, the same report and status as a run without it), the
incomplete-report line when a report was created, nothing on standard output,
no crash, no sanitizer report (leaks included), and the input unchanged.

With --csv the run also saves its results table. A failure of the table after
a whole report says "the results table was not saved" with the report's saved
line; either way no table and no temporary file is left behind. With --model
the run also saves its model file (after the table), and a failure of it says
"the model file was not saved", leaving no model file behind. With --xlsx the
run also saves its workbook (after the table, before the model), and a failure
of it says "the workbook was not saved", leaving no workbook behind; the files
saved before a failed one are those of the clean run (a workbook compared by
its members, but for the time of writing it holds). With --apply every run
converts the input with a model file fitted to it beforehand (without
failures), so that the model file's reading fails at each of its calls too.

Usage: run_faults.py CONVERT INJECT_LIBRARY INPUT [--csv] [--xlsx] [--model] [--apply] [KIND...]"""

import hashlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

PROGRAM = "dravik-convert: "
# What a failure of each kind says; opening the converter's files fails as a
# missing converter (glibc does not tell the reason apart, and the probe that
# looks for it then succeeds).
REASONS = {
    "open": ["Too many open files", 'iconv has no "CP932" converter'],
    "read": ["Input/output error"],
    "write": ["No space left on device"],
    "alloc": ["out of memory"],
}
LIMIT = 100000  # calls of one kind; a run of this input makes far fewer


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_or_none(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def workbook_members(data):
    """The members of a workbook but the time it was written, or None."""
    if data is None:
        return None
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return {n: z.read(n) for n in z.namelist() if n != "docProps/core.xml"}
    except zipfile.BadZipFile:
        return "not a zip file"


# The model file an --apply run converts with, fitted before the runs.
FITTED_MODEL = "fitted.json"
# The input's copy in the work folder, under the input's own extension (a
# .csv file is read as CSV); set from the command line.
INPUT_NAME = "in.txt"


def names_in(work):
    return sorted(n for n in os.listdir(work) if n not in ("fault.log", FITTED_MODEL))


NOT_SAVED = {"the results table was not saved": "table",
             "the workbook was not saved": "workbook",
             "the model file was not saved": "model"}
# The order the files are saved in after the report.
SAVED_IN_ORDER = ["table", "workbook", "model"]
FILE_NAMES = {"table": "table.csv", "workbook": "book.xlsx", "model": "model.json"}


def run(convert, inject, work, fault, csv, model=False, xlsx=False, apply=False):
    env = dict(os.environ)
    env["LD_PRELOAD"] = inject
    # The sanitizer runtime is loaded after the preloaded library; leaks are
    # reported with an exit status of their own.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=1:exitcode=97"
    env["UBSAN_OPTIONS"] = "halt_on_error=1:exitcode=98"
    # Leaks of a library's own, listed and explained in lsan.supp; the
    # summary of the suppressions used would be lines not from the tool.
    env["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
    log = os.path.join(work, "fault.log")
    for name in ("out.txt", "fault.log", "table.csv", "book.xlsx", "model.json"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    if fault:
        env["DRAVIK_FAULT"] = fault
        env["DRAVIK_FAULT_LOG"] = log
    else:
        env.pop("DRAVIK_FAULT", None)
    table = ["--csv", "table.csv"] if csv else []
    if xlsx:
        table += ["--xlsx", "book.xlsx"]
    if model:
        table += ["--save-model", "model.json"]
    if apply:
        table += ["--apply", FITTED_MODEL]
    p = subprocess.run([convert] + table + [INPUT_NAME, "out.txt"], cwd=work, env=env,
                       capture_output=True, timeout=120)
    return {
        "table": read_or_none(os.path.join(work, "table.csv")),
        "model": read_or_none(os.path.join(work, "model.json")),
        "workbook": workbook_members(read_or_none(os.path.join(work, "book.xlsx"))),
        "names": names_in(work),
        "status": p.returncode,
        "out": p.stdout.decode("utf-8", "replace"),
        "err": p.stderr.decode("utf-8", "replace"),
        "report": read_or_none(os.path.join(work, "out.txt")),
        "injected": os.path.exists(log),
    }


def problems(kind, r, clean):
    """What is wrong with run `r`: the tool's faults, not the injected one."""
    found = []
    err = r["err"]
    if "Sanitizer" in err or "runtime error:" in err:
        found.append("sanitizer report")
    if r["status"] < 0:
        found.append("killed by signal %d" % -r["status"])
    elif r["status"] not in (0, 1, 2):
        found.append("exit status %d" % r["status"])
    if found:
        return found
    if r["status"] != 2:
        # The failure did not matter: the run must be the clean run.
        keys = ("status", "out", "report", "table", "model", "workbook")
        if [r[k] for k in keys] != [clean[k] for k in keys]:
            found.append("a failure absorbed, but the outcome differs from the clean run")
        return found
    lines = err.splitlines()
    if not lines or any(not line.startswith(PROGRAM) for line in lines):
        found.append("lines on standard error not from the tool")
    if len(set(lines)) != len(lines):
        found.append("a line said twice")
    # The files saved before the one that failed are saved whole; it and
    # those after it are not there.
    failed = [NOT_SAVED[line] for line in NOT_SAVED if line in err]
    before = SAVED_IN_ORDER[:SAVED_IN_ORDER.index(failed[0])] if failed else []
    for what in SAVED_IN_ORDER:
        if what in before and r[what] != clean[what]:
            found.append("a %s failure, but the %s is not the clean run's" % (failed[0], what))
        if what not in before and r[what] is not None:
            found.append("a %s was left by a failed run" % what)
    kept = sorted([INPUT_NAME, "out.txt"] + [FILE_NAMES[w] for w in before if clean[w] is not None])
    if r["names"] not in (kept, [INPUT_NAME, "out.txt"], [INPUT_NAME]):
        found.append("files left behind: %r" % r["names"])
    if any(line in err for line in NOT_SAVED):
        # The table failed after the report was whole and saved.
        if (r["out"], r["report"]) != (clean["out"], clean["report"]):
            found.append("a table failure, but the report is not the clean run's")
        if "is incomplete" in err:
            found.append("a table failure said to leave the report incomplete")
        if not any(reason in err for reason in REASONS[kind]):
            found.append("no message of the injected failure")
        return found
    if r["out"]:
        found.append("standard output on a failure: %r" % r["out"])
    if not any(reason in err for reason in REASONS[kind]):
        found.append("no message of the injected failure")
    if r["report"] is not None and "is incomplete" not in err:
        found.append("a report exists, but no incomplete line")
    if r["report"] is not None and clean["report"] is not None and \
            not clean["report"].startswith(r["report"]):
        found.append("the report is not a beginning of the clean run's report")
    return found


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    convert, inject, source = sys.argv[1], sys.argv[2], sys.argv[3]
    rest = sys.argv[4:]
    csv = "--csv" in rest
    model = "--model" in rest
    xlsx = "--xlsx" in rest
    apply = "--apply" in rest
    kinds = [k for k in rest if k not in ("--csv", "--model", "--xlsx", "--apply")] or \
        ["open", "read", "write", "alloc"]
    global INPUT_NAME
    INPUT_NAME = "in" + (os.path.splitext(source)[1] or ".txt")
    work = tempfile.mkdtemp(prefix="dravik-faults-")
    failures = 0
    try:
        shutil.copyfile(source, os.path.join(work, INPUT_NAME))
        before = digest(os.path.join(work, INPUT_NAME))
        if apply:
            fitting = subprocess.run([convert, "--save-model", FITTED_MODEL, INPUT_NAME, "fit.txt"],
                                     cwd=work, capture_output=True, timeout=120)
            os.remove(os.path.join(work, "fit.txt"))
            if fitting.returncode != 0:
                print("the fitting run failed: %r" % fitting)
                return 1
        clean = run(convert, inject, work, None, csv, model, xlsx, apply)
        # A completed run says nothing on standard error but its warnings.
        unexpected = [line for line in clean["err"].splitlines()
                      if not line.startswith(PROGRAM + "warning:")]
        if clean["status"] not in (0, 1) or unexpected and clean["status"] == 0:
            print("the run without failures failed: %r" % clean)
            return 1
        for kind in kinds:
            n = 0
            while n < LIMIT:
                n += 1
                r = run(convert, inject, work, "%s:%d" % (kind, n), csv, model, xlsx, apply)
                found = problems(kind, r, clean)
                if digest(os.path.join(work, INPUT_NAME)) != before:
                    found.append("the input changed")
                    shutil.copyfile(source, os.path.join(work, INPUT_NAME))
                for f in found:
                    failures += 1
                    print("%s #%d: %s (status %d)\n  %s" % (kind, n, f, r["status"],
                                                            r["err"].strip().replace("\n", "\n  ")))
                if not r["injected"]:
                    break
            print("%s: %d runs, a failure injected at each of calls 1..%d" % (kind, n, n - 1))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d problems" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
