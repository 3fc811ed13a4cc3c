#!/usr/bin/env bash
# The whole run (dravik-convert --csv) on an Excel workbook and on an SPSS file
# against the run on the CSV file of the same data: wall and user time and peak
# memory (GNU time), medians of interleaved runs, and the results tables
# compared byte for byte.
#  - workbooks of 20,000 and ROWS rows of 10 columns written by openpyxl
#    (bench/gen_xlsx.py table: inline strings, dates, booleans, a text id), each
#    against the CSV file of its cells (gen_xlsx.py csv); two sizes, so that
#    what memory takes per row shows;
#  - the .sav of CASES cases of ten variables that PSPP writes
#    (bench/statfiles.sps: measure levels, value labels, user-missing codes)
#    against PSPP's CSV file of the same data (value labels for the codes,
#    user-missing values empty; bench/pspp_csv.py), read with the .sav's kinds
#    and levels declared (bench/statfiles.kinds.csv). Skipped, with a word, when
#    pspp is not installed.
#
#   bench/input_formats.sh [--rows N] [--cases N] [--repeats N]
#                          (default: 200000, 1000000, 3)
# The inputs are made once into build-bench/input-formats and reused.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

ROWS=200000
CASES=1000000
REPEATS=3
while (($#)); do
  case "$1" in
    --rows) ROWS="$2"; shift 2 ;;
    --cases) CASES="$2"; shift 2 ;;
    --repeats) REPEATS="$2"; shift 2 ;;
    *) sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
ensure_packages "${PROGRAM_PACKAGES[@]}" python3-openpyxl time
OURS="$ROOT/build-bench"
if [ ! -f "$OURS/build.ninja" ]; then
  cmake -S "$ROOT" -B "$OURS" -G Ninja -DDRAVIK_TESTS=OFF -DDRAVIK_GUI=OFF >&2
fi
cmake --build "$OURS" --target dravik-convert -j"$(jobs_count)" >&2
CONVERT="$OURS/bin/dravik-convert"
WORK="$OURS/input-formats"
mkdir -p "$WORK"

# The inputs: NAME.FORM and NAME.csv of each comparison, and the options of
# the CSV run in NAME.options, one a line.
names=()
for rows in 20000 "$ROWS"; do
  name="workbook_$rows"
  [ -f "$WORK/$name.xlsx" ] || /usr/bin/python3 "$ROOT/bench/gen_xlsx.py" table "$rows" "$WORK/$name.xlsx"
  [ -f "$WORK/$name.csv" ] || /usr/bin/python3 "$ROOT/bench/gen_xlsx.py" csv "$rows" "$WORK/$name.csv"
  : >"$WORK/$name.options"
  names+=("$name:xlsx")
done
if command -v pspp >/dev/null; then
  name="survey_$CASES"
  if [ ! -f "$WORK/$name.csv" ]; then
    sed -e "s|@CASES@|$CASES|" -e "s|@OUTPUT@|$WORK/$name.sav|" \
      -e "s|^SAVE TRANSLATE .*|SAVE TRANSLATE /OUTFILE='$WORK/$name.pspp.csv' /TYPE=CSV /FIELDNAMES /CELLS=LABELS /MISSING=RECODE /REPLACE.|" \
      "$ROOT/bench/statfiles.sps" >"$WORK/statfiles.sps"
    pspp --syntax-encoding=UTF-8 -b "$WORK/statfiles.sps" -o "$WORK/statfiles-pspp.txt" >&2
    /usr/bin/python3 "$ROOT/bench/pspp_csv.py" "$WORK/$name.pspp.csv" "$WORK/$name.csv"
  fi
  printf '%s\n' --kinds "$ROOT/bench/statfiles.kinds.csv" >"$WORK/$name.options"
  names+=("$name:sav")
else
  echo "pspp is not installed (apt-get install pspp): no figures of the .sav" >&2
fi

run() {  # run NAME INPUT [OPTIONS...]: one timed run, its figures appended to WORK/NAME.times
  local name="$1" input="$2"
  shift 2
  /usr/bin/time -f "%e %U %M" -a -o "$WORK/$name.times" \
    "$CONVERT" -q "$@" --csv "$WORK/$name.table.csv" "$input" "$WORK/$name.report" 2>/dev/null
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
figure() { cut -d' ' -f"$2" "$WORK/$1.times" | median; }

printf '%-26s %8s %8s %10s %9s  %s\n' input "wall s" "user s" "peak MiB" "MB" "wall / CSV run's"
status=0
for entry in "${names[@]}"; do
  name="${entry%%:*}"
  form="${entry##*:}"
  rm -f "$WORK/$name.$form.times" "$WORK/$name.csv.times"
  mapfile -t options <"$WORK/$name.options"
  for _ in $(seq "$REPEATS"); do
    run "$name.$form" "$WORK/$name.$form"
    run "$name.csv" "$WORK/$name.csv" "${options[@]}"
  done
  for side in "$form" csv; do
    wall=$(figure "$name.$side" 1)
    [ "$side" = csv ] || own="$wall"
    printf '%-26s %8s %8s %10s %9s  %s\n' "$name.$side" "$wall" "$(figure "$name.$side" 2)" \
      "$(figure "$name.$side" 3 | awk '{printf "%.0f", $1 / 1024}')" \
      "$(awk -v b="$(stat -c %s "$WORK/$name.$side")" 'BEGIN {printf "%.1f", b / 1e6}')" \
      "$([ "$side" = csv ] && awk -v a="$own" -v b="$wall" 'BEGIN {printf "%.2f", a / b}')"
  done
  if cmp -s "$WORK/$name.$form.table.csv" "$WORK/$name.csv.table.csv"; then
    echo "  tables: byte-identical"
  else
    echo "  tables: DIFFER"
    status=1
  fi
done
exit "$status"
