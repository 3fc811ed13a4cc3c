#!/usr/bin/env bash
# Reading a model file whose top-level object holds many members (a hostile
# or damaged file within the model files' size bound): the time and peak
# memory of `dravik-convert --apply` for each member count, under
# /usr/bin/time. The members are read in time proportional to their number;
# the extra names are not the model's, so the run converts as without them,
# until their memory passes what a model of the file's size holds, when the
# file is refused (exit status 2, shown as "refused"). Exits 1 when a run
# fails otherwise or its table differs from that of the plain model.
#
# Usage: bench/model_members.sh DRAVIK_CONVERT [COUNT...]   (default 100000 1000000 5000000)
set -euo pipefail
bin="$1"; shift
counts=("$@"); ((${#counts[@]})) || counts=(100000 1000000 5000000)
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

printf 'Members\r\n/\r\n3\r\n/\r\nid x g\r\n/\r\n0 1 3\r\n/\r\n' > "$work/in.txt"
for i in $(seq 1 300); do printf 'c%d %d.5 %d\r\n' "$i" "$((i * 7 % 101))" "$((i % 3 + 1))"; done \
  >> "$work/in.txt"
printf '/\r\n' >> "$work/in.txt"
"$bin" -q --save-model "$work/model.json" --csv "$work/fit.csv" "$work/in.txt" "$work/fit.rep"

echo "members   model MB   seconds   peak MB   outcome"
for n in "${counts[@]}"; do
  python3 - "$work/model.json" "$n" "$work/wide.json" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read().rstrip()
extra = ",".join('"k%d":0' % i for i in range(int(sys.argv[2])))
open(sys.argv[3], "w", encoding="utf-8").write(text[:-1] + "," + extra + "}\n")
PY
  rm -f "$work/apply.csv"
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time" "$bin" -q --apply "$work/wide.json" --csv "$work/apply.csv" \
    "$work/in.txt" "$work/apply.rep" 2> "$work/err" || status=$?
  outcome=converted
  if [ "$status" -eq 2 ] && grep -q "holds more values than a model of its size" "$work/err"; then
    outcome=refused  # the members' memory passes what a model of the file's size holds
  elif [ "$status" -ne 0 ]; then
    cat "$work/err" >&2; exit 1
  else
    cmp -s "$work/fit.csv" "$work/apply.csv" || { echo "the tables differ at $n members" >&2; exit 1; }
  fi
  seconds="$(tail -1 "$work/time" | cut -d' ' -f1)"; kb="$(tail -1 "$work/time" | cut -d' ' -f2)"
  awk -v n="$n" -v b="$(stat -c %s "$work/wide.json")" -v s="$seconds" -v k="$kb" -v o="$outcome" \
    'BEGIN { printf "%7d %10.1f %9.2f %9.1f   %s\n", n, b / 1e6, s, k / 1024, o }'
done
