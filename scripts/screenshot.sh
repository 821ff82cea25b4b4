#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves a picture of a program's window for a person to look at.
#   scripts/screenshot.sh OUT.png PROGRAM [ARGS...]
# Runs PROGRAM under a virtual X display (xvfb-run) with VELTRANE_SCREENSHOT=OUT.png; the
# program (the client, or a test such as
#   build/tests/widgets/test_widgets --gtest_filter=Screenshot.*)
# saves its window itself through vt::widgets::ScreenshotOnRequest / SaveScreenshot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
if [ $# -lt 2 ]; then
  echo "usage: $0 OUT.png PROGRAM [ARGS...]" >&2
  exit 2
fi
out=$(absolute "$1")
shift
rm -f "$out"
need_xvfb
on_display "$out" "$@"
if [ -s "$out" ]; then
  echo "saved $out"
else
  echo "no picture was saved" >&2
  exit 1
fi
