#!/usr/bin/env bash
# Manifests in another order, sorted by the streamed run: time, CPU time (user+sys) and peak
# memory of --check of a shuffled manifest (folders by their bytes, then every other entry
# in a random order) against one in the run's order, 10 files differing, beside the same
# run of the two in the run's order, in interleaved rounds.
# usage: bench/sort.sh DATA_FOLDER [files a side (1000000)] [rounds (3)] [PAIRVIEW binary]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
data=$(realpath -m "${1:?usage: bench/sort.sh DATA_FOLDER [files] [rounds] [binary]}")
files=${2:-1000000} rounds=${3:-3} pairview=${4:-build/pairview}
gen=${GEN_MANIFEST:-../shared/tools/gen-manifest}
scripts/install-deps time python3 # GNU time's peak memory; the generator
[ -x "$pairview" ] || { cmake --preset release >/dev/null && cmake --build --preset release --target pairview; }
mkdir -p "$data"
a=$data/m$files-a.mtree b=$data/m$files-b.mtree shuffled=$data/m$files-a.shuffled.mtree
[ -f "$a" ] || python3 "$gen" "$a" "$files" 2>/dev/null
[ -f "$b" ] || python3 "$gen" "$b" "$files" --mutate $((files / 10 > 0 ? files / 10 : 1)) 2>/dev/null # 10 differ
if [ ! -f "$shuffled" ]; then
  {
    awk '/^\.\// { exit } { print }' "$a"                             # the header and "."
    grep '^\./' "$a" | grep ' type=dir' | LC_ALL=C sort               # each after its folder
    grep '^\./' "$a" | grep -v ' type=dir' | shuf                     # anywhere below it
    awk 'seen && /^#/ { print } /^\.\// { seen = 1 }' "$a"            # the end line
  } >"$shuffled.part"
  mv "$shuffled.part" "$shuffled"
fi
trap 'rm -f "$runlog" "$cpulog"' EXIT

echo "machine: $(nproc) cores, load $(load)"
cat "$a" "$b" "$shuffled" >/dev/null # into the page cache
for round in $(seq "$rounds"); do
  peak "$pairview" --check -q "$a" "$b"
  echo "in order, $files files a side: ${elapsed} s, ${cpu} s CPU, $((kb / 1024)) MB peak"
  peak "$pairview" --check -q "$shuffled" "$b"
  echo "shuffled against in order: ${elapsed} s, ${cpu} s CPU, $((kb / 1024)) MB peak"
done
echo "load after: $(load)"
