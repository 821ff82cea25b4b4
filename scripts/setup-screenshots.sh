#!/usr/bin/env bash
# Saves pictures of the mailbox set-up windows as a new user meets them: the wizard's
# first page and the mailbox properties dialog (its Quick Setup page, and its Receiving
# page showing a failed receive). Starts the loopback Dovecot and Postfix (as root, like
# the tests), runs the end-to-end set-up test under a virtual display with the real
# transfer program, and stops the servers again.
#   scripts/setup-screenshots.sh [OUT-PREFIX]   (default: setup  ->  setup-wizard.png,
#                                                setup-properties.png, setup-receive-error.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${1:-setup}
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
test_program="$root/build/tests/e2e_setup/test_e2e_setup"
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
rm -f "$prefix"-wizard.png "$prefix"-properties.png "$prefix"-receive-error.png
env -u QT_QPA_PLATFORM VT_MAILTEST_ENV="$envfile" VELTRANE_SCREENSHOT="$prefix.png" \
  xvfb-run -a -s "-screen 0 1280x900x24" "$test_program" || true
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
