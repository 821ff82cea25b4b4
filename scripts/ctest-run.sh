#!/usr/bin/env bash
# Runs CTest once in the current folder (a build folder) with the given arguments. A test that
# fails is run once more only when it is labelled machine_load (LOAD in veltrane_test_folder:
# known to fail now and then on a heavily loaded machine); it then passes when it passes the
# second time. Any other failed test fails at once. The names of the tests run again are added
# to retried-tests.txt here, which .ci/run prints at its end.
set -euo pipefail
status=0
rm -f Testing/Temporary/LastTestsFailed.log  # so that no earlier run's failures are read
ctest "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
failed=$(sed 's/^[0-9]*://' Testing/Temporary/LastTestsFailed.log 2>/dev/null | sort -u)
[ -n "$failed" ] || exit "$status"
labelled=$(ctest -N -L '^machine_load$' | sed -n 's/^ *Test *#[0-9]*: //p' | sort -u)
others=$(comm -23 <(echo "$failed") <(echo "$labelled"))
if [ -n "$others" ]; then
  echo "Failed (not labelled machine_load, so not run again):" $others
  exit "$status"
fi
echo "Run again (labelled machine_load):" $failed
echo "$failed" >>retried-tests.txt
ctest "$@" --rerun-failed
