# shellcheck shell=bash
# shellcheck disable=SC2154  # root is set by the script that sources this file
# The pieces the screenshot scripts share; sourced by them after they set `root` (the
# repository's folder). Nothing here runs on its own.

# need_test_program DIR/NAME: sets test_program to build/tests/DIR/NAME, building the tests
# first when it is missing.
need_test_program() {
  test_program="$root/build/tests/$1"
  if [ ! -x "$test_program" ]; then
    (cd "$root" && scripts/build.sh -DVELTRANE_TESTS=ON)
  fi
}

need_xvfb() {
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: run scripts/setup-deps.sh" >&2
    exit 1
  fi
}

# start_mail_servers: starts the loopback Dovecot and Postfix (as root, like the tests) and
# stops them again when the script exits; the tests find their ports through the exported
# VT_MAILTEST_ENV.
start_mail_servers() {
  VT_MAILTEST_ENV=$(mktemp)
  export VT_MAILTEST_ENV
  trap stop_mail_servers EXIT
  "$root/tests/servers/mailtest-servers.sh" fixture-start "$VT_MAILTEST_ENV"
}
stop_mail_servers() {
  "$root/tests/servers/mailtest-servers.sh" fixture-stop "$VT_MAILTEST_ENV" || true
  rm -f "$VT_MAILTEST_ENV"
}

# on_display OUT PROGRAM [ARGS...]: runs PROGRAM under a virtual X display with
# VELTRANE_SCREENSHOT=OUT; the program saves its pictures itself. Its exit status is not
# the script's: the pictures are checked instead.
on_display() {
  local out=$1
  shift
  env -u QT_QPA_PLATFORM VELTRANE_SCREENSHOT="$out" \
    xvfb-run -a -s "-screen 0 1280x900x24" "$@" || true
}

# absolute PATH: prints PATH made absolute against the present folder.
absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$PWD/$1" ;;
  esac
}
