#!/usr/bin/env bash
# Configures and builds into build/ (or $VELTRANE_BUILD_DIR) with warnings as errors.
# Extra arguments go to cmake (after ours, so they may turn that off again).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DVELTRANE_WERROR=ON "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
