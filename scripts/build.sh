#!/usr/bin/env bash
# build.sh FOLDER [cmake options...] -- [targets...]: configures (once) and builds one build folder.
set -euo pipefail
# The test programs share a precompiled header, which ccache caches only when told to.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
dir=$1; shift
opts=(); targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
[ $# -gt 0 ] && shift
targets=("$@")
# True when the folder's cache lacks one of the -DNAME=VALUE options asked for: an option added
# since the folder was configured (the test run's OSTREL_WERROR), or a changed value. The
# toolchain file counts only when a folder is first configured.
stale() {
  local opt name value
  for opt in ${opts[@]+"${opts[@]}"}; do
    case $opt in -D*=*) ;; *) continue ;; esac
    name=${opt#-D}; value=${name#*=}; name=${name%%=*}; name=${name%%:*}
    [ "$name" = CMAKE_TOOLCHAIN_FILE ] && continue
    awk -v n="$name:" -v v="$value" \
      'index($0, n) == 1 { sub(/^[^=]*=/, ""); if ($0 == v) found = 1 } END { exit !found }' \
      "$dir/CMakeCache.txt" || return 0
  done
  return 1
}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${opts[@]}" >/dev/null
elif stale; then
  cmake -S . -B "$dir" "${opts[@]}" >/dev/null
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" --target "${targets[@]}"
else
  cmake --build "$dir"
fi
