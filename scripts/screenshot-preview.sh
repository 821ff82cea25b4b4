#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves pictures of five real-world mails of tests/data/mail in the main window's preview
# (CJK, right-to-left, a newsletter with its pictures, a plain mail with double spaces, a
# mail with a remote picture), of a mail signed on behalf of the sender it shows, of a
# newsletter nesting tables 20 deep and of one of 80 product cards, for a person to look at:
#   scripts/screenshot-preview.sh [OUT.png]    -> OUT-<mail>.png for each of the eight
# Needs a build with tests (scripts/build.sh -DVELTRANE_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
build=${VELTRANE_BUILD_DIR:-$root/build}
out=$(absolute "${1:-$root/build/preview.png}")
need_xvfb
on_display "$out" "$build/tests/mainwin/test_mainwin" --gtest_filter=ReadingScreenshot.RealWorldMailsInThePreview
ls "${out%.png}"-*.png
