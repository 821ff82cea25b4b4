#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves a picture of the message window showing an HTML mail with two attachments (the
# viewer tests' screenshot case, under a virtual display).
#   scripts/viewer-screenshot.sh [OUT.png] [VIEW] [SIGNER]   (default: viewer.png; VIEW: body,
#                       headers, source or certificates; SIGNER: an address that signed the
#                       mail as its Sender on behalf of the sender it shows)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
out=$(absolute "${1:-viewer.png}")
need_test_program viewer/test_viewer
VELTRANE_SCREENSHOT_VIEW=${2:-body} VELTRANE_SCREENSHOT_SIGNER=${3:-} "$root/scripts/screenshot.sh" "$out" "$test_program" --gtest_filter=ViewerTest.Screenshot
