#!/usr/bin/env bash
# Saves a picture of the main window with its contacts and favorites panes filled, for a
# person to look at:  scripts/screenshot-contacts.sh [OUT.png] [contact|contact-security|contact-monitoring|group|addresses]
# The second argument pictures that dialog over the window instead.
# Needs a build with tests (scripts/build.sh -DVELTRANE_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
out=${1:-$root/build/contacts.png}
export VELTRANE_SCREENSHOT_DIALOG=${2:-}
exec "$root/scripts/screenshot.sh" "$out" "$build/tests/contacts/test_contacts" --gtest_filter=Screenshot.ContactsPanes
