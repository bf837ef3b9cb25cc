#!/usr/bin/env bash
# Hot-key polling: the program's own CPU use (its main process only, not the
# engine's helper processes) while idling with one and with four browser
# windows, and the time from a hot-key press (Escape, hide all) until the
# last of four windows is hidden. Needs WEBVANE_BUILD and a DISPLAY with a
# notification area (bench/run provides both).
set -euo pipefail
: "${WEBVANE_BUILD:?run through bench/run}"
seconds=${BENCH_SECONDS:-10}
work="$(mktemp -d)"
cp "$WEBVANE_BUILD/webvane" "$work/"
"$work/webvane" >"$work/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$work"' EXIT

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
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
# CPU use of the program over $seconds seconds, in percent of one core.
measure_cpu() {
  local before after
  before=$(cpu_ticks)
  sleep "$seconds"
  after=$(cpu_ticks)
  awk -v d=$((after - before)) -v hz="$ticks_per_second" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * d / hz / s }'
}

main=$(xdotool search --sync --onlyvisible --pid "$pid" --name 'Webvane' | head -1)
wait_for_windows 1
sleep 2  # let the engine finish starting before measuring
echo "cpu, 1 window polling:  $(measure_cpu)% of one core over ${seconds}s"

for _ in 1 2 3; do
  count=$(visible_windows)
  xdotool windowactivate --sync "$main" key ctrl+n
  wait_for_windows $((count + 1))
done
sleep 2
echo "cpu, 4 windows polling: $(measure_cpu)% of one core over ${seconds}s"

xdotool windowactivate --sync "$main"
start=$(date +%s%N)
xdotool keydown Escape
until [ "$(visible_windows)" -eq 0 ]; do :; done
end=$(date +%s%N)
xdotool keyup Escape
echo "hot key to 4th window hidden: $(( (end - start) / 1000000 )) ms" \
  "(outside view, includes xdotool start-up and polling of the window list)"
