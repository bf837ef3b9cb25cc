#!/usr/bin/env bash
# A 1 GB download from a local server through the program (save box
# answered, downloads window showing it) against curl from the same server,
# run in turn in pairs so both see the same machine; and the program again
# with the downloads window hidden, for the user-interface thread's CPU
# share without it. The window's own cost is the CPU time its events take
# (its timers, layout and painting), counted in the program: its updates
# while the file comes in, as a share of a core, and its first showing
# apart. Run through
# bench/run, which builds in Release and sets a display.
set -euo pipefail
build="${WEBVANE_BUILD:?run this through bench/run}"
runs="${DOWNLOAD_BENCH_RUNS:-5}"
cmake --build "$build" --target bench_download bench_serve_file >/dev/null
command -v curl >/dev/null || { echo "download: curl is missing" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Real bytes, read from the page cache by both.
head -c $((1000 * 1000 * 1000)) /dev/urandom >"$work/big.bin"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"
coproc SERVE { exec "$build/bench/bench_serve_file" "$work/big.bin"; }
server=$SERVE_PID
read -r port <&"${SERVE[0]}"
address="http://127.0.0.1:$port/big.bin"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

: >"$work/program" >"$work/curl" >"$work/hidden" >"$work/ratio"
for ((i = 1; i <= runs; i++)); do
  rm -f "$work/out.bin"
  "$build/bench/bench_download" "$address" "$work/out.bin" 2>/dev/null >"$work/line"
  cmp -s "$work/out.bin" "$work/big.bin" || { echo "download: the program's file differs" >&2; exit 1; }
  program=$(awk '{ print $2 }' "$work/line")
  awk '{ print $6 }' "$work/line" >>"$work/program-cpu"
  awk '{ print $8 }' "$work/line" >>"$work/window-cpu"
  awk '{ print $10 }' "$work/line" >>"$work/window-show"
  echo "$program" >>"$work/program"
  rm -f "$work/out.bin"
  curl=$(curl -s -o "$work/out.bin" -w '%{time_total}' "$address")
  echo "$curl" >>"$work/curl"
  echo "$curl $program" | awk '{ print $1 / $2 }' >>"$work/ratio"
  rm -f "$work/out.bin"
  "$build/bench/bench_download" "$address" "$work/out.bin" --hidden 2>/dev/null >"$work/line"
  awk '{ print $6 }' "$work/line" >>"$work/hidden-cpu"
done
rm -f "$work/out.bin"

range() { sort -g "$1" | awk 'NR == 1 { min = $1 } { max = $1 } END { printf "[%s-%s]", min, max }'; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $runs pairs"
printf '%-44s %s %s\n' "program, 1 GB (s)" "$(median <"$work/program")" "$(range "$work/program")"
printf '%-44s %s %s\n' "curl, 1 GB (s)" "$(median <"$work/curl")" "$(range "$work/curl")"
printf '%-44s %s %s\n' "throughput ratio program/curl (pairwise)" "$(median <"$work/ratio")" "$(range "$work/ratio")"
printf '%-44s %s %s\n' "UI thread, window shown (% of a core)" "$(median <"$work/program-cpu")" "$(range "$work/program-cpu")"
printf '%-44s %s %s\n' "UI thread, window hidden (% of a core)" "$(median <"$work/hidden-cpu")" "$(range "$work/hidden-cpu")"
printf '%-44s %s %s\n' "downloads window's updates (% of a core)" "$(median <"$work/window-cpu")" "$(range "$work/window-cpu")"
printf '%-44s %s %s\n' "downloads window's first showing (ms CPU)" "$(median <"$work/window-show")" "$(range "$work/window-show")"
