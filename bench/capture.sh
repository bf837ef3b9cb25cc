#!/usr/bin/env bash
# A full-screen capture saved as a bitmap file at 1920x1080: the program's
# capture engine against the floor of this machine (one XShmGetImage and one
# write of the same pixels) and against a one-shot screenshot tool (scrot).
# Runs on its own 1920x1080 virtual screen. Prints the median wall time of
# RUNS runs of each command, per shot.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../scripts/display.sh"
build="${WEBVANE_BUILD:-$here/../build}"
shots="${SHOTS:-20}"
runs="${RUNS:-5}"
out="$(mktemp -d)"

trap 'stop_display; rm -rf "$out"' EXIT
start_xvfb 1920x1080x24

# median_ms COMMAND...: the median wall time of `runs` runs, in milliseconds.
median_ms() {
  local times=() i start end
  "$@" >/dev/null 2>&1  # warm-up
  for i in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p" | awk '{printf "%.2f", $1 / 1000}'
}

scrot_loop() {
  local i
  for i in $(seq 1 "$shots"); do scrot -o "$out/scrot.bmp"; done
}

engine=$(median_ms "$build/bench/capture_bench" "$shots" "$out/engine.bmp")
floor=$(median_ms "$build/bench/capture_floor" "$shots" "$out/floor.bmp")
tool=$(median_ms scrot_loop)
engine_one=$(median_ms "$build/bench/capture_bench" 1 "$out/engine.bmp")
floor_one=$(median_ms "$build/bench/capture_floor" 1 "$out/floor.bmp")
tool_one=$(median_ms scrot -o "$out/scrot.bmp")

echo "screen 1920x1080, $shots shots a process, median of $runs runs"
awk -v e="$engine" -v f="$floor" -v t="$tool" -v s="$shots" 'BEGIN {
  printf "per shot (in one process): engine %.1f ms, floor %.1f ms, scrot %.1f ms\n", e / s, f / s, t / s
  printf "engine/floor %.2f, engine/scrot %.2f\n", e / f, e / t
}'
echo "one shot as a whole process: engine ${engine_one} ms, floor ${floor_one} ms, scrot ${tool_one} ms"
# What one more shot costs a running process: the start-up of each program
# (the toolkit's, for the engine) taken out.
awk -v e="$engine" -v f="$floor" -v t="$tool" -v e1="$engine_one" -v f1="$floor_one" -v t1="$tool_one" -v s="$shots" 'BEGIN {
  me = (e - e1) / (s - 1); mf = (f - f1) / (s - 1); mt = (t - t1) / (s - 1)
  printf "each further shot: engine %.1f ms, floor %.1f ms, scrot %.1f ms; engine/floor %.2f, engine/scrot %.2f\n", me, mf, mt, me / mf, me / mt
}'
ls -l "$out"/*.bmp | awk '{print $5, $NF}' | sed "s|$out/||"
