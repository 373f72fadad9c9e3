#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time (seconds, default 10).
# Inputs that ever crashed are kept in fuzz/regressions and replayed first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
CXX=clang++ cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
for target in fuzz_comma_list fuzz_ini fuzz_size_text; do
  corpus=$(mktemp -d)
  mkdir -p "fuzz/regressions/$target"
  build-fuzz/$target -max_total_time="$seconds" -artifact_prefix="fuzz/regressions/$target/" \
    "$corpus" "fuzz/regressions/$target" 2>&1 | tail -n 2
  rm -rf "$corpus"
done
echo "fuzzing passed"
