#!/usr/bin/env bash
# Configures and builds into build/ (or $VELTRANE_BUILD_DIR) with warnings as errors, in the
# configuration of the test command's build (Release, each target compiled as one unit), which
# CI builds: the start command and the benchmark build are then that build or a part of it.
# Extra arguments go to cmake (after ours, so they may turn any of that off again).
# Uses ccache when it is installed (VELTRANE_NO_CCACHE=1 turns that off); VELTRANE_JOBS sets
# how many compilers run at once (default: every core).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
launcher=()
if [ -z "${VELTRANE_NO_CCACHE:-}" ] && command -v ccache >/dev/null 2>&1; then
  # ccache caches a unit that uses a precompiled header only with these sloppiness settings.
  # Paths below the repository are hashed relative to it (and the build folder not at all), so
  # that another clone of the same sources, such as CI's, finds what this one compiled.
  env=("CCACHE_SLOPPINESS=pch_defines,time_macros" "CCACHE_BASEDIR=$root" "CCACHE_NOHASHDIR=1")
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;${env[0]};${env[1]};${env[2]};ccache"
            "-DCMAKE_C_COMPILER_LAUNCHER=env;${env[0]};${env[1]};${env[2]};ccache")
else
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER=)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_UNITY=ON -DVELTRANE_WERROR=ON \
  "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" --parallel "${VELTRANE_JOBS:-$(nproc)}"
