#!/bin/sh
# A build folder that is up to date stays so when configured again: configuring
# rewrites no generated header, so the build after it has nothing to do.
# Usage: second-build.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
cmake -S "$source_dir" -B "$build_dir" >/dev/null
# A dry run lists what would be built; up to date, it names nothing but finished targets.
pending=$(cmake --build "$build_dir" -- -n 2>&1 | grep cmake_echo_color | grep -v '"Built target' || true)
if [ -n "$pending" ]; then
  echo "configuring again left work for the build:"
  echo "$pending" | sed 's/.*"\(.*\)"$/  \1/' | head -20
  exit 1
fi
echo "configured again: nothing to build"
