#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves a picture of the main window after a mail arrived over POP3 and was selected:
# starts the loopback Dovecot and Postfix (as root, like the tests), runs the end-to-end
# reading test under a virtual display with the real transfer program, and stops the
# servers again.
#   scripts/reading-screenshot.sh [OUT.png]      (default: reading.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
out=$(absolute "${1:-reading.png}")
need_test_program e2e_reading/test_e2e_reading
start_mail_servers
"$root/scripts/screenshot.sh" "$out" "$test_program"
