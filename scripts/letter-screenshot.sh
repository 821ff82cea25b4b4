#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves pictures of the letter window: a new letter typed in (To, Subject, body, one
# attachment), the same letter opened again after it was sent, and an HTML letter with a
# picture before it is sent. Starts the loopback Dovecot and Postfix (as root, like the
# tests), runs the end-to-end letter test under a virtual display with the real transfer
# program, and stops the servers again. Then the editing pictures: an HTML letter with its
# Format and Insert menus open, a plain letter with its Edit menu, the spelling dialog and
# the styles editor.
#   scripts/letter-screenshot.sh [OUT.png]   (default: letter.png; also OUT-sent.png,
#                                             OUT-html.png and OUT-editing*.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
out=$(absolute "${1:-letter.png}")
sent="${out%.png}-sent.png"
need_test_program e2e_composer/test_e2e_composer
editing_program="$root/build/tests/composer/test_composer"
rm -f "$sent"
start_mail_servers
"$root/scripts/screenshot.sh" "$out" "$test_program"
if [ -s "$sent" ]; then
  echo "saved $sent"
else
  echo "no picture of the sent letter was saved" >&2
  exit 1
fi
"$root/scripts/screenshot.sh" "${out%.png}-editing.png" "$editing_program" --gtest_filter='LetterScreenshot.*'
