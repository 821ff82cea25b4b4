#!/usr/bin/env bash
# Saves a picture of the main window with the notebook shown and a note window open over
# it (and the note window's Options view beside it, OUT-options.png) for a person to look
# at:  scripts/screenshot-notebook.sh [OUT.png]
# Needs a build with tests (scripts/build.sh -DVELTRANE_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_BUILD_DIR:-$root/build}
out=${1:-$root/build/notebook.png}
exec "$root/scripts/screenshot.sh" "$out" "$build/tests/notebook/test_notebook" --gtest_filter=Screenshot.NotebookAndNoteWindow
