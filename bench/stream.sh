#!/usr/bin/env bash
# The streamed run: time and peak memory of --check where both trees do not fit, and runs
# that stop and go on from their checkpoint.
#   manifests: two synthetic manifests of N files a side (../shared/tools/gen-manifest),
#              K of them differing, streamed;
#   W4:        --check streamed against PAIRVIEW_STREAM=0 (both trees held), hot;
#   kill:      W4 with differences, --checkpoint, killed with SIGKILL at a random moment and
#              started again until it ends; its output against an unbroken run's.
# usage: bench/stream.sh DATA_FOLDER [files a side (10000000)] [kill trials (20)] [rounds (3)]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
data=$(realpath -m "${1:?usage: bench/stream.sh DATA_FOLDER [files] [trials] [rounds]}")
files=${2:-10000000} trials=${3:-20} rounds=${4:-3}
gen=${GEN_MANIFEST:-../shared/tools/gen-manifest}
scripts/install-deps time python3 # GNU time's peak memory; the generators
[ -x build/pairview ] || { cmake --preset release >/dev/null && cmake --build --preset release --target pairview; }
mkdir -p "$data"
a=$data/m$files-a.mtree b=$data/m$files-b.mtree
[ -f "$a" ] || python3 "$gen" "$a" "$files" 2>/dev/null
[ -f "$b" ] || python3 "$gen" "$b" "$files" --mutate $((files / 10 > 0 ? files / 10 : 1)) 2>/dev/null
[ -d "$data/W4/A" ] || python3 bench/generate.py W4 "$data/W4" --differences 5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$runlog" "$cpulog"' EXIT

echo "machine: $(nproc) cores, load $(load)"
for round in $(seq "$rounds"); do
  peak build/pairview --check -q "$a" "$b"
  echo "manifests, $files files a side, 10 differ: ${elapsed} s, $((kb / 1024)) MB peak"
done
build/pairview --check -q "$data/W4/A" "$data/W4/B" || true # into the page cache
for round in $(seq "$rounds"); do
  for stream in 1 0; do
    PAIRVIEW_STREAM=$stream peak build/pairview --check -q "$data/W4/A" "$data/W4/B"
    echo "W4 hot, $([ $stream = 1 ] && echo streamed || echo 'whole trees'): ${elapsed} s, $((kb / 1024)) MB peak"
  done
done

# Killed at a random moment of a run, then the same command again until one ends.
build/pairview --check "$data/W4/A" "$data/W4/B" >"$scratch/unbroken" 2>/dev/null || true
same=0
for trial in $(seq "$trials"); do
  rm -f "$scratch/cp"
  starts=0
  while :; do
    starts=$((starts + 1))
    build/pairview --check --checkpoint="$scratch/cp" "$data/W4/A" "$data/W4/B" \
      >"$scratch/out" 2>/dev/null &
    pid=$!
    if [ "$starts" = 1 ]; then
      sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.2 + r % 400 / 100 }')"
      kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null && break
    [ $? -le 1 ] && break
  done
  if cmp -s "$scratch/out" "$scratch/unbroken"; then same=$((same + 1)); fi
done
echo "kill -9 then again: the unbroken run's output in $same trials of $trials"
