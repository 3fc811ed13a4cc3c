#!/usr/bin/env bash
# The peak memory of reading a model file near the model files' size bound:
# `dravik-convert --apply` under /usr/bin/time for each file shape and size.
# The shapes are the cheap ones to write and the dear ones to hold: a model
# whose extra member is a list of empty lists ("rows"), of zeros ("zeros"),
# of empty objects ("objects"), and a sound model of one variable of many
# categories ("sound", about 3,000 categories for 255 MiB, fitted and saved by
# the program). Prints each run's peak and its exit status; a file
# that is no model must be refused (exit 2), the sound one converted (0).
#
# Usage: bench/model_memory.sh DRAVIK_CONVERT [MIB...]   (default 16 64 255)
set -euo pipefail
bin="$1"; shift
sizes=("$@"); ((${#sizes[@]})) || sizes=(16 64 255)
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

printf 'Memory\r\n/\r\n3\r\n/\r\nid x g\r\n/\r\n0 1 3\r\n/\r\n' > "$work/in.txt"
for i in $(seq 1 30); do printf 'c%d %d.5 %d\r\n' "$i" "$((i * 7 % 101))" "$((i % 3 + 1))"; done \
  >> "$work/in.txt"
printf '/\r\n' >> "$work/in.txt"
"$bin" -q --save-model "$work/model.json" "$work/in.txt" "$work/fit.rep"

echo "shape      MiB   peak MB   exit"
for mib in "${sizes[@]}"; do
  for shape in rows zeros objects sound; do
    python3 - "$work/model.json" "$shape" "$mib" "$work/big.json" "$work/big.txt" <<'PY'
import json, math, sys
source, shape, mib, out, data = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
target = mib << 20
if shape == "sound":
    # One variable of p categories, two cases each: fitted and saved by the
    # program below, its scores as the program writes them (about 27 bytes a
    # score).
    p = int(math.sqrt(target / 30.0))
    codes = "".join("%d\r\n" % (i % p + 1) for i in range(2 * p))
    open(data, "w").write("Memory\r\n/\r\n1\r\n/\r\ng\r\n/\r\n%d\r\n/\r\n%s/\r\n" % (p, codes))
    sys.exit(0)
text = open(source, encoding="utf-8").read().rstrip()
unit = {"rows": "[],", "zeros": "0,", "objects": "{},"}[shape]
count = (target - len(text) - 16) // len(unit)
with open(out, "w") as f:
    f.write(text[:-1] + ',"pad":[')
    f.write(unit * (count - 1))
    f.write(unit[:-1] + "]}\n")
PY
    input="$work/in.txt"
    if [ "$shape" = sound ]; then
      input="$work/big.txt"
      "$bin" -q --save-model "$work/big.json" "$input" "$work/fit.rep"
    fi
    status=0
    /usr/bin/time -f "%M" -o "$work/time" "$bin" -q --apply "$work/big.json" "$input" \
      "$work/apply.rep" 2> "$work/err" || status=$?
    awk -v s="$shape" -v m="$mib" -v k="$(tail -1 "$work/time")" -v e="$status" \
      'BEGIN { printf "%-8s %5d %9.1f %6d\n", s, m, k / 1024, e }'
  done
done
