#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Saves pictures of the mailbox set-up windows as a new user meets them: the wizard's
# first page and the mailbox properties dialog (its Quick Setup page, and its Receiving
# page showing a failed receive). Starts the loopback Dovecot and Postfix (as root, like
# the tests), runs the end-to-end set-up test under a virtual display with the real
# transfer program, and stops the servers again.
#   scripts/setup-screenshots.sh [OUT-PREFIX]   (default: setup  ->  setup-wizard.png,
#                                                setup-properties.png, setup-receive-error.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib/screenshots.sh
source "$root/scripts/lib/screenshots.sh"
prefix=$(absolute "${1:-setup}")
need_test_program e2e_setup/test_e2e_setup
need_xvfb
start_mail_servers
rm -f "$prefix"-wizard.png "$prefix"-properties.png "$prefix"-receive-error.png
on_display "$prefix.png" "$test_program"
status=0
for name in wizard properties receive-error; do
  if [ -s "$prefix-$name.png" ]; then
    echo "saved $prefix-$name.png"
  else
    echo "no picture $prefix-$name.png" >&2
    status=1
  fi
done
exit $status
