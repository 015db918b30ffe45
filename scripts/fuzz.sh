#!/usr/bin/env bash
# fuzz.sh FOLDER BUDGET: replays each target's committed corpus, then fuzzes the targets, as many
# at once as there are processors, sharing BUDGET seconds of wall time between them (at least
# 5 seconds each), so a new target does not lengthen the run.
# New inputs go to a scratch folder, never into the committed corpus.
set -uo pipefail
dir=$1; budget=$2
status=0
shopt -s nullglob
targets=("$dir"/fuzz/bin/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "no fuzz targets"; exit 0; fi
parallel=$(nproc)
rounds=$(( (${#targets[@]} + parallel - 1) / parallel ))
seconds=$(( budget / rounds ))
[ "$seconds" -ge 5 ] || seconds=5
echo "fuzzing ${#targets[@]} targets for $seconds s each, $parallel at a time"
run_one() {
  local bin=$1 name corpus scratch
  name=$(basename "$bin"); name=${name#fuzz_}
  corpus=fuzz/corpus/$name
  scratch=$(mktemp -d)
  mkdir -p "$corpus"
  if "$bin" -runs=0 "$corpus" >"$scratch/replay.log" 2>&1 &&
     "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 \
        -artifact_prefix="$scratch/" "$scratch" "$corpus" >"$scratch/fuzz.log" 2>&1; then
    echo "fuzz $name: ok"
    rm -rf "$scratch"
  else
    echo "fuzz $name: FAILED (logs and crashing input in $scratch)"
    tail -n 40 "$scratch"/*.log
    return 1
  fi
}
export -f run_one
export seconds
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} || status=1
exit $status
