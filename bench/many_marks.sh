#!/usr/bin/env bash
# Applying a model of many missing-value marks: a model fitted with
# --na-values NA on an input of CASES cases (bench/gen_data.py) is given N
# marks instead ("NA" and R9000000, R9000001, ...: as long as the input's ids
# and beginning like them, so that no id is turned away before it is looked
# up), then applied to the same input with its CSV table. Prints, for each N,
# the exit status, the wall and CPU seconds and the peak memory (/usr/bin/time
# -v), and the first line said on standard error. Marks are looked up in a
# hash set, so that time does not grow with N; beyond the bound of marks a run
# looks for, the model is refused before the report is created.
#
#   bench/many_marks.sh BIN [--cases N] [--marks "0 1000 50000 5000000"]
set -euo pipefail
bin=$(realpath "$1"); shift
cases=100000 counts="0 1000 50000 5000000"
while [ $# -gt 0 ]; do
  case "$1" in
    --cases) cases=$2; shift 2 ;;
    --marks) counts=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/gen_data.py" --cases "$cases" --output "$work/in.txt"
"$bin" -q --na-values NA --save-model "$work/fit.json" "$work/in.txt" "$work/fit.txt" > /dev/null

printf '%-9s %6s %9s %9s %10s  %s\n' marks status wall_s cpu_s peak_MB "standard error"
for n in $counts; do
  python3 - "$work/fit.json" "$work/m.json" "$n" << 'EOF'
import json, sys
model = json.load(open(sys.argv[1], encoding="utf-8"))
n = int(sys.argv[3])
model["missing_values"]["na_values"] = ["NA"] + ["R%07d" % (9000000 + k) for k in range(n - 1)]
json.dump(model, open(sys.argv[2], "w", encoding="utf-8"))
EOF
  status=0
  /usr/bin/time -v -o "$work/time" "$bin" -q --apply "$work/m.json" --csv "$work/t.csv" \
    "$work/in.txt" "$work/r.txt" > /dev/null 2> "$work/err" || status=$?
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' "$work/time")
  cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' \
    "$work/time")
  peak=$(awk -F': ' '/Maximum resident/ { printf "%.1f", $2 / 1024 }' "$work/time")
  printf '%-9s %6s %9s %9s %10s  %s\n' "$n" "$status" "$wall" "$cpu" "$peak" \
    "$(head -c 160 "$work/err" | head -1)"
done
