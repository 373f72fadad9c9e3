#!/usr/bin/env bash
# Builds the fuzz targets with clang from the program's own libraries (build-fuzz/,
# AddressSanitizer and UBSan on) and runs each for a bounded time (seconds, default 10).
# Inputs that ever crashed are kept in fuzz/regressions and replayed first.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
targets=(fuzz_comma_list fuzz_file_names fuzz_ini fuzz_size_text fuzz_manifest)
# A build folder configured from another source folder (fuzz/ was once a project of its
# own) is configured afresh rather than refused.
fresh=()
if [ -f build-fuzz/CMakeCache.txt ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" build-fuzz/CMakeCache.txt; then
  fresh=(--fresh)
fi
CXX=clang++ cmake "${fresh[@]}" -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAIRVIEW_FUZZ=ON -DPAIRVIEW_SANITIZE=ON -DPAIRVIEW_WERROR=ON -DPAIRVIEW_TESTS=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus=$(mktemp -d)
  mkdir -p "fuzz/regressions/$target"
  build-fuzz/fuzz/$target -max_total_time="$seconds" -artifact_prefix="fuzz/regressions/$target/" \
    "$corpus" "fuzz/regressions/$target" 2>&1 | tail -n 2
  rm -rf "$corpus"
done
echo "fuzzing passed"
