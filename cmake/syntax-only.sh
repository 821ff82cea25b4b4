#!/bin/sh
# The compiler launcher of the syntax check (veltrane_syntax_check in VeltraneTargets.cmake):
# runs the compile command it is given, which has -fsyntax-only and so writes no object, and
# when that passes leaves an empty file in the object's place, so that Ninja takes the source
# as checked until it or a header it includes changes (the compiler still writes the depfile).
"$@" || exit
while [ $# -gt 1 ]; do
  if [ "$1" = "-o" ]; then
    : >"$2"
    exit 0
  fi
  shift
done
