# Sourced by the window tests: start_xvfb DIR starts a private Xvfb display
# (Xvfb picks a free one and writes its number once it is ready), and returns
# once a client has connected to it, with DISPLAY set and XVFB_PID its
# process. A server that dies at its start, or takes no client within 10 s
# (seen once in a few hundred starts on a loaded machine: "could not connect
# to display"), is started again, up to three times; the test's own steps are
# never retried. Returns 1, DIR/xvfb.log holding the server's words, when no
# start worked.
start_xvfb() {
  local dir="$1" attempt
  for attempt in 1 2 3; do
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [ -s "$dir/display" ] && break
      sleep 0.1
    done
    if [ -s "$dir/display" ]; then
      export DISPLAY=":$(tr -d '\n' <"$dir/display")"
      for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    echo "Xvfb start $attempt took no client" >>"$dir/xvfb-starts.log"
  done
  return 1
}
