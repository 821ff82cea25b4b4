#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $VELTRANE_ASAN_BUILD_DIR) and runs the tests there. `--build-only` builds and stops; other
# arguments go to CTest (`-R Mail`).
# The build is also CI's check of clang's errors and warnings (the fuzzing build's compiler);
# each library and test program compiles as one unit, as in the test command's build
# (scripts/syntax-check.sh compiles each library source on its own).
# -O1 with line tables only (-g1): reports still name file and line, and the build takes
# half the time of -O2 -g. The test programs' own code compiles at -O0 (CMakeLists.txt).
# Allocation stacks are taken by the fast frame-pointer walk: the exact walk costs every
# allocation inside the system's libraries (OpenSSL above all) so much that the TLS tests ran
# ten times longer. Through a library built without frame pointers a report's allocation
# stack can then end early; for the whole stack run the one test again with
# ASAN_OPTIONS=...:fast_unwind_on_malloc=0.
# Every sanitizer report, of a test program or of a program a test starts, is written to a file
# of sanitizer-reports/ in the build folder (log_path), not to the test's output: after the
# build and after the tests the script prints each one and fails when there is any.
# Left out: the Programs tests, which compare the real client's data folder at fixed moments
# that the sanitizers' slowdown moves.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/setup-deps.sh" --clang
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}:log_path=$reports/report
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:log_path=$reports/report
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}:log_path=$reports/report
check_reports() {
  local files=("$reports"/report*)
  [ -e "${files[0]}" ] || return 0
  for f in "${files[@]}"; do
    echo "==== sanitizer report $f"
    cat "$f"
  done
  echo "FAILED: ${#files[@]} sanitizer report(s) above"
  return 1
}
VELTRANE_BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELTRANE_TESTS=ON -DVELTRANE_UNITY=ON -DVELTRANE_SANITIZE=ON -DVELTRANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
check_reports
[ "${1:-}" = "--build-only" ] && exit 0
cd "$build"
status=0
# Two tests more at a time than processors (VELTRANE_TEST_JOBS sets it): many of them spend much
# of their time waiting for a server, a child program or a window, so the processors stay busy
# (on two processors the test command's run took 474 s with four at a time, 620 s with two).
ctest --output-on-failure --parallel "${VELTRANE_TEST_JOBS:-$(($(nproc) + 2))}" --timeout 900 -E '^Programs\.' "$@" || status=$?
check_reports || status=1
exit "$status"
