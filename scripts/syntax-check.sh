#!/usr/bin/env bash
# Compiles every library source on its own with clang and -fsyntax-only (no code), in
# build-syntax/ (or $VELTRANE_SYNTAX_BUILD_DIR; the target veltrane_syntax_check of a build with
# VELTRANE_SYNTAX_CHECK): a source that misses an include it needs, which the builds that compile
# each library as one unit do not show, or code only clang refuses (its errors and warnings, the
# fuzzing build's compiler), fails it; the first failure stops it. The sources changed last are
# given first.
# `--recent`: only the library sources changed since the commit named in .ci/syntax-checked
# (one whose sources all passed the whole check; changes not yet committed count too) and those
# that include, directly or through other files of ours, any file changed since, whatever its
# extension (a header, a table included as .inc); the whole check when that commit is not in the
# history, or when the build's configuration changed since (a CMake file outside the tests and
# benchmarks, this script, the build script or the set-up of the compilers). .ci/run runs this: as each change is checked when it lands, every source is.
# `--mark`: the whole check, then .ci/syntax-checked names the current commit (commit that file
# with the next change: CI then checks less).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VELTRANE_SYNTAX_BUILD_DIR:-$root/build-syntax}
"$root/scripts/setup-deps.sh" --clang >/dev/null
# A build without ccache: a syntax check writes nothing it could keep.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release -DVELTRANE_UNITY=ON -DVELTRANE_SYNTAX_CHECK=ON -DVELTRANE_WERROR=ON \
  -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
cd "$root"
if [ "${1:-}" = "--mark" ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "syntax check: --mark checks a commit: commit or set aside the changes first" >&2
  exit 2
fi
# The object that stands for each library source's check: base/CMakeFiles/vt_base_syntax.dir/text.cpp.o
# for base/text.cpp.
declare -A object_of=()
while read -r src o; do
  object_of[$src]=$o
done < <(ninja -C "$build" -t targets all |
  sed -n 's/^\(\(.*\)\/CMakeFiles\/[^/]*_syntax\.dir\/\(.*\.cpp\)\.o\): .*/\2\/\3 \1/p')
only_recent=
declare -A recent=()
marker=$root/.ci/syntax-checked
if [ "${1:-}" = "--recent" ]; then
  base=$(sed -n 's/^\([0-9a-f]\{40\}\)$/\1/p' "$marker" 2>/dev/null | head -1)
  known=
  if [ -n "$base" ] && git -C "$root" merge-base --is-ancestor "$base" HEAD 2>/dev/null; then
    known=1
    only_recent=1
    # Against the working tree: what is committed since and what is not yet.
    changed=$(git -C "$root" diff --name-only "$base")
    # The build's configuration (CMake files, the flags given here or by the build script, the
    # compilers set up) bears on every source: then every source is checked. Those of the tests
    # and benchmarks are not part of this build.
    config=$(grep -E '(^|/)CMakeLists\.txt$|\.cmake$|^cmake/|^scripts/(build|syntax-check|setup-deps)\.sh$' <<<"$changed" |
      grep -vE '^(tests|bench)/' || true)
    if [ -n "$config" ]; then
      only_recent=
      echo "syntax check: the build's configuration changed since ${base:0:12} ($(echo $config)): every source is checked"
    fi
  fi
  if [ -n "$only_recent" ]; then
    for src in $(grep '\.cpp$' <<<"$changed" || true); do recent[$src]=1; done
    # Every changed file, whatever its extension (a header, a table included as .inc), then
    # the files of ours that include one of them, until none is added.
    declare -A affected=()
    for f in $changed; do affected[$f]=1; done
    mapfile -t our_sources < <(git -C "$root" ls-files '*.h' '*.hpp' '*.inc' '*.def' '*.ipp' '*.cpp')
    while [ "${#affected[@]}" -gt 0 ]; do
      added=0
      patterns=$(printf '#include "%s"\n' "${!affected[@]}")
      for h in $(grep -lF -f <(echo "$patterns") "${our_sources[@]}" 2>/dev/null || true); do
        [ -n "${affected[$h]:-}" ] && continue
        affected[$h]=1
        added=1
      done
      [ "$added" -eq 1 ] || break
    done
    for src in "${!affected[@]}"; do
      if [ -n "${object_of[$src]:-}" ]; then recent[$src]=1; fi
    done
  elif [ -z "$known" ]; then
    echo "syntax check: $marker names no commit of this history: every source is checked"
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
# Then those in no commit yet (or every other one).
for src in "${!object_of[@]}"; do
  o=${object_of[$src]}
  if [ -z "${placed[$o]:-}" ] && { [ -z "$only_recent" ] || [ -n "${recent[$src]:-}" ]; }; then
    placed[$o]=1
    ordered+=("$o")
  fi
done
echo "syntax check: ${#ordered[@]} of ${#object_of[@]} library sources${only_recent:+ (those changed since ${base:0:12})}"
if [ "${#ordered[@]}" -gt 0 ]; then
  ninja -C "$build" --quiet -j "${VELTRANE_JOBS:-$(nproc)}" "${ordered[@]}"
fi
if [ "${1:-}" = "--mark" ]; then
  git -C "$root" rev-parse HEAD >"$marker"
  echo "syntax check: $marker now names $(git -C "$root" rev-parse --short HEAD)"
fi
