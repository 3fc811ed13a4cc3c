#!/usr/bin/env bash
# Times the statistics-file reader on a survey of CASES cases of ten variables
# written by PSPP (bench/statfiles.sps) as a bytecode-compressed .sav and as a
# zlib-compressed .zsav: every value delivered (bench_statfile_read), with the
# wall time and the peak memory (GNU time -v), and the sizes. The same data as
# CSV (PSPP's SAVE TRANSLATE, survey_CASES.sav.csv) is left beside them for the CSV route's figures.
#   bench/statfiles.sh [BUILD_DIR] [CASES]    (default: build, 1000000)
# Made once into BUILD_DIR/bench-data and reused; needs pspp (installed here).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
CASES="${2:-1000000}"
BIN="$BUILD_DIR/bin/bench_statfile_read"
if [ ! -x "$BIN" ]; then
  echo "bench_statfile_read is not built: cmake --build $BUILD_DIR --target bench_statfile_read" >&2
  exit 2
fi
ensure_packages pspp
DATA="$BUILD_DIR/bench-data"
mkdir -p "$DATA"
for form in sav zsav; do
  out="$DATA/survey_$CASES.$form"
  [ -f "$out" ] && continue
  sed -e "s|@CASES@|$CASES|" -e "s|@OUTPUT@|$out|" "$ROOT/bench/statfiles.sps" >"$DATA/statfiles.sps"
  if [ "$form" = zsav ]; then
    sed -i -e "s|^SAVE OUTFILE='\(.*\)'.$|SAVE OUTFILE='\1' /ZCOMPRESSED.|" -e '/^SAVE TRANSLATE/d' \
      "$DATA/statfiles.sps"
  fi
  pspp --syntax-encoding=UTF-8 -b "$DATA/statfiles.sps" -o "$DATA/statfiles-pspp.txt"
done

printf '%-6s %10s %8s %10s\n' "file" "MB" "wall s" "peak MiB"
for form in sav zsav; do
  file="$DATA/survey_$CASES.$form"
  /usr/bin/time -v "$BIN" "$file" >"$DATA/statfiles-$form.out" 2>"$DATA/statfiles-$form.time"
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$DATA/statfiles-$form.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$DATA/statfiles-$form.time")
  size=$(awk -v b="$(stat -c %s "$file")" 'BEGIN {printf "%.1f", b / 1e6}')
  printf '%-6s %10s %8s %10s\n' "$form" "$size" "$wall" "$rss"
  sed 's/^/         /' "$DATA/statfiles-$form.out"
done
