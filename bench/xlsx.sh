#!/usr/bin/env bash
# Times dravik-convert on one large input with the report alone, with --csv,
# with --xlsx and with both, and prints the wall time, the peak memory
# (GNU time -v) and the size of each output (docs/performance.md, "The Excel
# workbook of a run").
#   bench/xlsx.sh [BUILD_DIR] [CASES]    (default: build, 1000000)
# The input comes from the peers' generator (10 variables: 2 copied, 3 numeric,
# 5 categorical of 3 to 8 categories: 26 result columns), made once into
# BUILD_DIR/bench-data and reused.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
CASES="${2:-1000000}"
BIN="$BUILD_DIR/bin/dravik-convert"
MAKE_BIG="${MAKE_BIG:-$ROOT/../shared/peers/make_big.py}"
if [ ! -x "$BIN" ]; then
  echo "dravik-convert is not built: cmake --build $BUILD_DIR --target dravik-convert" >&2
  exit 2
fi
DATA="$BUILD_DIR/bench-data"
mkdir -p "$DATA"
INPUT="$DATA/big_$CASES.txt"
[ -f "$INPUT" ] || /usr/bin/python3 "$MAKE_BIG" "$CASES" "$INPUT"

printf '%-16s %8s %10s %12s %12s\n' "outputs" "wall s" "peak MiB" "CSV MB" "workbook MB"
measure() {
  local name="$1"
  shift
  local out="$DATA/xlsx-$name"
  rm -f "$out".*
  /usr/bin/time -v "$BIN" --quiet "$@" "$INPUT" "$out.report" 2>"$out.time"
  local wall rss csv=- xlsx=-
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$out.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$out.time")
  [ -f "$out.csv" ] && csv=$(awk -v b="$(stat -c %s "$out.csv")" 'BEGIN {printf "%.0f", b / 1e6}')
  [ -f "$out.xlsx" ] && xlsx=$(awk -v b="$(stat -c %s "$out.xlsx")" 'BEGIN {printf "%.0f", b / 1e6}')
  printf '%-16s %8s %10s %12s %12s\n' "$name" "$wall" "$rss" "$csv" "$xlsx"
}
measure report
measure csv --csv "$DATA/xlsx-csv.csv"
measure xlsx --xlsx "$DATA/xlsx-xlsx.xlsx"
measure csv+xlsx --csv "$DATA/xlsx-csv+xlsx.csv" --xlsx "$DATA/xlsx-csv+xlsx.xlsx"
