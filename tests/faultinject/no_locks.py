#!/usr/bin/env python3
"""Runs dravik-convert as on a file system that keeps no locks: the preloaded
library makes every flock fail with ENOLCK, EOPNOTSUPP or ENOSYS (as NFS
without a lock manager and some FUSE file systems do). Each run, replacing an
existing report, table, workbook and model file, must complete: exit status 0,
the one "no locks here" warning, and every file the same as a run where locks
work (the workbook but for the time it was written). A run where locks work
gives no such warning.

Usage: no_locks.py CONVERT INJECT_LIBRARY INPUT"""

import os
import shutil
import subprocess
import sys
import tempfile

from run_faults import workbook_members

WARNING = "no locks here: the file system keeps no file locks"
FILES = ["out.txt", "table.csv", "book.xlsx", "model.json"]


def contents(work):
    found = {}
    for name in FILES:
        with open(os.path.join(work, name), "rb") as f:
            data = f.read()
        found[name] = workbook_members(data) if name.endswith(".xlsx") else data
    return found


def run(convert, inject, work, error):
    env = dict(os.environ)
    env["LD_PRELOAD"] = inject
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
    env.pop("DRAVIK_FAULT", None)
    if error:
        env["DRAVIK_NO_LOCKS"] = error
    else:
        env.pop("DRAVIK_NO_LOCKS", None)
    for name in FILES:  # each run replaces files that exist
        with open(os.path.join(work, name), "wb") as f:
            f.write(b"old")
    p = subprocess.run([convert, "--csv", "table.csv", "--xlsx", "book.xlsx", "--save-model",
                        "model.json", "in.txt", "out.txt"], cwd=work, env=env,
                       capture_output=True, timeout=120)
    return p, contents(work) if p.returncode == 0 else None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    convert, inject, source = sys.argv[1:]
    work = tempfile.mkdtemp(prefix="dravik-nolocks-")
    problems = []
    try:
        shutil.copyfile(source, os.path.join(work, "in.txt"))
        locked, expected = run(convert, inject, work, None)
        if locked.returncode != 0 or WARNING in locked.stderr.decode("utf-8", "replace"):
            problems.append("the run with locks: status %d, %r" % (locked.returncode, locked.stderr))
        for error in ("ENOLCK", "EOPNOTSUPP", "ENOSYS"):
            p, got = run(convert, inject, work, error)
            err = p.stderr.decode("utf-8", "replace")
            if p.returncode != 0:
                problems.append("%s: status %d: %s" % (error, p.returncode, err.strip()))
                continue
            if err.count(WARNING) != 1:
                problems.append("%s: the warning is said %d times" % (error, err.count(WARNING)))
            if p.stdout != locked.stdout:
                problems.append("%s: standard output %r" % (error, p.stdout))
            for name in FILES:
                if got[name] != expected[name]:
                    problems.append("%s: %s is not the run's with locks" % (error, name))
            leftover = sorted(set(os.listdir(work)) - set(FILES) - {"in.txt"})
            if leftover:
                problems.append("%s: files left behind: %r" % (error, leftover))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
