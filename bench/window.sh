#!/usr/bin/env bash
# The browser window against its floors, in one table: start to the window
# mapped, to its first frame painted and to the first page's title, against
# a bare QWebEngineView program and the same with a persistent profile; the
# memory (PSS) of all processes at 5 s, against the bare view; CPU of the whole
# process tree idling 5 to 15 s after start, with one window and with four,
# against Qt windows of the same shape; CPU and main-thread wake-ups with
# four windows hidden by the hot key; and the time from a hot-key press to
# the fourth window hidden, for a quick tap and for a held key. Each figure
# is the median of its runs with its minimum and maximum: BENCH_START_RUNS
# (15) interleaved starts of the three programs, after one start each that
# is not counted, and BENCH_RUNS (5) runs of the rest. Each program keeps
# its own home (profile, cache) for the whole table. The machine's load (the
# one-minute load average) is taken with every run of a figure. Needs
# WEBVANE_BUILD and a DISPLAY with a notification area (bench/run);
# WEBVANE_PROGRAM names another executable to measure in the program's place
# (an earlier build, for a before and after).
set -euo pipefail
: "${WEBVANE_BUILD:?run through bench/run}"
# A desktop session has a session bus, where the program looks for a copy
# of itself already running; without one that look starts a bus of its own
# on every start. The table runs on a private bus when none is set.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runs=${BENCH_RUNS:-5}
starts=${BENCH_START_RUNS:-15}
cmake --build "$WEBVANE_BUILD" --target webvane bench_startwatch bench_floor_webview \
  bench_floor_window bench_tray_latency >/dev/null
# The same engine flags for all: the program's own (no network unless a
# page asks), which it leaves as they are when already set.
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-background-networking --disable-component-update --disable-domain-reliability"
work="$(mktemp -d)"
watcher= pid=
stop_program() {
  [ -n "$watcher" ] || return 0
  kill "$pid" 2>/dev/null || true
  local i
  for i in $(seq 1 50); do
    kill -0 "$watcher" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  watcher= pid=
}
trap 'stop_program; rm -rf "$work"' EXIT

# A program directory: the executable, settings (hot key Escape, hiding) and
# an empty history file, so that nothing asks at start or end.
program_dir() {
  local dir="$work/$1" executable=$2
  mkdir -p "$dir"
  cp "$executable" "$dir/"
  printf '[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\nHistoryFile = history.txt\r\nUpdateHistory = False\r\nHotKey = 27\r\nHotKeyStatus = 2\r\nNewWindow = 1\r\n' >"$dir/webvane2.ini"
  printf '[Webvane History]\r\n' >"$dir/history.txt"
  echo "$dir/$(basename "$executable")"
}
# A home of its own for each program: HOME and the XDG directories.
for home in program floor persistent; do
  for sub in config data cache runtime; do mkdir -p "$work/home-$home/$sub"; done
  chmod 700 "$work/home-$home/runtime"
done
program=$(program_dir program "${WEBVANE_PROGRAM:-$WEBVANE_BUILD/webvane}")
latency=$(program_dir latency "$WEBVANE_BUILD/bench/bench_tray_latency")
floor_view="$WEBVANE_BUILD/bench/bench_floor_webview"
floor_window="$WEBVANE_BUILD/bench/bench_floor_window"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# launch HOME TITLE COMMAND...: starts COMMAND in home HOME under the
# watcher, which notes its first window mapped, that window's first frame
# and the first title holding TITLE; sets pid and t0.
launch() {
  local home="$work/home-$1" title=$2
  shift 2
  watch="$work/watch"
  rm -f "$watch"
  t0=$(now_ms)
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    "$WEBVANE_BUILD/bench/bench_startwatch" "$watch" "$title" "$@" >"$work/log" 2>&1 &
  watcher=$!
  until grep -q '^pid' "$watch" 2>/dev/null; do sleep 0.01; done
  pid=$(awk '/^pid/ { print $2 }' "$watch")
}
watched() { awk -v k="$1" '$1 == k { print $2 }' "$watch"; }
wait_watched() {
  until [ -n "$(watched "$1")" ]; do sleep 0.02; done
}
# Sleeps until MS milliseconds after the start.
at_ms() {
  local left=$(($1 - ($(now_ms) - t0)))
  [ "$left" -le 0 ] || sleep "$(awk -v l="$left" 'BEGIN { print l / 1000 }')"
}
# The program and every process it started (the engine's helpers).
tree() {
  ps -e -o pid=,ppid= | awk -v root="$pid" '
    { parent[$1] = $2 }
    END {
      print root; n = 1; list[1] = root
      for (i = 1; i <= n; i++) for (p in parent) if (parent[p] == list[i]) { list[++n] = p; print p }
    }'
}
# CPU time of the tree so far, in nanoseconds, from each thread's scheduler
# record.
cpu_ns() {
  local p
  for p in $(tree); do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done | awk '{ s += $1 } END { printf "%.0f", s }'
}
pss_mib() {
  local p
  for p in $(tree); do cat /proc/"$p"/smaps_rollup 2>/dev/null; done |
    awk '$1 == "Pss:" { s += $2 } END { printf "%.1f", s / 1024 }'
}
# Context switches of the main thread (its wake-ups) so far.
main_wakeups() {
  awk '/ctxt_switches/ { s += $2 } END { print s }' "/proc/$pid/task/$pid/status"
}
# CPU in percent of one core between two cpu_ns readings SECONDS apart.
percent() { awk -v a="$1" -v b="$2" -v s="$3" 'BEGIN { printf "%.3f", (b - a) / 1e7 / s }'; }
# record KEY VALUE: one run's figure, and the machine's load with it.
record() {
  echo "$2" >>"$work/$1"
  cut -d' ' -f1 /proc/loadavg >>"$work/load.${1%%.*}"
}

# The program's first visible window. A window of the program that goes
# while xdotool looks at it (a tooltip's, the tray icon's) makes the search
# fail: it looks again.
program_window() {
  local id
  until id=$(xdotool search --onlyvisible --pid "$pid" --name 'Webvane' 2>/dev/null | head -1) &&
    [ -n "$id" ]; do
    sleep 0.05
  done
  echo "$id"
}
visible_windows() {
  local id n=0
  for id in $(xdotool search --onlyvisible --pid "$pid" --name 'Webvane' 2>/dev/null); do
    [ "$(xwininfo -id "$id" | awk '/Width:/ { print $2 }')" -gt 200 ] && n=$((n + 1))
  done
  echo "$n"
}

# Idle CPU from 5 to 15 s after the start.
idle_cpu() {
  local a b
  at_ms 5000
  a=$(cpu_ns)
  at_ms 15000
  b=$(cpu_ns)
  percent "$a" "$b" 10
}

# start KEY HOME TITLE COMMAND...: one start, its three times recorded
# under KEY unless KEY is empty (the start that is not counted).
start() {
  local key=$1
  shift
  launch "$@"
  wait_watched mapped_ms
  wait_watched painted_ms
  wait_watched title_ms
  if [ -n "$key" ]; then
    record "map.$key" "$(watched mapped_ms)"
    record "paint.$key" "$(watched painted_ms)"
    record "title.$key" "$(watched title_ms)"
  fi
  stop_program
}
start "" program "about:blank - Webvane" "$program"
start "" floor "about:blank" "$floor_view"
start "" persistent "about:blank" "$floor_view" persistent
for run in $(seq 1 "$starts"); do
  echo "start $run of $starts" >&2
  start program program "about:blank - Webvane" "$program"
  start floor floor "about:blank" "$floor_view"
  start persistent persistent "about:blank" "$floor_view" persistent
done

for run in $(seq 1 "$runs"); do
  echo "run $run of $runs" >&2
  # The program with one window: start, memory, idle.
  launch program "about:blank - Webvane" "$program"
  wait_watched title_ms
  at_ms 5000
  record pss.program "$(pss_mib)"
  record idle1.program "$(idle_cpu)"
  stop_program

  launch floor "about:blank" "$floor_view"
  wait_watched title_ms
  at_ms 5000
  record pss.floor "$(pss_mib)"
  stop_program

  launch floor "floor 1" "$floor_window" 1
  record idle1.floor "$(idle_cpu)"
  stop_program
  launch floor "floor 4" "$floor_window" 4
  record idle4.floor "$(idle_cpu)"
  stop_program

  # The program with four windows, then the four hidden by the hot key.
  launch program "about:blank - Webvane" "$program"
  wait_watched title_ms
  main=$(program_window)
  for _ in 1 2 3; do
    count=$(visible_windows)
    xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+n
    until [ "$(visible_windows)" -gt "$count" ]; do sleep 0.05; done
  done
  record idle4.program "$(idle_cpu)"
  xdotool windowactivate --sync "$main" key Escape
  until [ "$(visible_windows)" -eq 0 ]; do sleep 0.05; done
  sleep 1
  a=$(cpu_ns) w=$(main_wakeups)
  sleep 10
  record hidden.program "$(percent "$a" "$(cpu_ns)" 10)"
  record wakeups.program "$(awk -v a="$w" -v b="$(main_wakeups)" 'BEGIN { printf "%.1f", (b - a) / 10 }')"
  stop_program
done

# Hot-key press to the fourth window hidden, timed inside the program.
(cd "$(dirname "$latency")" && "$latency" "${TRAY_LATENCY_ROUNDS:-20}" >"$work/latency.out" 2>"$work/latency.log") || {
  cat "$work/latency.log" >&2
  exit 1
}
awk '$1 == "tap" { for (i = 2; i <= NF; i++) print $i }' "$work/latency.out" >"$work/tap.program"
awk '$1 == "hold" { for (i = 2; i <= NF; i++) print $i }' "$work/latency.out" >"$work/hold.program"
missed=$(awk '$1 == "missed" { print $2 }' "$work/latency.out")

# stats FILE: "median min max" of the numbers in FILE.
stats() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}
cell() {
  [ -s "$work/$1" ] || {
    printf '%-22s' "-"
    return
  }
  read -r m lo hi < <(stats "$work/$1")
  printf '%-22s' "$(awk -v m="$m" -v l="$lo" -v h="$hi" -v f="$2" 'BEGIN { printf f " [" f "-" f "]", m, l, h }')"
}
# ratio KEY FLOOR: the program's median over FLOOR's.
ratio() {
  [ -s "$work/$1.$2" ] || {
    printf '%-7s' "-"
    return
  }
  read -r a _ < <(stats "$work/$1.program")
  read -r b _ < <(stats "$work/$1.$2")
  printf '%-7s' "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
}
row() {
  local label=$1 key=$2 format=$3 target=$4
  printf '%-40s' "$label"
  cell "$key.program" "$format"
  cell "$key.floor" "$format"
  ratio "$key" floor
  cell "$key.persistent" "$format"
  ratio "$key" persistent
  cell "load.$key" "%.1f"
  echo "$target"
}

screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, screen $screen, $starts starts and $runs runs each, median [min-max]"
printf '%-40s%-22s%-22s%-7s%-22s%-7s%-22s%s\n' "figure" "program" "floor" "ratio" \
  "floor, persistent" "ratio" "load (1 min)" "target"
row "start to window mapped (ms)" map "%.0f" "<= 0.60x floor"
row "start to first frame painted (ms)" paint "%.0f" "<= 0.50x floor"
row "start to first page's title (ms)" title "%.0f" "<= 1.05x floor"
row "PSS of all processes at 5 s (MiB)" pss "%.0f" "<= 1.05x floor"
row "idle CPU 5-15 s, 1 window (% of a core)" idle1 "%.2f" "<= 1.10x same-shape window"
row "idle CPU 5-15 s, 4 windows (% of a core)" idle4 "%.2f" "<= 1.10x same-shape windows"
row "CPU, 4 windows hidden (% of a core)" hidden "%.3f" "<= 0.20"
row "main-thread wake-ups, 4 hidden (per s)" wakeups "%.1f" "no timer wake-ups"
row "hot-key tap to 4 windows hidden (ms)" tap "%.1f" "<= 20 (two ticks)"
row "hot-key hold to 4 windows hidden (ms)" hold "%.1f" "<= 20 (two ticks)"
echo "floors: a bare QWebEngineView program (start, PSS), the same with a persistent profile;"
echo "  Qt windows of the same shape (idle CPU)"
echo "hot key: $(wc -l <"$work/tap.program") taps and $(wc -l <"$work/hold.program") holds, $missed taps missed"
