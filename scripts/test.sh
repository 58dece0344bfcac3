#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer. GUI tests get a virtual X server when there is
# no display.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/deps.sh

JOBS=$(nproc)
# Pure computation runs in parallel; programs with windows run one at a time, so that no two
# share the screen.
PARALLEL_LABELS='engine|tools|draw2d|imaging'
run_ctest() {
  local dir=$1
  local wrap=()
  if [ -z "${DISPLAY:-}" ]; then
    wrap=(xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX")
  fi
  "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 300 -L "$PARALLEL_LABELS" --no-tests=ignore
  "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure --timeout 300 -LE "$PARALLEL_LABELS" --no-tests=ignore
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
run_ctest build

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMANDEL_SANITIZE=ON -DORMANDEL_BENCH=OFF
cmake --build build-sanitize -j "$JOBS"
run_ctest build-sanitize

# The capture thread and the frame copy, under ThreadSanitizer.
if [ -f tests/platform/imaging/capture_test.cpp ]; then
  unset ASAN_OPTIONS LSAN_OPTIONS
  export TSAN_OPTIONS="halt_on_error=1"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMANDEL_TSAN=ON -DORMANDEL_BENCH=OFF
  cmake --build build-tsan -j "$JOBS" --target imaging_capture_test
  (cd build-tsan/tests/platform/imaging && ./imaging_capture_test)
fi
