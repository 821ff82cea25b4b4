#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts the client.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"
build=${VELTRANE_BUILD_DIR:-$root/build}
VELTRANE_BUILD_DIR=$build "$root/scripts/build.sh" -DVELTRANE_TESTS=OFF
exec "$build/bin/Veltrane" "$@"
