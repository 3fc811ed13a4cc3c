#!/usr/bin/env bash
# Times dravik-convert on generated input files and prints, for each, the wall
# time, the peak memory and the input throughput.
#   bench/run.sh [BUILD_DIR]    (default: build; dravik-convert must be built there)
# The inputs are generated once into BUILD_DIR/bench-data and reused.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:-$ROOT/build}" && pwd)"
BIN="$BUILD_DIR/bin/dravik-convert"
if [ ! -x "$BIN" ]; then
  echo "dravik-convert is not built: cmake --build $BUILD_DIR --target dravik-convert" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "Installing GNU time for the peak memory figure" >&2
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends time >&2
fi

DATA="$BUILD_DIR/bench-data"
mkdir -p "$DATA"
printf '%-26s %10s %10s %12s %10s\n' "input" "size MB" "wall s" "peak MiB" "MB/s"
run() {
  local name="$1" cases="$2"
  shift 2
  local input="$DATA/$name.txt" report="$DATA/$name.report.txt" log="$DATA/$name.time"
  if [ ! -f "$input" ]; then
    python3 "$ROOT/bench/gen_data.py" --cases "$cases" --output "$input" "$@"
  fi
  local status=0
  /usr/bin/time -v "$BIN" --quiet "$input" "$report" 2>"$log" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "dravik-convert failed on $input (exit $status):" >&2
    cat "$log" >&2
    exit 1
  fi
  local bytes wall rss
  bytes=$(stat -c %s "$input")
  # "Elapsed (wall clock) time (h:mm:ss or m:ss): 0:01.23"
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
           n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  awk -v name="$name" -v b="$bytes" -v w="$wall" -v r="$rss" 'BEGIN {
        printf "%-26s %10.1f %10.2f %12.1f %10.1f\n", name, b / 1e6, w, r / 1024, (w > 0 ? b / 1e6 / w : 0) }'
}
run cases_100k 100000
run cases_1m 1000000
run cases_1m_fullwidth_ids 1000000 --fullwidth-ids
