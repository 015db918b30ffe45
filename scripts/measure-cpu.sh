#!/usr/bin/env bash
# measure-cpu.sh [SECONDS] [PROGRAM [ARGS...]]: starts the program (default build/ostrel), lets it
# settle for seven seconds (the splash animates for the first five), then prints the processor
# time it used per wall-clock second while idle over SECONDS (default 10): 1.00 means one core
# kept busy, and a resting program stays near 0. The program is then closed the
# way the desktop would close it (SIGTERM). Without a display it runs on a private Xvfb.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=10
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[ $# -gt 0 ] || set -- ./build/ostrel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec scripts/with-display.sh "$0" "$seconds" "$@"
fi

"$@" >/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT

# utime + stime of every thread of the process, in clock ticks (fields 14 and 15 of stat; the
# name field may hold spaces, so count from its closing parenthesis).
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

sleep 7
before=$(cpu_ticks) || { echo "measure-cpu.sh: the program ended during start-up" >&2; exit 1; }
start=$(date +%s.%N)
sleep "$seconds"
after=$(cpu_ticks) || { echo "measure-cpu.sh: the program ended while measured" >&2; exit 1; }
end=$(date +%s.%N)
ticks=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$ticks" -v a="$start" -v b="$end" -v name="$(basename "$1")" \
  'BEGIN { printf "%s: %.3f CPU seconds per wall second (idle, over %.1f s)\n", name, t / hz / (b - a), b - a }'

kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
trap - EXIT
[ "$status" -eq 0 ] || echo "measure-cpu.sh: the program ended with status $status" >&2
exit 0
