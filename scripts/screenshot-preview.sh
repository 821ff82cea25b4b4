#!/usr/bin/env bash
# Saves pictures of five real-world mails of tests/data/mail in the main window's preview
# (CJK, right-to-left, a newsletter with its pictures, a plain mail with double spaces, a
# mail with a remote picture) for a person to look at:
#   scripts/screenshot-preview.sh [OUT.png]    -> OUT-<mail>.png for each of the five
# Needs a build with tests (scripts/build.sh -DVELTRANE_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
out=${1:-$root/build/preview.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
env -u QT_QPA_PLATFORM VELTRANE_SCREENSHOT="$out" \
  xvfb-run -a -s "-screen 0 1280x900x24" "$build/tests/mainwin/test_mainwin" \
  --gtest_filter=ReadingScreenshot.RealWorldMailsInThePreview
ls "${out%.png}"-*.png
