#!/usr/bin/env bash
# Times reading a CSV file against reading the sectioned file of the same cases
# (bench_csv_reader, stage by stage), on 1,000,000 cases of the peers'
# make_big.py (../shared/peers, as bench/compare.sh, or the folder DRAVIK_PEERS
# names) written both ways, and the peak memory of the whole program under GNU
# time.
#
#   bench/csv_reader.sh [CASES] [REPEATS]     (1000000 and 7)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

CASES="${1:-1000000}"
REPEATS="${2:-7}"
PEERS="${DRAVIK_PEERS:-$(cd "$ROOT/.." && pwd)/shared/peers}"
if [ ! -f "$PEERS/make_big.py" ]; then
  echo "The peers are not at $PEERS (expected beside the repository, in ../shared/peers)" >&2
  exit 2
fi
ensure_packages g++ cmake ninja-build libgtest-dev time python3-numpy

BUILD="$ROOT/build-bench"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$BUILD" --target bench_csv_reader -j2 >&2
DATA="$BUILD/bench-data"
mkdir -p "$DATA"
sectioned="$DATA/cases_$CASES.txt"
csv="$DATA/cases_$CASES.csv-input.csv"
if [ ! -f "$sectioned" ]; then
  echo "Generating $CASES cases with make_big.py ..." >&2
  /usr/bin/python3 "$PEERS/make_big.py" "$CASES" "$sectioned"
fi
if [ ! -f "$csv" ] || [ "$csv" -ot "$sectioned" ]; then
  echo "Writing them as CSV ..." >&2
  /usr/bin/python3 "$ROOT/bench/sectioned_to_csv.py" "$sectioned" "$csv"
fi
ls -l "$sectioned" "$csv" | awk '{ print $5, $9 }'
/usr/bin/time -f 'whole program: %e s wall, %M KiB peak' \
  "$BUILD/bin/bench_csv_reader" "$sectioned" "$csv" "$REPEATS"
