#!/usr/bin/env bash
# The whole run on a CSV file against the run on the sectioned file of the same
# cases (make_big.py's 1,000,000 cases, written both ways by
# bench/sectioned_to_csv.py; the copied "site" declared copied, as the
# sectioned file declares it): wall and user time and peak memory, medians of
# interleaved runs with /usr/bin/time, and the two results tables compared
# byte for byte.
#
#   bench/csv_input.sh [--cases N] [--repeats N]
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

CASES=1000000
REPEATS=5
while (($#)); do
  case "$1" in
    --cases) CASES="$2"; shift 2 ;;
    --repeats) REPEATS="$2"; shift 2 ;;
    *) sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
PEERS="${DRAVIK_PEERS:-$(cd "$ROOT/.." && pwd)/shared/peers}"
ensure_packages "${PROGRAM_PACKAGES[@]}" python3-numpy time
OURS="$ROOT/build-bench"
if [ ! -f "$OURS/build.ninja" ]; then
  cmake -S "$ROOT" -B "$OURS" -G Ninja -DDRAVIK_TESTS=OFF -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$OURS" --target dravik-convert >&2
WORK="$OURS/csv-input"
mkdir -p "$WORK"
SECTIONED="$WORK/big_$CASES.txt"
CSV="$WORK/big_$CASES.csv"
[ -f "$SECTIONED" ] || /usr/bin/python3 "$PEERS/make_big.py" "$CASES" "$SECTIONED"
[ -f "$CSV" ] || /usr/bin/python3 "$ROOT/bench/sectioned_to_csv.py" "$SECTIONED" "$CSV"
CONVERT="$OURS/bin/dravik-convert"

run() {  # run NAME ARGS...: one timed run, its figures appended to WORK/NAME.times
  local name="$1"
  shift
  /usr/bin/time -f "%e %U %M" -a -o "$WORK/$name.times" "$CONVERT" -q "$@" 2>/dev/null
}
rm -f "$WORK"/*.times
for _ in $(seq "$REPEATS"); do
  run sectioned --csv "$WORK/sectioned.table.csv" "$SECTIONED" "$WORK/sectioned.report"
  run csv --kinds site=copy --csv "$WORK/csv.table.csv" "$CSV" "$WORK/csv.report"
done
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
for name in sectioned csv; do
  printf '%-9s wall %s s  user %s s  peak %s KiB\n' "$name" \
    "$(cut -d' ' -f1 "$WORK/$name.times" | median)" "$(cut -d' ' -f2 "$WORK/$name.times" | median)" \
    "$(cut -d' ' -f3 "$WORK/$name.times" | median)"
done
if cmp -s "$WORK/sectioned.table.csv" "$WORK/csv.table.csv"; then
  echo "tables: byte-identical"
else
  echo "tables: DIFFER"
  exit 1
fi
