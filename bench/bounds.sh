#!/usr/bin/env bash
# One run's bounds on the inputs at their edges (bench/gen_bounds.py): the two
# zip bombs of bench/gen_xlsx.py, a sheet of 16,384 columns and 1,048,576
# rows, a .sav declaring 2^31 cases and a CSV file of one 2 GB record (also
# saving its table), each converted by dravik-convert under GNU time -v: its
# exit status, wall time, peak memory and first message. Each must be refused
# (status 2), or converted, within the run's bounds: no more than its 4 GiB of
# memory.
#   bench/bounds.sh [BUILD_DIR]    (default: build; inputs made into BUILD_DIR/bench-data)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
CONVERT="$BUILD_DIR/bin/dravik-convert"
DATA="$BUILD_DIR/bench-data"
mkdir -p "$DATA"
[ -f "$DATA/bomb_lying_1_gib.xlsx" ] || /usr/bin/python3 "$ROOT/bench/gen_xlsx.py" bombs "$DATA"
/usr/bin/python3 "$ROOT/bench/gen_bounds.py" "$DATA" "$ROOT/tests/data/statfiles/survey_utf8.sav"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%-24s %7s %8s %10s  %s\n' "input" "status" "wall s" "peak MiB" "message"
for run in bomb_declares_3_gib.xlsx bomb_lying_1_gib.xlsx widest_sheet.xlsx cases_2_31.sav \
  one_record_2gb.csv one_record_2gb.csv+table; do
  name="${run%+table}"
  table=()
  [ "$run" != "$name" ] && table=(--csv "$work/table.csv")
  status=0
  /usr/bin/time -v "$CONVERT" "$DATA/$name" "$work/report.txt" "${table[@]}" >"$work/out" \
    2>"$work/err" || status=$?
  rm -f "$work/report.txt" "$work/table.csv"
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/err")"
  peak="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/err")"
  message="$(grep '^dravik-convert: ' "$work/err" | head -1 | cut -c1-150)"
  printf '%-24s %7s %8s %10s  %s\n' "$run" "$status" "$wall" "$((peak / 1024))" "$message"
done
