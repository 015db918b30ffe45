#!/usr/bin/env bash
# measure-photo.sh PICTURE [SECONDS] [PROGRAM]: drops one picture onto a freshly started program
# (default build/ostrel) as a user would and watches it load: a screenshot of the view every
# second for at most SECONDS (default 120), until the view has stayed the same for three shots
# and the program is quiet. Prints the program's peak resident memory (VmHWM, which under
# a software GL holds the GL buffers and textures too), the seconds from the drop until the last
# change of the view, and where the shots are kept (OSTREL_PHOTO_SHOTS, default a temporary
# folder that is removed). With OSTREL_PHOTO_SMAPS set, the program's memory map at rest
# (/proc/PID/smaps) is copied there, to see what the resident memory holds. With
# OSTREL_PHOTO_TURNS=N it then turns the camera N times (Ctrl held, one absolute move each) and
# prints the seconds from each turn to the changed view, and the changes of the view per second
# while the camera keeps turning (build/tools/view-latency). With OSTREL_PHOTO_SAVE=SECONDS it
# presses Ctrl+S that many seconds after the drop (a stand-in chooser answers with a file in a
# temporary folder) and prints the seconds from the key to the written project; with
# OSTREL_PHOTO_SAVE=SECONDS:UNTIL it presses Ctrl+S again a second after each write, until UNTIL
# seconds after the drop, a line for each. With OSTREL_PHOTO_EXPORT=SECONDS it starts a model
# export (File > Export, the Model tab, Start exporting) that many seconds after the drop, or
# with OSTREL_PHOTO_EXPORT=rest once the view has rested, and prints the seconds from Start to
# its first written file (a temporary) and to the model in place. With OSTREL_PHOTO_REDUCER=1 the
# Model page's "Enable reducer" is ticked first, and an export at rest prints its peak resident
# memory above the resident memory before it. An export that writes no model within 120 s (a model
# refused) prints the program's last log line and leaves a shot of the window; the files an export
# writes are kept beside the shots when OSTREL_PHOTO_SHOTS is set. With OSTREL_PHOTO_STROKE=1 the
# rested view gets depth first: the layer is chosen in the timeline and the Pen pushes five nodes
# of its lattice (an export at rest then opens its page afterwards, not before the drop). Without
# a display it runs on a private Xvfb. Needs build/tools/xdnd-drop, xdotool and ImageMagick's import and compare.
set -uo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 1 ] || { echo "usage: $0 PICTURE [SECONDS] [PROGRAM]" >&2; exit 2; }
picture=$(realpath "$1")
seconds=${2:-120}
program=${3:-./build/ostrel}

if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-display.sh "$0" "$picture" "$seconds" "$program"
fi

fail() {
  echo "measure-photo.sh: $*" >&2
  exit 1
}
drop=./build/tools/xdnd-drop
[ -x "$drop" ] || fail "$drop is missing (build the xdnd-drop target)"
[ -f "$picture" ] || fail "$picture is not a file"

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-photo.XXXXXX") || exit 1
shots=${OSTREL_PHOTO_SHOTS:-$work/shots}
mkdir -p "$shots"
pid=
stop_program() {
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && echo "measure-photo.sh: the program did not end within 30 s of SIGTERM" >&2
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
trap 'stop_program; rm -rf "$work"' EXIT

status_kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status" 2>/dev/null; }
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

save_at=${OSTREL_PHOTO_SAVE:-}
save_until=
case $save_at in *:*) save_until=${save_at#*:}; save_at=${save_at%%:*} ;; esac
export_at=${OSTREL_PHOTO_EXPORT:-}
reducer=${OSTREL_PHOTO_REDUCER:-}
stroke=${OSTREL_PHOTO_STROKE:-}
case $export_at in ''|rest) ;; *) [ -n "$stroke" ] && { echo "$0: OSTREL_PHOTO_STROKE goes with an export at rest only" >&2; exit 2; } ;; esac
saved=$work/saved.ostprj
model=$work/out/model.obj
mkdir -p "$work/bin" "$work/out"
# The choosers (the first save's, the export's) are answered at once by a stand-in: with the
# path written last to $work/answer.
printf '#!/bin/sh\ncat "%s"\n' "$work/answer" >"$work/bin/zenity"
chmod +x "$work/bin/zenity"
echo "$saved" >"$work/answer"
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
sleep_until() { sleep "$(awk -v a="$start" -v b="$(date +%s.%N)" -v s="$1" 'BEGIN { d = s - (b - a); print (d > 0 ? d : 0) }')"; }
# Each save replaces the file: a new inode tells that it was written.
inode() { stat -c %i "$saved" 2>/dev/null; }
# The export window's Model page, scrolled down to Start exporting.
open_export_page() {
  echo "$model" >"$work/answer"
  xdotool mousemove --window "$window" 20 8 click 1 sleep 1 mousemove --window "$window" 24 80 click 1 sleep 2 \
    mousemove --window "$window" 478 229 click 1 sleep 2 mousemove --window "$window" 512 444
  for _ in $(seq 10); do xdotool click 5; done
  sleep 2
  # "Enable reducer", as the page shows it scrolled down.
  [ -n "$reducer" ] && xdotool mousemove --window "$window" 390 449 click 1 sleep 1
}
# The peak before an export's own (which clear_refs starts afresh), for the whole run's peak.
peak_before_export=0
start_export() {
  local resident
  resident=$(status_kib VmRSS)
  peak_before_export=$(status_kib VmHWM)
  # A new peak from here: the kernel sets the peak back to the resident size.
  echo 5 >"/proc/$pid/clear_refs"
  asked=$(date +%s.%N)
  xdotool mousemove --window "$window" 437 548 click 1 mousemove --window "$window" 60 470
  first=
  for _ in $(seq 6000); do
    [ -z "$first" ] && ls -A "$work/out" | grep -q . && first=$(since "$asked")
    [ -f "$model" ] && break
    grep -q "the model is not exported" "$work/program.log" && break
    sleep 0.02
  done
  if [ ! -f "$model" ]; then
    sleep 1 # the failure line shows with the next frame
    import -window "$window" "$shots/export-refused.png" 2>/dev/null
    printf 'model export started %s: no model written; the program last said: %s\n' "$1" \
      "$(grep -v '^$' "$work/program.log" | tail -n 1)"
    return 1
  fi
  printf 'model export started %s: first file written %s s after Start, the model in place %s s after\n' \
    "$1" "${first:-?}" "$(since "$asked")"
  printf 'resident before the export %s MiB, peak during it %s MiB above that\n' "$((resident / 1024))" \
    "$(( ($(status_kib VmHWM) - resident) / 1024 ))"
  # Kept with the shots, to compare exports.
  [ -n "${OSTREL_PHOTO_SHOTS:-}" ] && cp -r "$work/out" "$shots/"
  return 0
}
PATH=$work/bin:$PATH "$program" >"$work/program.log" 2>&1 &
pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name 'Varnix Ostrel' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the program's window did not show"
sleep 7 # the splash
# The first start's tutorial and project settings cover the view: closed, and the pointer parked
# in the toolbox (points in the window as the whole-program tests find them).
xdotool mousemove --window "$window" 60 470 click 1 sleep 0.5 \
  mousemove --window "$window" 778 145 click 1 sleep 0.5 \
  mousemove --window "$window" 400 48 click 1 sleep 0.5 mousemove --window "$window" 60 470
sleep 2
# An export asked for during the build has its page open before the drop (the export window
# leaves the drop's place free), so that Start is pressed on time.
[ -n "$export_at" ] && [ -z "$stroke" ] && open_export_page
start=$(date +%s.%N)
"$drop" "$window" "$picture" || fail "the drop failed"
last_change=0
if [ -n "$save_at" ]; then
  sleep_until "$save_at"
  while :; do
    before=$(inode)
    asked=$(date +%s.%N)
    xdotool key ctrl+s
    for _ in $(seq 2400); do
      [ "$(inode)" != "$before" ] && break
      sleep 0.02
    done
    [ "$(inode)" != "$before" ] || fail "the project was not written within 48 s of Ctrl+S"
    printf 'Ctrl+S %.1f s after the drop: project written %s s later\n' "$(awk -v a="$start" -v b="$asked" 'BEGIN { print b - a }')" "$(since "$asked")"
    [ -n "$save_until" ] || break
    sleep 1
    [ "$(since "$start" | cut -d. -f1)" -lt "$save_until" ] || break
  done
fi
if [ -n "$export_at" ] && [ "$export_at" != rest ]; then
  sleep_until "$export_at"
  start_export "$(printf '%.1f s after the drop' "$(since "$start")")"
fi
previous=
same=0
for n in $(seq "$seconds"); do
  sleep 1
  kill -0 "$pid" 2>/dev/null || fail "the program ended while loading: $(tail -n 3 "$work/program.log")"
  shot=$(printf '%s/%03d.png' "$shots" "$n")
  # The 3D view only: the hint line above it blinks.
  import -window "$window" -crop 480x491+170+44 +repage "$shot" 2>/dev/null || continue
  if [ -n "$previous" ] && [ "$(compare -metric AE "$previous" "$shot" null: 2>&1 | cut -d' ' -f1)" = "0" ]; then
    same=$((same + 1))
  else
    same=0
    last_change=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  fi
  previous=$shot
  before=$(cpu_ticks)
  sleep 0.5
  after=$(cpu_ticks)
  # Quiet: the screen unchanged for three shots and under a tenth of a core meanwhile.
  if [ "$same" -ge 3 ] && [ $((after - before)) -le $(( $(getconf CLK_TCK) / 20 )) ]; then
    break
  fi
done
[ -n "${OSTREL_PHOTO_SMAPS:-}" ] && cp "/proc/$pid/smaps" "$OSTREL_PHOTO_SMAPS"
if [ -n "$stroke" ]; then
  xdotool mousemove --window "$window" 60 620 click 1 sleep 1
  for node in "425 307" "340 224" "510 392" "425 224" "340 307"; do
    set -- $node
    xdotool mousemove --window "$window" "$1" "$2" click 1 sleep 0.5
  done
  xdotool mousemove --window "$window" 60 470
  # The relief rebuilt: under a twentieth of a core for a second.
  for _ in $(seq 120); do
    before=$(cpu_ticks)
    sleep 1
    after=$(cpu_ticks)
    [ $((after - before)) -le $(( $(getconf CLK_TCK) / 20 )) ] && break
  done
  [ -n "$export_at" ] && open_export_page
fi
[ "$export_at" = rest ] && start_export "at rest"
# Camera turns on the rested view, as a user looks around the relief.
if [ "${OSTREL_PHOTO_TURNS:-0}" -gt 0 ]; then
  latency=./build/tools/view-latency
  [ -x "$latency" ] || fail "$latency is missing (build the view-latency target)"
  "$latency" turn "$window" 170 44 480 491 "$OSTREL_PHOTO_TURNS"
fi
peak=$(status_kib VmHWM)
[ "$peak_before_export" -gt "$peak" ] && peak=$peak_before_export
printf 'picture %s: peak resident %s MiB, resident now %s MiB, last change of the view %s s after the drop\n' \
  "$(basename "$picture")" "$((peak / 1024))" "$(( $(status_kib VmRSS) / 1024 ))" "$last_change"
[ -n "${OSTREL_PHOTO_SHOTS:-}" ] && echo "shots in $shots"
grep -v '^$' "$work/program.log" | tail -n 5
exit 0
