#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -- ostrel
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY is set: starting Ostrel under Xvfb."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/ostrel "$@"
fi
exec ./build/ostrel "$@"
