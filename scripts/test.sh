#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings are errors) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"
build=${VELTRANE_BUILD_DIR:-$root/build}
VELTRANE_BUILD_DIR=$build "$root/scripts/build.sh" -DVELTRANE_TESTS=ON -DVELTRANE_WERROR=ON
cd "$build"
ctest --output-on-failure --parallel "${VELTRANE_JOBS:-$(nproc)}" --timeout 600
