#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves a picture of the server mailbox window listing three messages on the loopback
# Dovecot. Starts the loopback servers (as root, like the tests), runs the window's
# end-to-end test under a virtual display, and stops the servers again.
#   scripts/mailbox-screenshot.sh [OUT.png]   (default: mailbox.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
out=$(absolute "${1:-mailbox.png}")
need_test_program e2e_mailbox/test_e2e_mailbox
start_mail_servers
"$root/scripts/screenshot.sh" "$out" "$test_program" --gtest_filter=ServerMailboxWindow.ListViewDownloadAndDeleteAll
