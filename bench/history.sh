#!/usr/bin/env bash
# Startup with an empty history and with a full one (32,767 realistic
# addresses), and saving that full list against writing its bytes in one
# call. Run through bench/run, which builds in Release and sets a display.
set -euo pipefail
build="${WEBVANE_BUILD:?run this through bench/run}"
runs="${HISTORY_BENCH_RUNS:-11}"
cmake --build "$build" --target bench_history_startup bench_history_save >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program directory as the program keeps it: the executable, the settings
# naming the history, and the history file with the given number of entries.
make_program_dir() {
  local dir="$work/$1" entries=$2
  mkdir -p "$dir"
  cp "$build/bench/bench_history_startup" "$dir/"
  printf '[Webvane2 Settings]\r\n \r\nToolbar = True\r\nAddressBar = True\r\nHistoryFile = history.txt\r\nUpdateHistory = True\r\nHotKey = 27\r\nHotKeyStatus = 2\r\nNewWindow = 1\r\n' >"$dir/webvane2.ini"
  awk -v n="$entries" 'BEGIN {
    split("www.example.org news.example.com docs.example.net shop.example.co.uk forum.example.de mail.example.com blog.example.io wiki.example.org", hosts, " ")
    split("articles product questions 2023/11/post search users/profile category/books watch", paths, " ")
    printf "[Webvane History]\r\n"
    for (i = 0; i < n; i++) {
      a = "https://" hosts[i % 8 + 1] "/" paths[int(i / 8) % 8 + 1] "/" (i * 7919 % 1000003)
      if (i % 3 == 0) a = a "?id=" i "&ref=home"
      if (i % 5 == 0) a = a "#section-" (i % 17)
      printf "%s\r\n", a
    }
  }' >"$dir/history.txt"
}

make_program_dir empty 0
make_program_dir full 32767
echo "history file: $(wc -c <"$work/full/history.txt") bytes, $(($(wc -l <"$work/full/history.txt") - 1)) entries"

# Each run a fresh process; the two kinds alternate so drift hits both.
for _ in $(seq "$runs"); do
  for kind in empty full; do
    start=$(date +%s%N)
    "$work/$kind/bench_history_startup" 2>/dev/null >>"$work/$kind.out"
    echo "process_ms $((($(date +%s%N) - start) / 1000000))" >>"$work/$kind.process"
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }' "$2"; }
report() {
  local label=$1 key=$2 file=$3
  local e f
  e=$(field "$key" "$work/empty.$file" | median)
  f=$(field "$key" "$work/full.$file" | median)
  awk -v l="$label" -v e="$e" -v f="$f" 'BEGIN { printf "%-28s empty %8.1f ms  full %8.1f ms  full/empty %.3f\n", l, e, f, f / e }'
}
echo "startup, median of $runs runs each:"
report "Main returned" main_ms out
report "main window exposed" shown_ms out
report "whole process" process_ms process
echo "entries loaded: empty $(field entries "$work/empty.out" | head -1), full $(field entries "$work/full.out" | head -1)"

echo "saving the full list:"
"$build/bench/bench_history_save" 2>/dev/null
