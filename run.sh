#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# OSTREL_ARCH=i686 builds and starts the 32-bit x86 program (under qemu-i386 where needed).
build=build; toolchain=(); runner=()
case "${OSTREL_ARCH:-x86_64}" in
  x86_64) ;;
  i686) build=build-i686; toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake); runner=(scripts/run-i686.sh) ;;
  *) echo "run.sh: OSTREL_ARCH must be x86_64 or i686" >&2; exit 2 ;;
esac
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${toolchain[@]}" -- ostrel
exec scripts/with-display.sh "${runner[@]}" "./$build/ostrel" "$@"
