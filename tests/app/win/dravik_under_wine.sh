#!/usr/bin/env bash
# Starts the Windows window program (dravik.exe) under Wine on a private Xvfb
# display and uses it as a user would, through xdotool: the mouse clicks GO,
# the keyboard types the input's and the report's paths into the two file
# dialogs, the mouse answers the message boxes. The window's controls and the
# message boxes are found, and their texts read, by window_probe.exe inside
# Wine.
#   dravik_under_wine.sh MODE DRAVIK.EXE WINDOW_PROBE.EXE INPUT EXPECTED_REPORT WINE_RUN PREFIX
#                        [LINUX_CONVERT PYTHON3 XLSX_SAME_CELLS]
# WINE_RUN PREFIX runs a Windows program (scripts/wine-run and the build's Wine
# prefix). The program runs in a copy of that prefix of the test's own: Wine
# shows the windows of all programs of one prefix on the display its first
# program had, which may be another test's Xvfb or none (a console program's).
#   run    the input converted; the report must equal EXPECTED_REPORT after its
#          first line (which names the input), and the closing message must
#          name it as saved; no results table; the open dialog's first file
#          type is the data files (in Japanese in the mode table)
#   table  the same under a Japanese locale: the check boxes and the field's
#          label must carry the Japanese texts of the Qt window's translation,
#          and once the table's box is checked the results table is saved
#          beside the report and named in the message;
#          the report's name is typed without its extension .txt
#   options  the three other options: laid out one under another under the
#          table's box, Tab going round GO, Close, the boxes, the field; both
#          save boxes and the table's checked, the missing-value field given
#          "NA,-999" by the keyboard; the
#          report, results table and model must equal, byte for byte, those
#          that the Linux batch command LINUX_CONVERT writes with --csv,
#          --csv-encoding utf-8-bom, --save-model, --xlsx and --na-values for
#          the same input (the report after its first line), the workbook
#          its workbook cell by cell (XLSX_SAME_CELLS run by PYTHON3); the
#          closing message must name the four files and then say what the
#          command says on standard error (the summary of the missing values)
#          (EXPECTED_REPORT: -)
#   given  as run, but the input, under a name with Japanese characters and a
#          blank, is given on the command line (dravik.exe FILE): the report's
#          dialog must come first, with no GO clicked and no input dialog
#          shown, and the report must name that input
#   stop   a long input written here: while it runs the window must answer
#          within two seconds and show its progress; Close asks whether to stop,
#          Yes stops it, and the closing message must say the report is
#          incomplete, with no results table saved (INPUT, EXPECTED_REPORT: -)
#   close  Close at once: the program must end without a message, as no report
#          exists (INPUT, EXPECTED_REPORT: -)
#   malformed  INPUT is malformed: the failure is shown and the window stays;
#          Enter answers it, Esc closes the window, and the closing message must
#          repeat the failure and say the report is incomplete, never "saved"
#          (EXPECTED_REPORT: -)
# Every mode ends with exit status 0 of the program after its last message.
# With DRAVIK_SCREENSHOTS=DIR (scripts/screenshot --windows) pictures are saved
# there: windows-window.png (idle) and windows-window-running.png in the mode
# stop, windows-window-message.png (the closing message) in the others.
# Exits 77 (skipped) when Xvfb or xdotool is not installed.
set -u
mode="$1"
dravik="$2"
probe="$3"
fixture="$4"
expected="$5"
wine_run="$6"
template_prefix="$7"
linux_convert="${8:-}"
python3="${9:-}"
xlsx_same_cells="${10:-}"

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

if [ "$mode" = options ] && { [ ! -x "$linux_convert" ] || [ ! -x "$python3" ]; }; then
  echo "FAIL: the Linux batch command \"$linux_convert\" or python3 \"$python3\" is not there" >&2
  exit 1
fi

work="$(mktemp -d)"
prefix="$work/wine"
xvfb_pid=""
dravik_pid=""
server_root=""
cleanup() {
  [ -n "$dravik_pid" ] && kill "$dravik_pid" 2>/dev/null
  # The prefix's own processes end a few seconds after its last program; any
  # still there then are ended by their ids (their environment names the prefix).
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" timeout 20 wineserver --wait 2>/dev/null
    local environ
    for environ in /proc/[0-9]*/environ; do
      if grep -qzxF "WINEPREFIX=$prefix" "$environ" 2>/dev/null; then
        environ="${environ#/proc/}"
        kill "${environ%/environ}" 2>/dev/null
      fi
    done
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$server_root" ] && rm -rf "$server_root"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/probe.out" ] && sed 's/^/last probe: /' "$work/probe.out" >&2
  [ -f "$work/dravik.log" ] && sed 's/^/dravik: /' "$work/dravik.log" >&2
  exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/../gui/xvfb.sh"
start_xvfb "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
xvfb_pid=$XVFB_PID

# The prefix without its users' temporary folders: the other test programs,
# which run in the build's prefix meanwhile, make and remove files there, and
# a file removed while it is copied would fail the copy.
mkdir -p "$prefix" || fail "cannot make the Wine prefix copy $prefix"
(cd "$template_prefix" && tar --exclude='./drive_c/users/*/Temp' -cf - .) | (cd "$prefix" && tar -xf -) ||
  fail "cannot copy the Wine prefix $template_prefix"
for temp in "$template_prefix"/drive_c/users/*/Temp; do
  mkdir -p "$prefix/${temp#"$template_prefix"/}"
done
# Debian's Wine keeps its server's sockets in a folder of a random name under
# TMPDIR, which the prefix's file "wineserver" names (readable by its owner
# only, or Wine replaces it). When no such file is there, the first two
# programs started at once (the window and the first probe) may each make one
# and one of them fails to find its folder. The copy gets its folder here.
server_root="$(mktemp -d "${TMPDIR:-/tmp}/wine-XXXXXX")" || fail "cannot make a folder for the Wine server"
rm -f "$prefix/wineserver"
(umask 277 && printf '%s' "${server_root##*/}" >"$prefix/wineserver") ||
  fail "cannot name the Wine server's folder in the prefix"
runner=("$wine_run" "$prefix")

# Wine takes the user's UI language from the locale.
if [ "$mode" = table ]; then
  # The locale compiled into a folder of the test's own, not the system's.
  command -v localedef >/dev/null 2>&1 || { echo "SKIP: localedef is not installed"; exit 77; }
  mkdir -p "$work/locale"
  localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" || fail "cannot compile ja_JP.UTF-8"
  runner=(env LOCPATH="$work/locale" LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8 "${runner[@]}")
else
  runner=(env LC_ALL=C.UTF-8 LANG=C.UTF-8 "${runner[@]}")
fi

# Paths as Windows sees them: Wine's drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

input="$work/input.txt"
report="$work/report.txt"
table="$work/report.csv"
model="$work/report.model.json"
workbook="$work/report.xlsx"
if [ "$mode" = stop ]; then
  # Eight variables of 250 categories with equal counts, whose decompositions
  # are the slowest the solver has: a run of several seconds, however fast
  # the machine, from a small input.
  {
    printf 'long run\r\n/\r\n9\r\n/\r\nid g0 g1 g2 g3 g4 g5 g6 g7\r\n/\r\n0 250 250 250 250 250 250 250 250\r\n/\r\n'
    awk 'BEGIN { for (i = 0; i < 2500; i++) { printf "C%d", i; for (k = 0; k < 8; k++) printf " %d", (i + 37 * k) % 250 + 1; printf "\r\n" } }'
    printf '/\r\n'
  } >"$input"
elif [ "$fixture" != - ]; then
  [ "$mode" = given ] && input="$work/調査 データ.txt"
  cp "$fixture" "$input"
fi

if [ "$mode" = given ]; then
  "${runner[@]}" "$dravik" "$(windows_path "$input")" >"$work/dravik.log" 2>&1 &
else
  "${runner[@]}" "$dravik" >"$work/dravik.log" 2>&1 &
fi
dravik_pid=$!

# probe TITLE: the probe's lines for the windows titled TITLE (in $work/probe.out).
# Wine fails, rarely, to start a program (about one start in 3,000 here): a
# probe without its closing "windows" line never ran, and is started again.
probe() {
  local status attempt
  for attempt in 1 2 3; do
    status=0
    "${runner[@]}" "$probe" "$1" >"$work/probe.out" 2>&1 || status=$?
    grep -q $'^windows\t' "$work/probe.out" && break
    [ "$attempt" = 3 ] && fail "window_probe.exe did not start (exit status $status)"
  done
  [ "$status" = 3 ] && fail "a window titled \"$1\" did not answer within two seconds"
  return "$status"
}

# wait_for TITLE: waits until a window titled TITLE is shown (a safety limit,
# not a measurement); its lines are then in $work/probe.out.
wait_for() {
  for _ in $(seq 120); do
    kill -0 "$dravik_pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    probe "$1" && return 0
    sleep 0.5
  done
  fail "no window titled \"$1\" appeared"
}

# field ID COLUMN: a column of the last probe's line for the control ID
# (columns: 7 left, 8 top, 9 right, 10 bottom, 5 visible, 11 state, 12 text).
field() { awk -F'\t' -v id="$1" -v c="$2" '$1 == "control" && $3 == id { print $c; exit }' "$work/probe.out"; }

# click ID: the mouse clicks the middle of control ID of the last probed window.
click() {
  local left top right bottom
  left="$(field "$1" 7)" top="$(field "$1" 8)" right="$(field "$1" 9)" bottom="$(field "$1" 10)"
  [ -n "$left" ] || fail "no control $1 to click"
  xdotool mousemove --sync $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
}

# wait_gone TITLE: waits until no window titled TITLE is shown.
wait_gone() {
  for _ in $(seq 60); do
    probe "$1" || return 0
    sleep 0.5
  done
  fail "the window \"$1\" did not close"
}

# answer_file_dialog TITLE PATH: clicks the dialog's file name field, types the
# path and presses Enter; the dialog must close.
answer_file_dialog() {
  wait_for "$1"
  # The file name field: a combo box (1148) in Explorer-style dialogs, else an edit (1152).
  local id=1148
  [ -n "$(field 1148 7)" ] || id=1152
  click "$id"
  xdotool key ctrl+a
  xdotool type --delay 20 "$(windows_path "$2")"
  xdotool key Return
  wait_gone "$1"
}

# shot NAME TITLE...: saves the part of the screen that the windows titled
# TITLE... cover as DRAVIK_SCREENSHOTS/windows-windowNAME.png, when that is set.
shot() {
  [ -n "${DRAVIK_SCREENSHOTS:-}" ] || return 0
  local name="$1" left=1000000 top=1000000 right=0 bottom=0 l t r b title
  shift
  for title in "$@"; do
    probe "$title" || fail "no window \"$title\" to take a picture of"
    read -r l t r b < <(awk -F'\t' '$1 == "window" { print $7, $8, $9, $10; exit }' "$work/probe.out")
    ((l < left)) && left=$l
    ((t < top)) && top=$t
    ((r > right)) && right=$r
    ((b > bottom)) && bottom=$b
  done
  xwd -root -silent | xwdtopnm 2>/dev/null |
    pamcut -left "$left" -top "$top" -width $((right - left)) -height $((bottom - top)) |
    pnmtopng >"$DRAVIK_SCREENSHOTS/windows-window$name.png" || fail "cannot save the picture $name"
  echo "Saved $DRAVIK_SCREENSHOTS/windows-window$name.png"
}

# message_text: the text of the message box in the last probe.
message_text() { field 65535 12; }

# ends_with_status_0: the program must end after its last message with exit status 0.
ends_with_status_0() {
  for _ in $(seq 100); do
    kill -0 "$dravik_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$dravik_pid" 2>/dev/null && fail "the program did not end after the closing message"
  wait "$dravik_pid"
  local status=$?
  dravik_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
}

wait_for MyForm
[ "$mode" = stop ] && shot "" MyForm && probe MyForm
if [ "$(field 101 12)" != GO ] || [ "$(field 102 12)" != Close ]; then
  fail "GO and Close are not there"
fi
if [ "$mode" = close ]; then
  click 102  # Close: a message box would keep the program from ending
  ends_with_status_0
  echo "PASS: Close at once ended the program without a message, exit status 0"
  exit 0
fi
if [ "$mode" = table ]; then
  [ "$(field 103 12)" = "結果の表を CSV でも保存する" ] ||
    fail "the check box does not speak Japanese: \"$(field 103 12)\""
  [ "$(field 106 12)|$(field 107 12)|$(field 108 12)" = "変換をモデルとしても保存する|結果を Excel ブックでも保存する|欠損値:" ] ||
    fail "the other options do not speak Japanese: $(field 106 12)|$(field 107 12)|$(field 108 12)"
fi
if [ "$mode" = table ] || [ "$mode" = stop ]; then
  click 103
  probe MyForm
  [ "$(field 103 11)" = 1 ] || fail "the check box was not checked by the click"
fi
if [ "$mode" = options ]; then
  [ "$(field 106 12)" = "Also save the conversion as a model" ] &&
    [ "$(field 107 12)" = "Also save the results as an Excel workbook" ] &&
    [ "$(field 108 12)" = "Missing values:" ] && [ "$(field 109 4)" = Edit ] ||
    fail "the model and workbook boxes and the missing-value field are not there"
  # Under the CSV box, one under another, the label left of the field; each
  # control inside the window.
  awk -F'\t' '
    $1 == "window" { right = $9; bottom = $10 }
    $1 == "control" { l[$3] = $7; t[$3] = $8; r[$3] = $9; b[$3] = $10 }
    END {
      if (!(t[106] >= b[103] && t[107] >= b[106] && t[109] >= b[107] && r[108] <= l[109])) exit 1
      for (id = 101; id <= 109; id++) if ((id in r) && (r[id] > right || b[id] > bottom)) exit 1
    }' "$work/probe.out" || fail "the options are not laid out one under another inside the window"
  for id in 103 106 107; do click "$id"; done
  # The keyboard types into the field once a click has given it the focus.
  click 109
  xdotool type --delay 20 "NA,-999"
  probe MyForm
  [ "$(field 103 11)$(field 106 11)$(field 107 11)" = 111 ] ||
    fail "the boxes were not checked by the clicks"
  [ "$(field 109 12)" = "NA,-999" ] || fail "the field holds \"$(field 109 12)\", not NA,-999"
  # Tab from the field goes round as in the Qt window: GO, Close, the boxes, the field.
  order=""
  for _ in 1 2 3 4 5 6; do
    xdotool key Tab
    probe MyForm
    order+=" $(awk -F'\t' '$1 == "focus" { print $3; exit }' "$work/probe.out")"
  done
  [ "$order" = " 101 102 103 106 107 109" ] || fail "the tab order is$order"
fi
if [ "$mode" = given ]; then
  # The report's dialog comes by itself; the input dialog never shows.
  wait_for "出力データファイル名 ?"
  probe "入力データファイル名 ?" && fail "the input dialog was shown though a FILE was given"
else
  click 101  # GO
  if [ "$mode" = run ] || [ "$mode" = table ]; then
    # The open dialog lists the data files first, in the window's language.
    wait_for "入力データファイル名 ?"
    patterns="*.csv;*.tsv;*.xlsx;*.sav;*.zsav;*.dta;*.txt"
    types="Data files ($patterns)"
    [ "$mode" = table ] && types="データファイル ($patterns)"
    [ "$(field 1136 12)" = "$types" ] ||
      fail "the open dialog's file types begin with \"$(field 1136 12)\", not \"$types\""
  fi
  answer_file_dialog "入力データファイル名 ?" "$input"
fi
if [ "$mode" = table ]; then
  # A name without an extension: the report gets .txt, the table .csv.
  answer_file_dialog "出力データファイル名 ?" "${report%.txt}"
else
  answer_file_dialog "出力データファイル名 ?" "$report"
fi

win_report="$(windows_path "$report")"
if [ "$mode" = stop ]; then
  # The window answers during the run (the probe reads its texts with a time
  # limit) and shows the stage and its progress once the run has taken a while.
  for _ in $(seq 40); do
    probe MyForm
    [ "$(field 105 5)" = 1 ] && [ -n "$(field 105 12)" ] && break
    sleep 0.25
  done
  if [ "$(field 104 5)" != 1 ] || [ -z "$(field 105 12)" ]; then
    fail "no progress shown during the run"
  fi
  [ "$(field 101 6)" = 0 ] || fail "GO is enabled during the run"
  stage="$(field 105 12)"
  [ -e "$table" ] && fail "the run ended too soon to be stopped"
  shot -running MyForm
  probe MyForm
  click 102  # Close
  wait_for Dravik
  [ "$(message_text)" = "A conversion is running. Stop it and close the window?" ] ||
    fail "unexpected question: $(message_text)"
  click 6  # Yes
  for _ in $(seq 60); do
    probe Dravik && [ "$(message_text)" != "A conversion is running. Stop it and close the window?" ] && break
    sleep 0.5
  done
  expected_text="the run was stopped before it ended\\nthe report $win_report is incomplete: it holds the lines written before the run was stopped"
  [ "$(message_text)" = "$expected_text" ] || fail "unexpected closing message: $(message_text)"
  [ -f "$report" ] || fail "no report after the run was stopped"
  [ -e "$table" ] && fail "a results table was saved by a stopped run"
  head -n 1 "$report" | grep -qF "Data file...$win_report" &&
    fail "the report names itself instead of the input"
  head -n 1 "$report" | grep -qF "Data file...$(windows_path "$input")" ||
    fail "the report does not name the input file"
  click 1  # OK
  ends_with_status_0
  echo "PASS: the window answered during the run (\"$stage\"), Close and Yes stopped it, the message says the report is incomplete, no table, exit status 0"
  exit 0
fi

if [ "$mode" = malformed ]; then
  wait_for Dravik
  failure="$(message_text)"
  [[ "$failure" == "input.txt:"* ]] || fail "the failure does not name the input: $failure"
  # Without a window manager the X focus goes where the mouse clicks: on the
  # message's text, then Enter answers the box.
  click 65535
  xdotool key Return
  wait_gone Dravik
  probe MyForm || fail "the window closed after the failure"
  [ "$(field 101 6)" = 0 ] || fail "GO is enabled again though the report exists"
  # Esc, with the focus in the window (a click on a blank part of it).
  xdotool mousemove --sync $(($(field 101 7) + 2)) $(($(field 101 8) - 20)) click 1
  xdotool key Escape
  wait_for Dravik
  [ "$(message_text)" = "$failure\\nthe report $win_report is incomplete: it holds the lines written before the failure" ] ||
    fail "unexpected closing message: $(message_text)"
  click 1  # OK
  ends_with_status_0
  echo "PASS: the failure was shown, and the closing message repeats it and says the report is incomplete, exit status 0"
  exit 0
fi

wait_for Dravik
expected_text="$win_report was saved."
[ "$mode" = table ] && expected_text+="\\n$(windows_path "$table") was saved."
if [ "$mode" = options ]; then
  # The Linux batch command with the same options, on a copy of the same name.
  mkdir "$work/linux"
  cp "$input" "$work/linux/input.txt"
  (cd "$work/linux" && "$linux_convert" --csv report.csv --csv-encoding utf-8-bom \
    --save-model report.model.json --xlsx report.xlsx --na-values=NA,-999 input.txt report.txt \
    >/dev/null 2>"$work/linux.err") || fail "the Linux batch command failed: $(cat "$work/linux.err")"
  for file in "$table" "$model" "$workbook"; do
    expected_text+="\\n$(windows_path "$file") was saved."
  done
  # Then the command's lines on standard error, without its name.
  while IFS= read -r line; do
    expected_text+="\\n${line#dravik-convert: }"
  done <"$work/linux.err"
  [ "$(message_text)" = "$expected_text" ] || fail "unexpected closing message: $(message_text)"
  grep -q "values were read as missing" "$work/linux.err" ||
    fail "no summary of the missing values: $(cat "$work/linux.err")"
  expected="$work/linux/report.txt"
  cmp "$table" "$work/linux/report.csv" || fail "the results table differs from the Linux one"
  cmp "$model" "$work/linux/report.model.json" || fail "the model differs from the Linux one"
  "$python3" "$xlsx_same_cells" "$workbook" "$work/linux/report.xlsx" ||
    fail "the workbook's cells differ from the Linux one's"
fi
# Under these lines the warnings about the input, if any, one a line.
case "$(message_text)" in
  "$expected_text" | "$expected_text\\nwarning: "*) ;;
  *) fail "unexpected closing message: $(message_text)" ;;
esac
[ -f "$report" ] || fail "no report at $report while the closing message is shown"
# The report is code page 932: the input's name in it too.
head -n 1 "$report" | iconv -f CP932 -t UTF-8 | grep -qF "Data file...$(windows_path "$input")" ||
  fail "the report does not name the input file: $(head -n 1 "$report" | iconv -f CP932 -t UTF-8)"
cmp <(tail -n +2 "$report") <(tail -n +2 "$expected") ||
  fail "the report differs from $expected after the first line"
shot -message MyForm Dravik
if [ "$mode" = table ] || [ "$mode" = options ]; then
  [ "$(head -c 3 "$table" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "the results table does not begin with a UTF-8 byte-order mark"
else
  [ -e "$table" ] && fail "a results table was saved though the box was not checked"
fi
click 1  # OK
ends_with_status_0
extra=""
[ "$mode" = table ] && extra=", the Japanese check box saved the table"
[ "$mode" = given ] && extra=", its input the FILE given, the report's dialog first"
[ "$mode" = options ] &&
  extra=", the table and model equal to the Linux command's, the workbook's cells too, the missing values summed up"
echo "PASS: report written through the real dialogs, equal to $(basename "$expected") after its first line$extra, closing message shown, exit status 0"
