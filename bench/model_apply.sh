#!/usr/bin/env bash
# Converting cases with a model against fitting them: the CPU seconds, user
# and system (best of RUNS, the two runs interleaved), of `dravik-convert --save-model` (the fit) and of
# `dravik-convert --apply` on the same input, each with its report and CSV
# table. Applying skips the category weights' decomposition and reads the
# model instead; the rest (reading, echo, report, table) is the same work, so
# applying must take no longer than fitting. Exits 1 when it takes more than
# 5% longer: the clocks count in hundredths, and two runs of the same command
# differ by a few percent on a shared machine. Wall time is shown but not
# compared: it is that of writing some 700 MB, which the disk decides.
#
# Usage: bench/model_apply.sh DRAVIK_CONVERT INPUT [RUNS]
#   INPUT: e.g. a million cases of ten variables from a generator such as
#   bench/gen_data.py; RUNS defaults to 3.
set -euo pipefail
bin="$1"; input="$2"; runs="${3:-3}"
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

# timed NAME CMD...: runs CMD, appending "user system wall" seconds to NAME.
timed() {
  local name="$1"; shift
  /usr/bin/time -f "%U %S %e" -a -o "$work/$name" "$@" > /dev/null
}
# best NAME: the run of NAME with the least CPU seconds, as "cpu user system wall".
best() { awk '{ printf "%.2f %s\n", $1 + $2, $0 }' "$work/$1" | sort -n | head -1; }

for _ in $(seq "$runs"); do
  timed fit "$bin" -q --save-model "$work/model.json" --csv "$work/fit.csv" "$input" "$work/fit.rep"
  timed apply "$bin" -q --apply "$work/model.json" --csv "$work/apply.csv" "$input" \
    "$work/apply.rep"
done
cmp -s "$work/fit.csv" "$work/apply.csv" || { echo "the tables differ" >&2; exit 1; }
read -r fit fitUser fitSys fitWall <<< "$(best fit)"
read -r apply applyUser applySys applyWall <<< "$(best apply)"
echo "input: $(grep -c '' "$input") lines; best of $runs, seconds CPU (user + system) / wall:"
echo "  fit   $fit ($fitUser + $fitSys) / $fitWall"
echo "  apply $apply ($applyUser + $applySys) / $applyWall"
awk -v f="$fit" -v a="$apply" 'BEGIN { exit !(a <= f * 1.05) }' || {
  echo "applying took longer than fitting" >&2; exit 1; }
