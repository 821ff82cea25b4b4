#!/usr/bin/env bash
# Compiles every library source on its own with clang and -fsyntax-only (no code), in
# build-syntax/ (or $VELTRANE_SYNTAX_BUILD_DIR; the target veltrane_syntax_check of a build with
# VELTRANE_SYNTAX_CHECK): a source that misses an include it needs, which the builds that compile
# each library as one unit do not show, or code only clang refuses (its errors and warnings, the
# fuzzing build's compiler), fails it; the first failure stops it. The sources changed last are
# given first.
# `--recent`: only the library sources changed in the last 15 commits and those that include a
# header changed there; .ci/run runs that first (a dropped include fails CI within minutes) and
# the whole check beside its other steps.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_SYNTAX_BUILD_DIR:-$root/build-syntax}
"$root/scripts/setup-deps.sh" --clang >/dev/null
# A build without ccache: a syntax check writes nothing it could keep.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release -DVELTRANE_UNITY=ON -DVELTRANE_SYNTAX_CHECK=ON -DVELTRANE_WERROR=ON \
  -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
cd "$root"
# The object that stands for each library source's check: base/CMakeFiles/vt_base_syntax.dir/text.cpp.o
# for base/text.cpp.
declare -A object_of=()
while read -r src o; do
  object_of[$src]=$o
done < <(ninja -C "$build" -t targets all |
  sed -n 's/^\(\(.*\)\/CMakeFiles\/[^/]*_syntax\.dir\/\(.*\.cpp\)\.o\): .*/\2\/\3 \1/p')
only_recent=
declare -A recent=()
if [ "${1:-}" = "--recent" ]; then
  only_recent=1
  # Changed in the last 30 commits, or including (directly) a header changed there.
  changed=$(git log -15 --name-only --format= 2>/dev/null | sort -u || true)
  for src in $(grep '\.cpp$' <<<"$changed" || true); do recent[$src]=1; done
  headers=$(grep '\.h$' <<<"$changed" | sed 's/.*/#include "&"/' || true)
  if [ -n "$headers" ]; then
    for src in $(grep -lF -f <(echo "$headers") "${!object_of[@]}" 2>/dev/null || true); do recent[$src]=1; done
  fi
fi
# Newest change first (git log lists the files of the newest commits first), then the rest.
ordered=()
declare -A placed=()
while IFS= read -r src; do
  o=${object_of[$src]:-}
  if [ -n "$o" ] && [ -z "${placed[$o]:-}" ] && { [ -z "$only_recent" ] || [ -n "${recent[$src]:-}" ]; }; then
    placed[$o]=1
    ordered+=("$o")
  fi
done < <(git log --name-only --format= 2>/dev/null | grep '\.cpp$' || true)
if [ -z "$only_recent" ]; then
  for o in "${object_of[@]}"; do [ -n "${placed[$o]:-}" ] || ordered+=("$o"); done
fi
echo "syntax check: ${#ordered[@]} of ${#object_of[@]} library sources${only_recent:+ (those changed in the last 15 commits)}"
[ "${#ordered[@]}" -gt 0 ] || exit 0
ninja -C "$build" --quiet -j "${VELTRANE_JOBS:-$(nproc)}" "${ordered[@]}"
