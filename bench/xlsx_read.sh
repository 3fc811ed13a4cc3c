#!/usr/bin/env bash
# The workbook reader's time and peak memory (GNU time -v): sheets of 20,000
# and of 200,000 rows of 10 columns, written by openpyxl (write_only: inline
# strings) and saved by LibreOffice Calc from a CSV file (shared strings), read
# and counted by bench_xlsx_read, so that memory flat in the rows shows as
# about the same peak for both sizes; then the two zip bombs of
# bench/gen_xlsx.py, which must be refused at once in a few MiB.
#   bench/xlsx_read.sh [BUILD_DIR]    (default: build)
# The workbooks are made once into BUILD_DIR/bench-data and reused.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
BIN="$BUILD_DIR/bin/bench_xlsx_read"
if [ ! -x "$BIN" ]; then
  echo "bench_xlsx_read is not built: cmake --build $BUILD_DIR --target bench_xlsx_read" >&2
  exit 2
fi
DATA="$BUILD_DIR/bench-data"
mkdir -p "$DATA"
for rows in 20000 200000; do
  [ -f "$DATA/table_$rows.xlsx" ] ||
    /usr/bin/python3 "$ROOT/bench/gen_xlsx.py" table "$rows" "$DATA/table_$rows.xlsx"
  [ -f "$DATA/calc_$rows.xlsx" ] ||
    /usr/bin/python3 "$ROOT/bench/gen_xlsx.py" libreoffice "$rows" "$DATA/calc_$rows.xlsx"
done
[ -f "$DATA/bomb_lying_1_gib.xlsx" ] || /usr/bin/python3 "$ROOT/bench/gen_xlsx.py" bombs "$DATA"

printf '%-26s %10s %8s %10s  %s\n' "workbook" "file MB" "wall s" "peak MiB" "result"
for name in table_20000 table_200000 calc_20000 calc_200000 bomb_declares_3_gib bomb_lying_1_gib; do
  file="$DATA/$name.xlsx"
  # The best of three runs: the machine may be shared.
  best=""
  for _ in 1 2 3; do
    status=0
    /usr/bin/time -v "$BIN" "$file" >"$DATA/$name.out" 2>"$DATA/$name.time" || status=$?
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
      for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$DATA/$name.time")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN {exit !(a < b)}'; then best="$wall"; fi
  done
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$DATA/$name.time")
  size=$(awk -v b="$(stat -c %s "$file")" 'BEGIN {printf "%.1f", b / 1e6}')
  if [ "$status" -eq 0 ]; then
    result=$(head -n 1 "$DATA/$name.out")
  else
    result="refused: $(grep -v -e '^	' -e '^Command' "$DATA/$name.time" | head -n 1)"
  fi
  printf '%-26s %10s %8s %10s  %s\n' "$name" "$size" "$best" "$rss" "$result"
done
