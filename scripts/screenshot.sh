#!/usr/bin/env bash
# Saves a picture of a program's window for a person to look at.
#   scripts/screenshot.sh OUT.png PROGRAM [ARGS...]
# Runs PROGRAM under a virtual X display (xvfb-run) with VELTRANE_SCREENSHOT=OUT.png; the
# program (the client, or a test such as
#   build/tests/widgets/test_widgets --gtest_filter=Screenshot.*)
# saves its window itself through vt::widgets::ScreenshotOnRequest / SaveScreenshot.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OUT.png PROGRAM [ARGS...]" >&2
  exit 2
fi
out=$1
shift
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
rm -f "$out"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing: run scripts/setup-deps.sh" >&2
  exit 1
fi
env -u QT_QPA_PLATFORM VELTRANE_SCREENSHOT="$out" \
  xvfb-run -a -s "-screen 0 1280x900x24" "$@" || true
if [ -s "$out" ]; then
  echo "saved $out"
else
  echo "no picture was saved" >&2
  exit 1
fi
