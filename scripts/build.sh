#!/usr/bin/env bash
# Configures and builds into build/ (or $VELTRANE_BUILD_DIR) with warnings as errors.
# Extra arguments go to cmake (after ours, so they may turn that off again).
# Uses ccache when it is installed (VELTRANE_NO_CCACHE=1 turns that off); VELTRANE_JOBS sets
# how many compilers run at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
launcher=()
if [ -z "${VELTRANE_NO_CCACHE:-}" ] && command -v ccache >/dev/null 2>&1; then
  # ccache caches a unit that uses a precompiled header only with these sloppiness settings.
  slop="CCACHE_SLOPPINESS=pch_defines,time_macros"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;$slop;ccache" "-DCMAKE_C_COMPILER_LAUNCHER=env;$slop;ccache")
else
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
fi
cmake -S "$root" -B "$build" -G Ninja -DVELTRANE_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "${VELTRANE_JOBS:-$(nproc)}"
