#!/usr/bin/env bash
# Sets everything up, builds and runs every test: the plain build, the 32-bit x86 build (its
# plain tests of base, imaging, platform, projects and export and one GL smoke test), the
# ThreadSanitizer and AddressSanitizer builds of the tests that ask for them, and the fuzz targets for a short run.
# The benchmarks are built but not run.
set -uo pipefail
cd "$(dirname "$0")"
root=$PWD
scripts/setup.sh || exit 1

jobs=$(nproc)
export LIBGL_ALWAYS_SOFTWARE=1
# Compilations are shared between build folders and clones when ccache is installed.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
export GTEST_COLOR=no
failed=()

# Each pass gets a private X server, even on a desktop. The server picks a free display number
# itself and says which (xvfb-run -a guesses one from lock files, and two runs that start together
# can end up on one server, whose end then takes the other run's display away).
under_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY OSTREL_DISPLAY_QUIET=1 "$root/scripts/with-display.sh" "$@"
}

run_ctest() {  # folder [no-tests action] [more ctest options]
  local folder=$1 none=${2:-error}
  shift $(($# < 2 ? $# : 2))
  (cd "$folder" && under_display ctest --output-on-failure --no-tests="$none" -j "$jobs" -LE slow "$@")
}

# Each pass prints its time, so the cost of every pass stays visible.
started=$SECONDS
step() {
  [ -n "${pass:-}" ] && echo "=== $pass: $((SECONDS - started)) s"
  started=$SECONDS; pass=$*
  echo; echo "=== $*"
}
# The checking builds need line tables for their reports, not full debug information, and
# compile far faster at -O1.
checking=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
          "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
# The plain builds (64-bit and 32-bit x86) of the test run treat warnings as errors, so a new
# warning fails the run; a user's own build leaves the option off. The sanitizer builds report
# warnings without stopping: clang-14 warns where GCC does not.
werror=-DOSTREL_WERROR=ON

step "plain build"
if scripts/build.sh build "$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"; then
  run_ctest build || failed+=("tests")
else
  failed+=("build")
fi

# The 32-bit x86 build runs natively where the kernel allows, else under qemu-i386, which is
# slow: only the labels below run here, the code that sizes blocks from files and the platform
# seam; their tests take about nine minutes on 2 cores under emulation (OSTREL_I686_LABELS=. runs
# the whole suite). The views drawn at each level of a mesh's detail, compared picture by picture,
# are left to the plain pass unless OSTREL_I686_LABELS names the labels: they size nothing, and
# take the renderer's longest here.
step "32-bit x86 build"
i686_labels=${OSTREL_I686_LABELS:-^(base|imaging|platform|projects|export|gl-smoke)$}
i686_left_out=()
[ -z "${OSTREL_I686_LABELS:-}" ] && i686_left_out=(-E '^MeshLevelsView\.')
if scripts/build.sh build-i686 "$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
     -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake -DOSTREL_BENCH=OFF "-DOSTREL_TEST_LABELS=$i686_labels" -- all_tests; then
  run_ctest build-i686 error -L "$i686_labels" ${i686_left_out[@]+"${i686_left_out[@]}"} || failed+=("i686 tests")
else
  failed+=("i686 build")
fi

step "ThreadSanitizer build"
if scripts/build.sh build-tsan "${checking[@]}" -DOSTREL_SANITIZE=thread -DOSTREL_BENCH=OFF -- all_tests; then
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan ignore || failed+=("tsan tests")
else
  failed+=("tsan build")
fi

# One clang build serves the address and undefined-behaviour checks of the tests and the fuzz
# targets: the libraries are compiled once for both.
step "AddressSanitizer + UndefinedBehaviorSanitizer build"
if CC=clang-14 CXX=clang++-14 scripts/build.sh build-asan-fuzz "${checking[@]}" -DOSTREL_SANITIZE=address \
     -DOSTREL_FUZZ=ON -DOSTREL_BENCH=OFF -- all_tests fuzz_targets; then
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" run_ctest build-asan-fuzz ignore || failed+=("asan tests")
  step "fuzz targets"
  scripts/fuzz.sh build-asan-fuzz "${FUZZ_BUDGET:-60}" || failed+=("fuzz")
else
  failed+=("asan and fuzz build")
fi

step "end"
echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test runs passed."
