#!/bin/sh
# Without a display the window program explains itself and fails, instead of
# letting Qt abort.
#   dravik_without_display.sh PATH_TO_DRAVIK
dravik="$1"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$dravik" 2>&1)
status=$?
echo "$out"
if [ "$status" -eq 0 ]; then
  echo "FAIL: exit status 0 without a display" >&2
  exit 1
fi
case "$out" in
  *"needs a display"*dravik-convert*) ;;
  *) echo "FAIL: the message does not explain the missing display" >&2; exit 1 ;;
esac
