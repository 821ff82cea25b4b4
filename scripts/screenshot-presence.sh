#!/usr/bin/env bash
# Saves a picture of one window of presence and instant messages, with a few lines in it,
# for a person to look at:
#   scripts/screenshot-presence.sh [OUT.png] [chat|message|reply|alert|status|online|mail]
# (chat: a chat window with a few lines, the default). Needs a build with tests
# (scripts/build.sh -DVELTRANE_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
out=${1:-$root/build/presence.png}
export VELTRANE_SCREENSHOT_WINDOW=${2:-chat}
exec "$root/scripts/screenshot.sh" "$out" "$build/tests/presence/test_presence" --gtest_filter=Screenshot.PresenceWindows
