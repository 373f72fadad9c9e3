#!/usr/bin/env bash
# Times manifests on a hot cache, in interleaved rounds, with wall and CPU time (user+sys):
#   W1: pairview --manifest (SHA-256) against pairview --check W1/A W1/B;
#   W1: W1/A against the manifest of W1/B (xxh128) against pairview --check W1/A W1/B;
#   W2: pairview --manifest (SHA-256) in GB/s against two cores of `openssl speed -evp sha256`;
#   W1: the memory of a manifest side (build/bench/pairview_bench, one round).
# usage: bench/manifest.sh DATA_FOLDER [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
data=$(realpath -m "${1:?usage: bench/manifest.sh DATA_FOLDER [rounds]}") rounds=${2:-5}
[ -x build/pairview ] && [ -x build/bench/pairview_bench ] ||
  { cmake --preset release >/dev/null && cmake --build --preset release --target pairview pairview_bench; }
for w in W1 W2; do
  [ -d "$data/$w/A" ] || python3 bench/generate.py "$w" "$data/$w" --differences 5
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$runlog"' EXIT

# cpu CMD...: like timed, and leaves user+sys seconds in $cpu.
cpu() {
  local start rc=0
  start=$(date +%s.%N)
  /usr/bin/time -f "%U %S" -o "$scratch/time" "$@" >"$runlog" 2>&1 || rc=$?
  elapsed=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
  [ "$rc" -le 1 ] || { echo "failed with status $rc: $*" >&2; tail -n 20 "$runlog" >&2; exit 1; }
  cpu=$(awk '{ printf "%.3f", $1 + $2 }' "$scratch/time")
}

w1=$data/W1 w2=$data/W2
build/pairview --manifest --digest=xxh128 -o "$scratch/W1B.xxh128.mtree" "$w1/B"
# Every tool once untimed: all of it is in the page cache.
build/pairview --check -q "$w1/A" "$w1/B" || true
build/pairview --manifest "$w2/A" >/dev/null

declare -A wall cpus
add() { wall[$1]+="$elapsed " cpus[$1]+="$cpu "; }
for round in $(seq "$rounds"); do
  cpu build/pairview --check -q "$w1/A" "$w1/B"; add check
  cpu build/pairview --manifest -o "$scratch/W1A.mtree" "$w1/A"; add manifest
  cpu build/pairview --check -q "$w1/A" "$scratch/W1B.xxh128.mtree"; add against
  cpu build/pairview --manifest -o "$scratch/W2A.mtree" "$w2/A"; add w2manifest
  echo "round $round: check ${wall[check]##* } manifest ${wall[manifest]##* } ... (load $(load))" |
    sed 's/  */ /g'
done
med() { tr ' ' '\n' <<<"$1" | grep . | median; }
w2bytes=$(du -sb "$w2/A" | cut -f1)
openssl=$(openssl speed -evp sha256 -seconds 2 -bytes 1048576 2>/dev/null |
  awk '/^sha256/ { v = $NF; sub(/k$/, "", v); print v * 1000 }')
printf '%-44s %8s %8s\n' "" "wall s" "cpu s"
for k in check manifest against w2manifest; do
  printf '%-44s %8s %8s\n' "$k" "$(med "${wall[$k]}")" "$(med "${cpus[$k]}")"
done
echo "W1 --manifest / --check:               wall $(ratio "$(med "${wall[manifest]}")" "$(med "${wall[check]}")"), cpu $(ratio "$(med "${cpus[manifest]}")" "$(med "${cpus[check]}")")  (target <= 1.5)"
echo "W1 A against B's xxh128 manifest / --check: wall $(ratio "$(med "${wall[against]}")" "$(med "${wall[check]}")"), cpu $(ratio "$(med "${cpus[against]}")" "$(med "${cpus[check]}")")  (target <= 1.2)"
rate=$(awk -v b="$w2bytes" -v t="$(med "${wall[w2manifest]}")" 'BEGIN { printf "%.0f", b / t }')
echo "W2 --manifest: $(awk -v r="$rate" 'BEGIN { printf "%.2f", r / 1e9 }') GB/s; openssl speed -evp sha256, one core: $(awk -v r="$openssl" 'BEGIN { printf "%.2f", r / 1e9 }') GB/s; ratio to two cores $(ratio "$rate" "$(awk -v r="$openssl" 'BEGIN { print 2 * r }')")  (target >= 0.8)"
build/bench/pairview_bench "$w1/A" "$scratch/W1B.xxh128.mtree" | grep -E 'result|manifest|memory'
