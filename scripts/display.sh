# Starts a private virtual desktop when no display is set: Xvfb on a free
# display number, openbox as window manager and trayer as notification area.
# stop_display ends exactly the processes start_display started.

WEBVANE_DISPLAY_PIDS=()

# start_xvfb WxHxDEPTH: starts Xvfb with one screen of that size and exports
# DISPLAY. Xvfb picks a free display number itself and writes it once it
# takes connections, so two runs cannot race for the same number. The
# server does not reset when its last client goes: one connecting during a
# reset is turned away, as openbox was while the checks below came and went.
start_xvfb() {
  local number_file log n i
  number_file=$(mktemp)
  log=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$number_file" >"$log" 2>&1 &
  WEBVANE_DISPLAY_PIDS+=($!)
  for i in $(seq 1 600); do
    grep -q '[0-9]' "$number_file" && break
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  n=$(tr -dc '0-9' <"$number_file")
  rm -f "$number_file"
  if [ -z "$n" ]; then
    echo "display.sh: Xvfb did not start: $(cat "$log")" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  export DISPLAY=":$n"
}

# start_window_manager: starts openbox on DISPLAY and waits until it manages
# the screen. Fails, with what openbox printed, when it ends or is not up
# within a minute.
start_window_manager() {
  local log i
  log=$(mktemp)
  openbox >"$log" 2>&1 &
  WEBVANE_DISPLAY_PIDS+=($!)
  # The window manager is ready once it names itself on the root window: a
  # window shown before then would be taken into a frame later, and move.
  for i in $(seq 1 600); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      rm -f "$log"
      return 0
    fi
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $! 2>/dev/null; then
    echo "display.sh: openbox did not manage $DISPLAY within a minute: $(cat "$log")" >&2
  else
    wait $! && echo "display.sh: openbox ended: $(cat "$log")" >&2 ||
      echo "display.sh: openbox ended with status $?: $(cat "$log")" >&2
  fi
  rm -f "$log"
  return 1
}

# start_tray: starts trayer as the notification area and waits until it is
# there. Fails, with what trayer printed, when it ends or is not up within a
# minute.
start_tray() {
  local log i
  log=$(mktemp)
  trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
    >"$log" 2>&1 &
  WEBVANE_DISPLAY_PIDS+=($!)
  # The notification area is ready once it has claimed the tray selection.
  for i in $(seq 1 600); do
    if xdotool search --class trayer >/dev/null 2>&1; then
      rm -f "$log"
      export WEBVANE_TEST_TRAY=1
      return 0
    fi
    kill -0 $! 2>/dev/null || break
    sleep 0.1
  done
  echo "display.sh: trayer did not come up on $DISPLAY: $(cat "$log")" >&2
  rm -f "$log"
  return 1
}

# start_display [WxHxDEPTH] [no-tray]: the screen is 1280x1024x24 unless
# given; "no-tray" leaves the notification area out.
start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  start_xvfb "${1:-1280x1024x24}" || return 1
  start_window_manager || return 1
  [ "${2:-}" = no-tray ] || start_tray
}

stop_display() {
  # Clients first, the server last: once Xvfb is gone the clients end on their
  # own, and a process that already ended is not an error here.
  # One that does not end within 5 s of the request (openbox has been seen
  # to pass over it) is killed.
  local i pid killer
  for ((i = ${#WEBVANE_DISPLAY_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${WEBVANE_DISPLAY_PIDS[i]}
    kill "$pid" 2>/dev/null || true
    (
      sleep 5
      kill -9 "$pid" 2>/dev/null
    ) &
    killer=$!
    wait "$pid" 2>/dev/null || true
    kill "$killer" 2>/dev/null || true
    wait "$killer" 2>/dev/null || true
  done
  WEBVANE_DISPLAY_PIDS=()
}
