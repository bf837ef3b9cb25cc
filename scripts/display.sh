# Starts a private virtual desktop when no display is set: Xvfb on a free
# display number, openbox as window manager and trayer as notification area.
# stop_display ends exactly the processes start_display started.

WEBVANE_DISPLAY_PIDS=()

# start_xvfb WxHxDEPTH: starts Xvfb with one screen of that size and exports
# DISPLAY. Xvfb picks a free display number itself and writes it once it
# takes connections, so two runs cannot race for the same number.
start_xvfb() {
  local number_file n i
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  WEBVANE_DISPLAY_PIDS+=($!)
  for i in $(seq 1 100); do
    grep -q '[0-9]' "$number_file" && break
    sleep 0.1
  done
  n=$(tr -dc '0-9' <"$number_file")
  rm -f "$number_file"
  if [ -z "$n" ]; then
    echo "display.sh: Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

# start_display [WxHxDEPTH]: the screen is 1280x1024x24 unless given.
start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  start_xvfb "${1:-1280x1024x24}" || return 1
  local i
  openbox >/dev/null 2>&1 &
  WEBVANE_DISPLAY_PIDS+=($!)
  # The window manager is ready once it names itself on the root window: a
  # window shown before then would be taken into a frame later, and move.
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  trayer --edge bottom --align right --widthtype pixel --width 120 --heighttype pixel --height 24 >/dev/null 2>&1 &
  WEBVANE_DISPLAY_PIDS+=($!)
  # The notification area is ready once it has claimed the tray selection.
  for i in $(seq 1 100); do
    xdotool search --class trayer >/dev/null 2>&1 && break
    sleep 0.1
  done
  export WEBVANE_TEST_TRAY=1
}

stop_display() {
  # Clients first, the server last: once Xvfb is gone the clients end on their
  # own, and a process that already ended is not an error here.
  local i pid
  for ((i = ${#WEBVANE_DISPLAY_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${WEBVANE_DISPLAY_PIDS[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  WEBVANE_DISPLAY_PIDS=()
}
