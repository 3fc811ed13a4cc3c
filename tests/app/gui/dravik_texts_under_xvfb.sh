#!/usr/bin/env bash
# Starts the real window program on a private Xvfb display with Qt's
# accessibility bridge on a private session bus, and reads the texts it shows
# as a screen reader would (AT-SPI names, through gdbus):
#   japanese    under LANG=ja_JP.UTF-8 (a locale compiled here from the locales
#               package) the check box and Qt's own file dialog buttons are
#               Japanese, and the dialog keeps its Japanese title;
#   malformed   after a malformed input the failure is shown, and on Close the
#               closing message says the report is incomplete, never "saved".
#   dravik_texts_under_xvfb.sh PATH_TO_DRAVIK DATA_DIR japanese|malformed
# Exits 77 (skipped) when a tool it needs is not installed.
set -u
dravik="$1"
data="$2"
mode="$3"

for tool in Xvfb xdotool dbus-daemon gdbus localedef /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work="$(mktemp -d)"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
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
pids+=("$XVFB_PID")
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work" HOME="$work"

# A session bus of the test's own, and the accessibility bus on it.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid" ||
  fail "no session bus"
pids+=("$(cat "$work/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS="$(cat "$work/bus")"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
a11y=""
for _ in $(seq 100); do
  a11y="$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress 2>/dev/null | sed -E "s/^\('(.*)',\)$/\1/")"
  [ -n "$a11y" ] && break
  sleep 0.1
done
[ -n "$a11y" ] || fail "the accessibility bus did not start"

if [ "$mode" = "japanese" ]; then
  # The locale compiled into a folder of the test's own, not the system's.
  mkdir -p "$work/locale"
  localedef -i ja_JP -f UTF-8 "$work/locale/ja_JP.UTF-8" || fail "cannot compile ja_JP.UTF-8"
  export LOCPATH="$work/locale"
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
else
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
fi

# Qt 6.4 misses the bridge's enable signal: the bridge is switched on from the start.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$dravik" >"$work/dravik.log" 2>&1 &
dravik_pid=$!
pids+=("$dravik_pid")

# Prints the names of every accessible object of the program, one a line.
names() {
  walk() {
    local kids k bus path
    gdbus call --address "$a11y" --dest "$1" --object-path "$2" \
      --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name 2>/dev/null |
      sed -E "s/^\(<'(.*)'>,\)$/\1/"
    [ "$3" -gt 12 ] && return
    kids="$(gdbus call --address "$a11y" --dest "$1" --object-path "$2" \
      --method org.a11y.atspi.Accessible.GetChildren 2>/dev/null |
      grep -oE "\('[^']+', (objectpath )?'[^']+'\)")"
    while read -r k; do
      [ -z "$k" ] && continue
      bus="$(sed -E "s/^\('([^']+)'.*/\1/" <<<"$k")"
      path="$(sed -E "s/.*'([^']+)'\)$/\1/" <<<"$k")"
      walk "$bus" "$path" $(($3 + 1))
    done <<<"$kids"
  }
  walk org.a11y.atspi.Registry /org/a11y/atspi/accessible/root 0
}

# Waits until a name matching the extended regular expression $1 is shown.
wait_for_name() {
  for _ in $(seq 60); do
    kill -0 "$dravik_pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    names >"$work/names"
    grep -qE "$1" "$work/names" && return 0
    sleep 0.5
  done
  fail "no text matching \"$1\" was shown; shown: $(tr '\n' '|' <"$work/names")"
}

window_titled() {
  local w
  for _ in $(seq 300); do
    kill -0 "$dravik_pid" 2>/dev/null || fail "the program ended while waiting for \"$1\""
    for w in $(xdotool search --onlyvisible --pid "$dravik_pid" 2>/dev/null); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
        echo "$w"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no window titled \"$1\" appeared"
}

answer_file_dialog() {
  local w i
  w="$(window_titled "$1")" || exit 1
  xdotool windowfocus --sync "$w"
  xdotool type --delay 10 "$2"
  xdotool key Return
  for i in $(seq 300); do
    xdotool search --onlyvisible --pid "$dravik_pid" 2>/dev/null | grep -qx "$w" || return 0
    if ((i % 50 == 0)); then
      # The name again, in case a late completion list replaced it.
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

ends_with_status_0() {
  for _ in $(seq 300); do
    kill -0 "$dravik_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$dravik_pid" 2>/dev/null && fail "the program did not end"
  wait "$dravik_pid"
  local status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

main="$(window_titled "MyForm")" || exit 1
case "$mode" in
  japanese)
    wait_for_name "^結果の表を CSV でも保存する$"
    grep -qx "GO" "$work/names" || fail "GO is not named GO"
    xdotool windowfocus --sync "$main"
    xdotool key space  # GO
    dialog="$(window_titled "入力データファイル名 ?")" || exit 1
    wait_for_name "^開く"
    grep -q "^キャンセル" "$work/names" || fail "Qt's Cancel button is not Japanese"
    xdotool windowfocus --sync "$dialog"
    xdotool key Escape
    xdotool windowfocus --sync "$main"
    xdotool key Escape  # closes the window: no report, no message
    ends_with_status_0
    echo "PASS: the window and Qt's file dialog in Japanese, the Japanese title kept"
    ;;
  malformed)
    cp "$data/malformed_count_line.txt" "$work/input.txt"
    xdotool windowfocus --sync "$main"
    xdotool key space  # GO
    answer_file_dialog "入力データファイル名 ?" "$work/input.txt"
    answer_file_dialog "出力データファイル名 ?" "$work/report.txt"
    box="$(window_titled "Dravik")" || exit 1
    wait_for_name "input.txt:3:"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    xdotool windowfocus --sync "$main"
    xdotool key Escape  # Close
    wait_for_name "the report $work/report.txt is incomplete"
    grep -q "was saved" "$work/names" && fail "the closing message calls the report saved"
    box="$(window_titled "Dravik")" || exit 1
    xdotool windowfocus --sync "$box"
    xdotool key Return
    ends_with_status_0
    echo "PASS: after a malformed input the closing message says the report is incomplete"
    ;;
  *) fail "unknown mode $mode" ;;
esac
