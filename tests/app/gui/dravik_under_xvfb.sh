#!/usr/bin/env bash
# Starts the real window program on a private Xvfb display and uses it as a
# user would, through xdotool: GO, the input path typed into the open dialog,
# the report path typed into the save dialog, Enter on the saved message. Checks
# the report, that it was complete before the message came, and exit status 0.
# With "table" as third argument the check box that also saves the results
# table is checked first (from the keyboard), and the table is checked too.
# With "stop" (and the test program as fourth argument, to read pixels) the
# input is a long one written here and the table box is checked: Esc during the
# run asks whether to stop it; meanwhile a red window is put over the program's
# and removed, and the program must have painted its own pixels back; Alt+Y
# says yes, and the closing message must come with no table and exit status 0.
# With "options" (and the batch command as fourth argument) every check box is
# checked and NA,-999 typed into the missing-values field, all from the
# keyboard: the report, the table, the model and the workbook beside it must be
# what the batch command writes with the same options (the workbook compared
# cell by cell: it stores its creation time).
# With "given" the input, under a name with Japanese characters and a blank,
# is given on the command line (dravik FILE): the first dialog must be the
# report's, no GO pressed and no input dialog shown, and the report must name
# that input.
#   dravik_under_xvfb.sh PATH_TO_DRAVIK INPUT_FILE
#       [table | stop PATH_TO_GUI_TESTS | options PATH_TO_DRAVIK_CONVERT | given]
# Exits 77 (skipped) when Xvfb or xdotool is not installed.
set -u
dravik="$1"
fixture="$2"
mode="${3:-}"
gui_tests="${4:-}"
convert="${4:-}"

tools="Xvfb xdotool"
[ "$mode" = "stop" ] && tools="$tools xmessage"
if [ "$mode" = "options" ] && ! /usr/bin/python3 -c "import openpyxl" 2>/dev/null; then
  echo "SKIP: Debian's python3 with openpyxl is not installed"
  exit 77
fi
for tool in $tools; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work="$(mktemp -d)"
xvfb_pid=""
dravik_pid=""
cleanup() {
  [ -n "$dravik_pid" ] && kill "$dravik_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/dravik.log" ] && sed 's/^/dravik: /' "$work/dravik.log" >&2
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
xvfb_pid=$XVFB_PID
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

input="$work/input.txt"
report="$work/report.txt"
if [ "$mode" = "stop" ]; then
  # Eight variables of 250 categories with equal counts, whose decompositions
  # are the slowest the solver has: a run of several seconds before its table
  # is saved, however fast the machine, from a small input.
  {
    printf 'long run\n/\n9\n/\nid g0 g1 g2 g3 g4 g5 g6 g7\n/\n0 250 250 250 250 250 250 250 250\n/\n'
    awk 'BEGIN { for (i = 0; i < 2500; i++) { printf "C%d", i; for (k = 0; k < 8; k++) printf " %d", (i + 37 * k) % 250 + 1; printf "\n" } }'
    printf '/\n'
  } >"$input"
else
  [ "$mode" = "given" ] && input="$work/調査 データ.txt"
  cp "$fixture" "$input"
fi

if [ "$mode" = "given" ]; then
  "$dravik" "$input" >"$work/dravik.log" 2>&1 &
else
  "$dravik" >"$work/dravik.log" 2>&1 &
fi
dravik_pid=$!

# Prints the id of the program's visible window titled exactly $1, waiting for
# it to appear (a safety limit, not a measurement).
window_titled() {
  local title="$1" w
  for _ in $(seq 300); do
    kill -0 "$dravik_pid" 2>/dev/null || fail "the program ended while waiting for \"$title\""
    for w in $(xdotool search --onlyvisible --pid "$dravik_pid" 2>/dev/null); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$title" ]; then
        echo "$w"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no window titled \"$title\" appeared"
}

# Types $2 into the file name field of the dialog titled $1 and presses Enter,
# then waits for the dialog to close. On a busy machine the file name field's
# completion list can open late and take the first Enter, which may replace
# the typed name with a completion: while the dialog is still there, the name
# is selected, typed again and given with Enter every few seconds.
answer_file_dialog() {
  local w i
  w="$(window_titled "$1")" || exit 1
  xdotool windowfocus --sync "$w"
  xdotool type --delay 10 "$2"
  xdotool key Return
  for i in $(seq 300); do
    xdotool search --onlyvisible --pid "$dravik_pid" 2>/dev/null | grep -qx "$w" || return 0
    if ((i % 50 == 0)); then
      xdotool windowfocus --sync "$w" 2>/dev/null || true
      xdotool key ctrl+a
      xdotool type --delay 10 "$2"
      sleep 0.5
      xdotool key Return
    fi
    sleep 0.1
  done
  fail "the dialog \"$1\" did not close after its file name was given"
}

main="$(window_titled "MyForm")" || exit 1
xdotool windowfocus --sync "$main"
if [ "$mode" = "table" ] || [ "$mode" = "stop" ]; then
  # GO has the focus when the window opens; Close and the check box follow.
  xdotool key Tab Tab space shift+Tab shift+Tab
elif [ "$mode" = "options" ]; then
  # Then the model's and the workbook's boxes, then the missing-values field.
  xdotool key Tab Tab space Tab space Tab space Tab
  xdotool type --delay 10 "NA,-999"
  xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
fi
if [ "$mode" = "given" ]; then
  # The report's dialog comes by itself; the input dialog never shows.
  report_dialog="$(window_titled "出力データファイル名 ?")" || exit 1
  for w in $(xdotool search --onlyvisible --pid "$dravik_pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "入力データファイル名 ?" ] &&
      fail "the input dialog was shown though a FILE was given"
  done
else
  xdotool key space  # GO
  answer_file_dialog "入力データファイル名 ?" "$input"
fi
answer_file_dialog "出力データファイル名 ?" "$report"

if [ "$mode" = "stop" ]; then
  # Esc at once asks whether to stop the run; while the question is up the run
  # goes on, and the window under it must still repaint.
  xdotool windowfocus --sync "$main"
  xdotool key Escape
  question="$(window_titled "Dravik")" || exit 1
  # A red window over the program's, then removed: a window whose thread is
  # busy with the run would keep the red pixels.
  xmessage -bg red -fg red -geometry 1024x768+0+0 "cover" &
  cover_pid=$!
  sleep 0.5
  kill "$cover_pid"
  wait "$cover_pid" 2>/dev/null
  sleep 0.5
  red="$("$gui_tests" --count-pixels="$main,ff0000")" || fail "cannot read the window's pixels"
  [ "$red" -eq 0 ] || fail "the window did not repaint while the run went on: $red red pixels"
  [ -e "$work/report.csv" ] && fail "the run ended too soon to be stopped"
  xdotool windowfocus --sync "$question"
  xdotool key alt+y
  # The question closes, then the closing message comes under the same title.
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$dravik_pid" 2>/dev/null | grep -qx "$question" || break
    sleep 0.1
  done
  box="$(window_titled "Dravik")" || exit 1
  [ -f "$report" ] || fail "no report after the run was stopped"
  [ -e "$work/report.csv" ] && fail "a results table was saved by a stopped run"
  head -n 1 "$report" | grep -qF "Data file...$input" || fail "the report does not name the input file"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for _ in $(seq 300); do
    kill -0 "$dravik_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$dravik_pid" 2>/dev/null && fail "the program did not end after the closing message"
  wait "$dravik_pid"
  status=$?
  dravik_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  echo "PASS: the window repainted during the run, Esc and Yes stopped it, no table, exit status 0"
  exit 0
fi

# The saved message carries the program's name as its title.
box="$(window_titled "Dravik")" || exit 1
if [ "$mode" = "options" ]; then
  # While the message is shown every file is complete: the batch command's,
  # from the same input and options, must be the same.
  mkdir "$work/batch"
  "$convert" --quiet --csv "$work/batch/report.csv" --csv-encoding utf-8-bom \
    --save-model "$work/batch/report.model.json" --xlsx "$work/batch/report.xlsx" \
    --na-values NA,-999 "$input" "$work/batch/report.txt" 2>"$work/convert.log" ||
    fail "the batch command failed: $(cat "$work/convert.log")"
  for file in report.txt report.csv report.model.json; do
    [ -f "$work/$file" ] || fail "no $file beside the report while the saved message is shown"
    cmp "$work/$file" "$work/batch/$file" || fail "$file differs from the batch command's"
  done
  [ -f "$work/report.xlsx" ] || fail "no workbook beside the report while the saved message is shown"
  /usr/bin/python3 "$(dirname "$0")/xlsx_same_cells.py" "$work/report.xlsx" \
    "$work/batch/report.xlsx" || fail "the workbook differs from the batch command's"
  grep -q "4 values were read as missing, in 3 variables" "$work/convert.log" ||
    fail "the batch command read other values as missing: $(cat "$work/convert.log")"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for _ in $(seq 300); do
    kill -0 "$dravik_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$dravik_pid" 2>/dev/null && fail "the program did not end after the saved message"
  wait "$dravik_pid"
  status=$?
  dravik_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  echo "PASS: report, table, model and workbook as the batch command writes them, exit status 0"
  exit 0
fi
[ -f "$report" ] || fail "no report at $report while the saved message is shown"
tail_expected="$(printf '  -0.44721         M\r\n' | od -An -c)"
tail_actual="$(tail -c 22 "$report" | od -An -c)"
[ "$tail_actual" = "$tail_expected" ] || fail "the report is not complete when the message is shown"
# The report is code page 932: the input's name in it too.
head -n 1 "$report" | iconv -f CP932 -t UTF-8 | grep -qF "Data file...$input" ||
  fail "the report does not name the input file"
table="$work/report.csv"
if [ "$mode" = "table" ]; then
  [ -f "$table" ] || fail "no results table at $table while the saved message is shown"
  [ "$(head -c 16 "$table" | od -An -c | tr -s ' ')" = "$(printf '\357\273\277age-0,sex-0\r\n' | od -An -c | tr -s ' ')" ] ||
    fail "the table does not begin with the byte-order mark and the header: $(head -c 16 "$table" | od -c)"
else
  [ -e "$table" ] && fail "a results table was saved though the box was not checked"
fi
xdotool windowfocus --sync "$box"
xdotool key Return

for _ in $(seq 300); do
  kill -0 "$dravik_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$dravik_pid" 2>/dev/null && fail "the program did not end after the saved message"
wait "$dravik_pid"
status=$?
dravik_pid=""
[ "$status" -eq 0 ] || fail "exit status $status"
case "$mode" in
  table) echo "PASS: report and table written through the real dialogs, saved message shown, exit status 0" ;;
  given) echo "PASS: the FILE given was the input, the report's dialog came first, exit status 0" ;;
  *) echo "PASS: report written through the real dialogs, saved message shown, exit status 0" ;;
esac
