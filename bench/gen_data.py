#!/usr/bin/env python3
"""Writes a deterministic input data file for benchmarks of dravik-convert.

Ten variables: an identifier (copied), three numeric variables and six
categorical ones with 2, 3, 5, 7, 10 and 12 categories. The title and labels
are Japanese (code page 932); the data lines are ASCII unless --fullwidth-ids
makes the identifiers full-width, which exercises the converter on every line.
The same arguments always give the same bytes.
"""
import argparse
import random
import subprocess

CATEGORIES = [2, 3, 5, 7, 10, 12]
LABELS = ["ID", "年齢", "収入", "得点", "性別", "地域", "職業", "学歴", "趣味", "満足度"]


def to_cp932(text: str) -> bytes:
    # glibc's CP932 table, the one the tool reads with.
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP932"], input=text.encode("utf-8"),
                          capture_output=True, check=True).stdout


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cases", type=int, required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--seed", type=int, default=20260401)
    parser.add_argument("--fullwidth-ids", action="store_true")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    head = "\r\n".join([
        "ベンチマーク用データ（%d 件）" % args.cases,
        "/ 変数の数",
        str(len(LABELS)),
        "/ ラベル",
        "　".join(LABELS),
        "/ カテゴリー数",
        " ".join(["0", "1", "1", "1"] + [str(p) for p in CATEGORIES]),
        "/ データ",
    ]) + "\r\n"
    digits = str.maketrans("0123456789", "０１２３４５６７８９")
    with open(args.output, "wb") as out:
        out.write(to_cp932(head))
        rows = []
        for i in range(args.cases):
            ident = "R%07d" % (i + 1)
            if args.fullwidth_ids:
                ident = "Ｒ" + ident[1:].translate(digits)
            age = rng.randint(18, 90)
            income = round(rng.lognormvariate(6.0, 0.5), 2)
            score = "%.4e" % rng.gauss(50.0, 10.0)
            # Early cases cover every category, so no category is empty.
            codes = [(i % p) + 1 if i < p else rng.randint(1, p) for p in CATEGORIES]
            rows.append("%s %d %s %s %s" % (ident, age, income, score, " ".join(map(str, codes))))
            if len(rows) == 10000:
                out.write(to_cp932("\r\n".join(rows) + "\r\n") if args.fullwidth_ids
                          else ("\r\n".join(rows) + "\r\n").encode("ascii"))
                rows = []
        if rows:
            out.write(to_cp932("\r\n".join(rows) + "\r\n") if args.fullwidth_ids
                      else ("\r\n".join(rows) + "\r\n").encode("ascii"))
        out.write(to_cp932("/ 終わり\r\n"))


if __name__ == "__main__":
    main()
