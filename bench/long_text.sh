#!/usr/bin/env bash
# The memory one long copied text costs the results table: an input whose
# first case holds one copied text of SIZE MB (ASCII with double quotes, so
# that its field is quoted; or Japanese with --japanese, which the code page
# 932 table encodes), converted with the report alone, then also saving the
# table as UTF-8 and as code page 932 CSV. Prints each run's peak resident
# memory (/usr/bin/time -v) and what the table adds to the report-only run.
# The goal: the table adds at most 16 MiB, whatever the text's length (its
# field goes out in pieces; it used to be held once more, twice when quoted).
#
#   bench/long_text.sh BIN [--size MB] [--japanese]
set -euo pipefail
bin=$(realpath "$1"); shift
size=300 japanese=0
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --japanese) japanese=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/in.txt" "$size" "$japanese" <<'PY'
import sys
path, size, japanese = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
# A piece of 4 bytes repeated: 'x"x"' or, in UTF-8, 'あ"' (three bytes and a quote).
piece = ('\u3042"' if japanese else 'x"x"').encode()
with open(path, "wb") as f:
    f.write((b"\xef\xbb\xbf" if japanese else b"") + b"Long text\n/\n2\n/\nnote age\n/\n0 1\n/\n")
    f.write(piece * (size * 1000000 // 4) + b" 23\nshort 25\n/\n")
PY
peak() {  # peak resident KiB of one run with the arguments given
  /usr/bin/time -v "$bin" -q "$work/in.txt" "$work/report.txt" "$@" 2>&1 > /dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}
base=$(peak)
utf8=$(peak --csv "$work/t.csv")
cp932=$(peak --csv "$work/t.csv" --csv-encoding cp932)
echo "one copied text of $size MB: peak $base KiB with the report alone"
fails=0
for row in "utf-8:$utf8" "cp932:$cp932"; do
  name=${row%%:*} kib=${row#*:}
  added=$((kib - base))
  verdict=ok
  if [ "$added" -gt 16384 ]; then verdict="ABOVE the goal of 16384 KiB"; fails=1; fi
  echo "  with the $name CSV table: peak $kib KiB, the table adds $added KiB ($verdict)"
done
exit "$fails"
