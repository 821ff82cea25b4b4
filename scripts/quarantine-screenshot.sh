#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves a picture of the quarantine window over three quarantined messages, as the window
# test fills it, under a virtual display.
#   scripts/quarantine-screenshot.sh [OUT.png]   (default: quarantine.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
out=${1:-quarantine.png}
need_test_program tool_windows/test_tool_windows
exec "$root/scripts/screenshot.sh" "$out" "$test_program" \
  --gtest_filter=Quarantine.NewestOnTopAndTheStatusLineNamesTheOldest
