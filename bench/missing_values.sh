#!/usr/bin/env bash
# The cost of looking for missing-value marks where there are none: a
# 1,000,000-case input (bench/gen_data.py, no field is a mark) converted in
# pairs with and without --na-values NA,-999,. (which goes first alternates);
# prints the median user+system time of each and their ratio. The goal: at
# most 1.05. On a machine shared with other work the times scatter by more
# than that: --callgrind counts the instructions of one run of each instead
# (valgrind; use fewer cases, such as 200,000: 1.0091 there when written).
#
#   bench/missing_values.sh BIN [--cases N] [--repeats N] [--callgrind]
set -euo pipefail
bin=$(realpath "$1"); shift
cases=1000000 repeats=5 callgrind=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cases) cases=$2; shift 2 ;;
    --repeats) repeats=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/gen_data.py" --cases "$cases" --output "$work/in.txt"

# Instructions of one run.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$bin" -q "$@" "$work/in.txt" \
    "$work/report.txt" 2>&1 > /dev/null | awk '/Collected :/ { print $NF }'
}
if [ "$callgrind" = 1 ]; then
  p=$(instructions) m=$(instructions --na-values 'NA,-999,.')
  echo "cases $cases: without marks $p instructions, with --na-values $m," \
    "ratio $(awk -v a="$m" -v b="$p" 'BEGIN { printf "%.4f", a / b }') (goal: at most 1.050)"
  exit 0
fi

# Seconds of CPU (user + system) of one run.
cpu() {
  /usr/bin/time -f '%U %S' -o "$work/time" "$bin" -q "$@" "$work/in.txt" "$work/report.txt" \
    > /dev/null 2> /dev/null
  awk '{ print $1 + $2 }' "$work/time"
}
plain=() marks=()
for r in $(seq "$repeats"); do
  if [ $((r % 2)) -eq 1 ]; then
    plain+=("$(cpu)"); marks+=("$(cpu --na-values 'NA,-999,.')")
  else
    marks+=("$(cpu --na-values 'NA,-999,.')"); plain+=("$(cpu)")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
p=$(median "${plain[@]}") m=$(median "${marks[@]}")
echo "cases $cases, $repeats pairs: without marks ${p}s, with --na-values ${m}s," \
  "ratio $(awk -v a="$m" -v b="$p" 'BEGIN { printf "%.3f", a / b }') (goal: at most 1.050)"
