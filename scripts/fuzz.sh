#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ and runs every fuzz_* target for the given number of seconds (default 60),
# as many at once as the cores it may use: the run takes that times the 18 targets over the
# cores (nine times on two). An input that takes one target more processor time than its
# limit (60 seconds, 5 for the bound on HTML, which must stay linear in its page) fails it as
# a crash does, however busy the machine. Corpora are kept in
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
# No more targets at once than the cores this may use (nproc counts those a taskset left),
# each for the given seconds: on two cores the 18 targets take nine times that.
jobs=$(nproc)
declare -A limits=([fuzz_html_bound]=5)
targets=()
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
echo "running ${#targets[@]} fuzz targets for ${seconds}s each, $jobs at a time"
run() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$build/corpus/$name"
  local limit=${limits[$name]:-60}
  # The limit counts the input's processor time (processor_limit.cpp); libFuzzer's own
  # time-out, on the clock, only catches an input that waits without working.
  VELTRANE_FUZZ_CPU_SECONDS=$limit "$target" -max_total_time="$seconds" -timeout=$((limit * 20)) \
    -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 "$build/corpus/$name" \
    "$root/tests/fuzz/corpus/${name#fuzz_}" > "$build/logs/$name.log" 2>&1
}
declare -A names=()
status=0
# Waits for one target to end and says how it did.
finish_one() {
  local who rc=0
  wait -n -p who || rc=$?
  local name=${names[$who]}
  unset "names[$who]"
  if [ "$rc" -eq 0 ]; then
    echo "ok      $name ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "FAILED  $name: see $build/logs/$name.log and $build/crashes/"
    status=1
  fi
}
for target in "${targets[@]}"; do
  while [ "${#names[@]}" -ge "$jobs" ]; do finish_one; done
  run "$target" &
  names[$!]=$(basename "$target")
done
while [ "${#names[@]}" -gt 0 ]; do finish_one; done
exit $status
