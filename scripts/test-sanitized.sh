#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (or $VELTRANE_ASAN_BUILD_DIR) and runs the tests there. Any report fails the test that
# caused it. `--build-only` builds and stops.
# The build is also CI's check of what the other builds do not see: clang's errors and
# warnings (the fuzzing build's compiler), and a source that misses an include it needs (each
# library source compiles as its own unit; the test programs compile as one unit each).
# -O1 with line tables only (-g1): reports still name file and line, and the build takes
# half the time of -O2 -g. The test programs' own code compiles at -O0 (CMakeLists.txt).
# Allocation stacks are taken by the fast frame-pointer walk: the exact walk costs every
# allocation inside the system's libraries (OpenSSL above all) so much that the TLS tests ran
# ten times longer. Through a library built without frame pointers a report's allocation
# stack can then end early; for the whole stack run the one test again with
# ASAN_OPTIONS=...:fast_unwind_on_malloc=0.
# Left out: the Programs tests, which compare the real client's data folder at fixed moments
# that the sanitizers' slowdown moves.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_ASAN_BUILD_DIR:-$root/build-asan}
"$root/scripts/setup-deps.sh" --clang
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
VELTRANE_BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELTRANE_TESTS=ON -DVELTRANE_UNITY=ON -DVELTRANE_UNITY_LIBRARIES=OFF -DVELTRANE_SANITIZE=ON -DVELTRANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
[ "${1:-}" = "--build-only" ] && exit 0
cd "$build"
# A test that fails is run once more (the output names it): some window and time-out tests
# still fail now and then under a heavily loaded machine; one that fails twice fails the run.
ctest --output-on-failure --parallel "${VELTRANE_JOBS:-$(nproc)}" --timeout 900 --repeat until-pass:2 -E '^Programs\.'
