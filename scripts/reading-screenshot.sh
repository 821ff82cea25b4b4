#!/usr/bin/env bash
# Saves a picture of the main window after a mail arrived over POP3 and was selected:
# starts the loopback Dovecot and Postfix (as root, like the tests), runs the end-to-end
# reading test under a virtual display with the real transfer program, and stops the
# servers again.
#   scripts/reading-screenshot.sh [OUT.png]      (default: reading.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-reading.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
test_program="$root/build/tests/e2e_reading/test_e2e_reading"
if [ ! -x "$test_program" ]; then
  (cd "$root" && scripts/build.sh -DVELTRANE_TESTS=ON)
fi
envfile=$(mktemp)
cleanup() {
  "$root/tests/servers/mailtest-servers.sh" fixture-stop "$envfile" || true
  rm -f "$envfile"
}
trap cleanup EXIT
"$root/tests/servers/mailtest-servers.sh" fixture-start "$envfile"
VT_MAILTEST_ENV="$envfile" "$root/scripts/screenshot.sh" "$out" "$test_program"
