#!/usr/bin/env python3
"""Writes a deterministic input data file of one categorical variable.

    gen_categories.py --categories P --cases N --counts equal|random --output FILE [--seed S]

The variable has P categories and N cases (N >= P). With equal counts case i
has code (i mod P) + 1, so the counts differ by at most one (all equal when P
divides N), the worst case of the eigen-solver's repeated eigenvalues. With
random counts the first P cases take codes 1..P, so no category is empty, and
every later case a code drawn from SplitMix64, so the same arguments give the
same bytes with every Python. ASCII with CR LF line ends.
"""
import argparse

MASK = (1 << 64) - 1


def splitmix64(state):
    """Yields the SplitMix64 sequence from `state`."""
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        yield z ^ (z >> 31)


def codes(p, n, counts, seed):
    if counts == "equal":
        return [(i % p) + 1 for i in range(n)]
    draw = splitmix64(seed)
    return [i + 1 if i < p else (next(draw) % p) + 1 for i in range(n)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--categories", type=int, required=True)
    parser.add_argument("--cases", type=int, required=True)
    parser.add_argument("--counts", choices=["equal", "random"], required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--seed", type=int, default=20261214)
    args = parser.parse_args()
    if args.categories < 2 or args.cases < args.categories:
        parser.error("need at least 2 categories and at least as many cases as categories")

    head = ["%d categories, %s counts, %d cases" % (args.categories, args.counts, args.cases),
            "/ variables", "1", "/ labels", "code", "/ category counts", str(args.categories),
            "/ data"]
    body = [str(c) for c in codes(args.categories, args.cases, args.counts, args.seed)]
    with open(args.output, "wb") as out:
        out.write(("\r\n".join(head + body + ["/ end"]) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
