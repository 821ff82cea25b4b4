#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs every test.
# The build is the Release build (-O3, no debug information; the test programs themselves at
# -O0): the programs it makes are the ones CI starts, and it compiles in a third less time
# than -O2 -g. The benchmark programs are built too (not run), so that they keep building.
# Arguments go to CTest (`-R Mail`).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"
build=${VELTRANE_BUILD_DIR:-$root/build}
VELTRANE_BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_UNITY=ON -DVELTRANE_TESTS=ON -DVELTRANE_BENCH=ON -DVELTRANE_WERROR=ON
cd "$build"
# A failed test fails the run: none is run again.
# Two tests more at a time than processors (VELTRANE_TEST_JOBS sets it): many of them spend much
# of their time waiting for a server, a child program or a window, so the processors stay busy
# (on two processors the test command's run took 474 s with four at a time, 620 s with two).
ctest --output-on-failure --parallel "${VELTRANE_TEST_JOBS:-$(($(nproc) + 2))}" --timeout 600 "$@"
