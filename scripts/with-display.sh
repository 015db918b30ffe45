#!/usr/bin/env bash
# with-display.sh COMMAND [ARGS...]: runs COMMAND on the session's display, or, when there is
# none, on a private virtual X server (Xvfb) that lives exactly as long as the command.
#
# Xvfb runs in a session of its own, so Ctrl-C in the terminal reaches only the command, which
# then ends through its own teardown while its display still exists. Xvfb is stopped once the
# command has ended, however it ended. The exit status is the command's.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$@"
fi

[ -n "${OSTREL_DISPLAY_QUIET:-}" ] || echo "No DISPLAY is set: starting Ostrel under Xvfb."
work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-display.XXXXXX") || exit 1
xvfb_pid=
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
  rm -rf "$work"
}
trap stop_xvfb EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Only holders of this cookie may connect. The server reads every cookie in its file whatever
# display the entry names, so the entry can be written before the display number is known.
cookie=$(mcookie)
export XAUTHORITY="$work/Xauthority"
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add ":0" . "$cookie"

# Xvfb writes its display number to the pipe once it accepts connections (and, but for -noreset,
# again after the last client leaves, to a pipe nobody reads any more). A busy machine may take a
# while to start it.
mkfifo "$work/ready"
setsid Xvfb -displayfd 3 -noreset -auth "$XAUTHORITY" -nolisten tcp -screen 0 1280x1024x24 \
  3>"$work/ready" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
number=
read -r -t 60 number <"$work/ready"
if [ -z "$number" ]; then
  echo "with-display.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number"

# The command stays in the foreground, in the terminal's process group, so that Ctrl-C reaches
# it (a background command would start with SIGINT ignored). Meanwhile this shell only notes
# the interrupt; the command decides how to end.
trap ':' INT TERM HUP
"$@"
status=$?
exit "$status"
