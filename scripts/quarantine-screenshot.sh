#!/usr/bin/env bash
# Saves a picture of the quarantine window over three quarantined messages, as the window
# test fills it, under a virtual display.
#   scripts/quarantine-screenshot.sh [OUT.png]   (default: quarantine.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-quarantine.png}
test_program="$root/build/tests/tool_windows/test_tool_windows"
if [ ! -x "$test_program" ]; then
  (cd "$root" && scripts/build.sh -DVELTRANE_TESTS=ON)
fi
exec "$root/scripts/screenshot.sh" "$out" "$test_program" \
  --gtest_filter=Quarantine.NewestOnTopAndTheStatusLineNamesTheOldest
