#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs every test.
# The build is the Release build (-O3, no debug information; the test programs themselves at
# -O1): the programs it makes are the ones CI starts, and it compiles in a third less time
# than -O2 -g. The benchmark programs are built too (not run), so that they keep building.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"
build=${VELTRANE_BUILD_DIR:-$root/build}
VELTRANE_BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DVELTRANE_UNITY=ON -DVELTRANE_TESTS=ON -DVELTRANE_BENCH=ON -DVELTRANE_WERROR=ON
cd "$build"
# A test that fails is run once more (the output names it): some window and time-out tests
# still fail now and then under a heavily loaded machine; one that fails twice fails the run.
ctest --output-on-failure --parallel "${VELTRANE_JOBS:-$(nproc)}" --timeout 600 --repeat until-pass:2
