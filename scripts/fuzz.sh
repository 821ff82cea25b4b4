#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each fuzz_* target for
# the given number of seconds (default 60). Corpora are kept in build-fuzz/corpus/<target>/;
# a crash leaves its input in build-fuzz/crashes/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
"$root/scripts/setup-deps.sh" --fuzz
build=${VELTRANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELTRANE_FUZZ=ON -DVELTRANE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_all
mkdir -p "$build/crashes"
status=0
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$build/corpus/$name"
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$name-" \
      -print_final_stats=1 "$build/corpus/$name"; then
    status=1
  fi
done
exit $status
