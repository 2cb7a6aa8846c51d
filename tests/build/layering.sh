#!/bin/sh
# The engine and the platform layer never reach up into the player or the tools:
# no source of theirs names such a file in an include, whatever its spelling,
# and no object of theirs was compiled with a header from there (the compiler's
# dependency files list every header it read).
# Usage: layering.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
status=0
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([./]*)(player|tools)/' \
    "$source_dir/engine" "$source_dir/platform"; then
  echo "engine or platform sources include player or tools files"
  status=1
fi
depfiles=$(find "$build_dir/CMakeFiles/lk_engine.dir" "$build_dir/CMakeFiles/lk_platform.dir" -name '*.o.d')
if [ -z "$depfiles" ]; then
  echo "no dependency files under $build_dir: build it first"
  exit 1
fi
# Paths in dependency files may be relative to the build folder or absolute.
source_real=$(cd "$source_dir" && pwd -P)
found=$(cat $depfiles | tr ' \\' '\n\n' | grep -E "(^|/)(player|tools)/" |
  while read -r header; do
    case "$header" in /*) path=$header ;; *) path=$build_dir/$header ;; esac
    real=$(realpath -m "$path")
    case "$real" in "$source_real"/player/* | "$source_real"/tools/*) echo "$real" ;; esac
  done | sort -u)
if [ -n "$found" ]; then
  echo "engine or platform objects were compiled with these headers:"
  echo "$found"
  status=1
fi
exit $status
