#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ and runs every fuzz_* target at the same time for the given number of
# seconds (default 60): the whole run takes about that long. An input that takes one target
# longer than its timeout (libFuzzer's -timeout: 60 seconds, 5 for the bound on HTML, which
# must stay linear in its page) fails it as a crash does. Corpora are kept in
# build-fuzz/corpus/<target>/ and start from the committed tests/fuzz/corpus/<name>/; a crash leaves its input in build-fuzz/crashes/ and the
# target's output in build-fuzz/logs/<target>.log. Exit status 1 when any target failed.
#
#   scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
"$root/scripts/setup-deps.sh" --fuzz
build=${VELTRANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELTRANE_FUZZ=ON -DVELTRANE_TESTS=OFF -DVELTRANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_all
mkdir -p "$build/crashes" "$build/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
declare -A pids=()
declare -A timeouts=([fuzz_html_bound]=5)
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$build/corpus/$name"
  "$target" -max_total_time="$seconds" -timeout="${timeouts[$name]:-60}" -artifact_prefix="$build/crashes/$name-" \
    -print_final_stats=1 "$build/corpus/$name" "$root/tests/fuzz/corpus/${name#fuzz_}" > "$build/logs/$name.log" 2>&1 &
  pids[$name]=$!
done
echo "running ${#pids[@]} fuzz targets together for ${seconds}s"
status=0
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$name]}"; then
    echo "ok      $name ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "FAILED  $name: see $build/logs/$name.log and $build/crashes/"
    status=1
  fi
done
exit $status
