#!/usr/bin/env bash
# Saves a picture of the server mailbox window listing three messages on the loopback
# Dovecot. Starts the loopback servers (as root, like the tests), runs the window's
# end-to-end test under a virtual display, and stops the servers again.
#   scripts/mailbox-screenshot.sh [OUT.png]   (default: mailbox.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-mailbox.png}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
test_program="$root/build/tests/e2e_mailbox/test_e2e_mailbox"
if [ ! -x "$test_program" ]; then
  (cd "$root" && scripts/build.sh -DVELTRANE_TESTS=ON)
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run is missing: run scripts/setup-deps.sh" >&2
  exit 1
fi
envfile=$(mktemp)
cleanup() {
  "$root/tests/servers/mailtest-servers.sh" fixture-stop "$envfile" || true
  rm -f "$envfile"
}
trap cleanup EXIT
"$root/tests/servers/mailtest-servers.sh" fixture-start "$envfile"
rm -f "$out"
env -u QT_QPA_PLATFORM VT_MAILTEST_ENV="$envfile" VELTRANE_SCREENSHOT="$out" \
  xvfb-run -a -s "-screen 0 1280x900x24" "$test_program" \
  --gtest_filter=ServerMailboxWindow.ListViewDownloadAndDeleteAll || true
if [ -s "$out" ]; then
  echo "saved $out"
else
  echo "no picture $out" >&2
  exit 1
fi
