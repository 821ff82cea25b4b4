#!/usr/bin/env bash
# Saves a picture of the main window over a small fixture store (three mailboxes, a
# hundred messages) for a person to look at:  scripts/screenshot-main.sh [OUT.png]
# Needs a build with tests (scripts/build.sh -DVELTRANE_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
out=${1:-$root/build/mainwindow.png}
exec "$root/scripts/screenshot.sh" "$out" "$build/tests/mainwin/test_mainwin" --gtest_filter=Screenshot.MainWindow
