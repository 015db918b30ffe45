#!/usr/bin/env bash
# measure-cpu.sh [--pictures] [SECONDS] [PROGRAM [ARGS...]]: prints the processor time the
# resting program uses per wall-clock second over SECONDS (default 10): 1.00 means one core kept
# busy, and a resting program stays near 0. Without a display it runs on a private Xvfb.
#
# Plain: starts the program (default build/ostrel) and measures once the start-up splash is gone
# and the program has been quiet for two seconds.
# --pictures: works the program as a user would, twice. First it drops three 1600 x 1600 pictures
# onto the window, waits until the loading is over and measures ("pictures"); then it saves the
# project with Ctrl+S (a stand-in chooser answers the file name), ends the program, starts it
# again with the project as its argument, resizes the window several times, waits and measures
# again ("reopened and resized"). This needs build/tools/xdnd-drop and xdotool.
#
# Each program is closed the way the desktop would close it (SIGTERM).
set -uo pipefail
cd "$(dirname "$0")/.."

pictures=0
if [ "${1:-}" = "--pictures" ]; then
  pictures=1
  shift
fi
seconds=10
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[ $# -gt 0 ] || set -- ./build/ostrel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  options=("$seconds")
  [ "$pictures" -eq 1 ] && options=(--pictures "$seconds")
  exec scripts/with-display.sh "$0" "${options[@]}" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-measure.XXXXXX") || exit 1
pid=
stop_program() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  # A program that does not end within ten seconds is stuck; the measurement is over anyway.
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  local status=$?
  [ "$status" -eq 0 ] || echo "measure-cpu.sh: the program ended with status $status" >&2
  pid=
}
trap 'stop_program; rm -rf "$work"' EXIT

fail() {
  echo "measure-cpu.sh: $*" >&2
  exit 1
}

# utime + stime of every thread of the process, in clock ticks (fields 14 and 15 of stat; the
# name field may hold spaces, so count from its closing parenthesis).
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

# Processor seconds per wall second over $1 seconds.
rate_over() {
  local before after start end
  before=$(cpu_ticks) || return 1
  start=$(date +%s.%N)
  sleep "$1"
  after=$(cpu_ticks) || return 1
  end=$(date +%s.%N)
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v a="$start" -v b="$end" \
    'BEGIN { printf "%.3f", t / hz / (b - a) }'
}

# Waits until the program has been quiet (under a tenth of a core) for two seconds, at most
# $1 seconds: loading and building the models of large pictures takes a while in software.
settle() {
  local deadline=$((SECONDS + $1)) rate
  while [ "$SECONDS" -lt "$deadline" ]; do
    rate=$(rate_over 2) || fail "the program ended while it settled"
    awk -v r="$rate" 'BEGIN { exit !(r < 0.1) }' && return 0
  done
  echo "measure-cpu.sh: the program was still busy after $1 s; measuring anyway" >&2
}

# measure LABEL: the resting rate over the measured seconds.
measure() {
  local rate
  rate=$(rate_over "$seconds") || fail "the program ended while measured"
  printf '%s: %s CPU seconds per wall second (%s, idle, over %s s)\n' "$(basename "$program")" "$rate" "$1" "$seconds"
}

program=$1
start_program() {
  "$@" >"$work/program.log" 2>&1 &
  pid=$!
}

if [ "$pictures" -eq 0 ]; then
  start_program "$@"
  # The splash animates for its first five seconds; a loaded machine starts the program slowly.
  sleep 7
  kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
  settle 60
  measure "empty"
  exit 0
fi

drop=./build/tools/xdnd-drop
[ -x "$drop" ] || fail "$drop is missing (build the xdnd-drop target)"
command -v xdotool >/dev/null || fail "xdotool is missing"

# Three pictures of a user's size, each different, with detail everywhere.
python3 - "$work" <<'EOF' || fail "the pictures could not be written"
import struct, sys, zlib
size = 1600
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for n in range(3):
    base = bytes((x * (n + 3) + (x >> 3) * 17 * (n + 1)) & 255 for x in range(size * 3 * 2))
    rows = b"".join(b"\0" + base[(y * 3 * (n + 1)) % (size * 3):][:size * 3] for y in range(size))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
    open(f"{sys.argv[1]}/picture{n + 1}.png", "wb").write(png)
EOF

# The desktop's save chooser, answered at once with the project's file name.
project="$work/measured.ostprj"
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "%s"\n' "$project" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"

find_window() {
  local window
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name 'Varnix Ostrel' 2>/dev/null | head -n 1)
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}

start_program "$program"
window=$(find_window) || fail "the program's window did not show"
sleep 7 # the splash
"$drop" "$window" "$work/picture1.png" "$work/picture2.png" "$work/picture3.png" || fail "the drop failed"
settle 300
measure "three 1600 x 1600 pictures"

# The program takes the keyboard once the pointer is over its window.
xdotool windowfocus --sync "$window" mousemove --window "$window" 900 600 sleep 0.5 \
  mousemove_relative 5 5 sleep 0.5 key ctrl+s
for _ in $(seq 600); do
  [ -f "$project" ] && break
  sleep 0.1
done
[ -f "$project" ] || fail "the project was not saved"
sleep 1
stop_program

start_program "$program" "$project"
window=$(find_window) || fail "the reopened program's window did not show"
sleep 2
for size in "1000 700" "1200 900" "900 600" "1100 800"; do
  xdotool windowsize "$window" $size
  sleep 1
done
settle 300
measure "reopened and resized"
exit 0
