#!/usr/bin/env bash
# Hot-key polling. CPU use of the program while idling with one and with four
# browser windows, counted for its main process (not the engine's helper
# processes) and for its GUI thread alone, where the 10 ms ticks run. The
# same program with HotKeyStatus 0 (each timer stops at its first tick)
# gives the idle cost without polling, so the difference is polling's own.
# Then the latency from a hot-key press to the last of four windows hidden,
# timed inside the program by bench_tray_latency. Needs WEBVANE_BUILD and a
# DISPLAY with a notification area (bench/run provides both).
set -euo pipefail
: "${WEBVANE_BUILD:?run through bench/run}"
seconds=${BENCH_SECONDS:-10}
cmake --build "$WEBVANE_BUILD" --target webvane bench_tray_latency >/dev/null
work="$(mktemp -d)"
pid=
stop_program() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
trap 'stop_program; rm -rf "$work"' EXIT

# A program directory: the executable, settings with the given hot-key
# status and a history file, so that closing asks nothing.
program_dir() {
  local dir="$work/$1" executable=$2 status=$3
  mkdir -p "$dir"
  cp "$executable" "$dir/"
  printf '[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\nHistoryFile = history.txt\r\nUpdateHistory = False\r\nHotKey = 27\r\nHotKeyStatus = %s\r\nNewWindow = 1\r\n' \
    "$status" >"$dir/webvane2.ini"
  printf '[Webvane History]\r\n' >"$dir/history.txt"
  echo "$dir"
}

ticks_per_second=$(getconf CLK_TCK)
# CPU time so far (clock ticks) of the process, of its GUI thread (the
# thread whose id is the process id), and the GUI thread's wake-ups.
sample() {
  awk '{ printf "%d ", $14 + $15 }' "/proc/$pid/stat"
  awk '{ printf "%d ", $14 + $15 }' "/proc/$pid/task/$pid/stat"
  awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/task/$pid/status"
}
# Browser windows shown on screen (the tray icon's small window is left out).
visible_windows() {
  local id n=0
  for id in $(xdotool search --onlyvisible --pid "$pid" --name 'Webvane' 2>/dev/null); do
    [ "$(xwininfo -id "$id" | awk '/Width:/ { print $2 }')" -gt 100 ] && n=$((n + 1))
  done
  echo "$n"
}
wait_for_windows() {
  until [ "$(visible_windows)" -ge "$1" ]; do sleep 0.05; done
}
# Prints "process% thread% wakeups/s" over $seconds seconds.
measure() {
  local p0 t0 w0 p1 t1 w1
  read -r p0 t0 w0 < <(sample)
  sleep "$seconds"
  read -r p1 t1 w1 < <(sample)
  awk -v p=$((p1 - p0)) -v t=$((t1 - t0)) -v w=$((w1 - w0)) -v hz="$ticks_per_second" \
    -v s="$seconds" 'BEGIN { printf "%.2f %.2f %.0f", 100 * p / hz / s, 100 * t / hz / s, w / s }'
}
report() {
  local label=$1 process thread wakeups
  read -r process thread wakeups <<<"$2"
  printf '%-28s process %5.2f%%  GUI thread %5.2f%%  GUI wake-ups %4d/s\n' \
    "$label" "$process" "$thread" "$wakeups"
}

# Idles the program with the given hot-key status, first with its main
# window, then with three more; sets one_window and four_windows.
idle_run() {
  local status=$1 dir main
  dir=$(program_dir "status$status" "$WEBVANE_BUILD/webvane" "$status")
  "$dir/webvane" >"$dir/log" 2>&1 &
  pid=$!
  main=$(xdotool search --sync --onlyvisible --pid "$pid" --name 'Webvane' | head -1)
  wait_for_windows 1
  sleep 2 # let the engine finish starting before measuring
  one_window=$(measure)
  for _ in 1 2 3; do
    count=$(visible_windows)
    xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+n
    wait_for_windows $((count + 1))
  done
  sleep 2
  four_windows=$(measure)
  stop_program
}

echo "CPU over ${seconds}s, in percent of one core (clock tick $((1000 / ticks_per_second)) ms):"
idle_run 2
polling_one=$one_window polling_four=$four_windows
report "HotKeyStatus 2, 1 window" "$polling_one"
report "HotKeyStatus 2, 4 windows" "$polling_four"
idle_run 0
report "HotKeyStatus 0, 1 window" "$one_window"
report "HotKeyStatus 0, 4 windows" "$four_windows"
read -r p2 t2 _ <<<"$polling_four"
read -r p0 t0 _ <<<"$four_windows"
awk -v p="$p2" -v q="$p0" -v t="$t2" -v u="$t0" 'BEGIN {
  printf "polling, 4 windows (status 2 - status 0): process %.2f%%, GUI thread %.2f%% (target < 1%%)\n",
    p - q, t - u }'

dir=$(program_dir latency "$WEBVANE_BUILD/bench/bench_tray_latency" 2)
"$dir/bench_tray_latency" "${TRAY_LATENCY_ROUNDS:-20}" 2>"$dir/log" || {
  cat "$dir/log" >&2
  exit 1
}
echo "(target: the 4th window hidden within 2 ticks, 20 ms)"
