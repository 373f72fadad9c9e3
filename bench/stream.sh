#!/usr/bin/env bash
# The streamed run: time and peak memory of --check where both trees do not fit, and runs
# that stop and go on from their checkpoint.
#   manifests: two synthetic manifests of N files a side (../shared/tools/gen-manifest),
#              10 of them differing, and a tenth of them (findings out of memory), streamed;
#              --json of the latter (every finding printed again at the end);
#   large:     the same with LARGE files a side (100 million: two 9 GB manifests), when given;
#   W4:        --check streamed against PAIRVIEW_STREAM=0 (both trees held), hot;
#   slices:    the manifests with --checkpoint and --time-limit=1s, again until a verdict:
#              the entries each slice reaches, and the last slice's output against an
#              unbroken run's;
#   resume:    W4 and the manifests with --checkpoint, killed with SIGKILL at a random moment
#              and started again: the CPU time of both runs less an unbroken run's, that is
#              the work done twice (what came after the last place, and the way back to it);
#   kill:      W4 with differences, --checkpoint, killed with SIGKILL at a random moment and
#              started again until it ends; its output against an unbroken run's.
# usage: bench/stream.sh DATA_FOLDER [files a side (10000000)] [kill trials (20)] [rounds (3)]
#                        [LARGE files a side (0: none)]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
data=$(realpath -m "${1:?usage: bench/stream.sh DATA_FOLDER [files] [trials] [rounds] [large]}")
files=${2:-10000000} trials=${3:-20} rounds=${4:-3} large=${5:-0}
gen=${GEN_MANIFEST:-../shared/tools/gen-manifest}
scripts/install-deps time python3 g++ # GNU time's peak memory; the generators; syscall_cost
[ -x build/pairview ] || { cmake --preset release >/dev/null && cmake --build --preset release --target pairview; }
mkdir -p "$data"
# manifests NAME FILES: the pair a (as generated) and b (10 differ), and c (a tenth differ).
manifests() {
  local n=$1
  [ -f "$data/m$n-a.mtree" ] || python3 "$gen" "$data/m$n-a.mtree" "$n" 2>/dev/null
  [ -f "$data/m$n-b.mtree" ] ||
    python3 "$gen" "$data/m$n-b.mtree" "$n" --mutate $((n / 10 > 0 ? n / 10 : 1)) 2>/dev/null
  [ -f "$data/m$n-c.mtree" ] || [ "$n" != "$files" ] ||
    python3 "$gen" "$data/m$n-c.mtree" "$n" --mutate 10 2>/dev/null
}
manifests "$files"
[ "$large" = 0 ] || manifests "$large"
a=$data/m$files-a.mtree b=$data/m$files-b.mtree c=$data/m$files-c.mtree
[ -d "$data/W4/A" ] || python3 bench/generate.py W4 "$data/W4" --differences 5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$runlog" "$cpulog"' EXIT
mb() { echo "$((kb / 1024)) MB peak"; }

syscall_cost
echo "machine: $(nproc) cores, load $(load)"
for round in $(seq "$rounds"); do
  peak build/pairview --check -q "$a" "$b"
  echo "manifests, $files files a side, 10 differ: ${elapsed} s (cpu ${cpu} s), $(mb)"
  peak build/pairview --check -q "$a" "$c"
  echo "manifests, $files files a side, $((files / 10)) differ: ${elapsed} s (cpu ${cpu} s), $(mb)"
  peak sh -c 'exec "$@" >/dev/null' sh build/pairview --check --json "$a" "$c"
  echo "the same, --json: ${elapsed} s (cpu ${cpu} s), $(mb)"
done
if [ "$large" != 0 ]; then
  build/pairview --check -q "$data/m$large-a.mtree" "$data/m$large-b.mtree" || true # cache
  for round in $(seq "$rounds"); do
    peak build/pairview --check -q "$data/m$large-a.mtree" "$data/m$large-b.mtree"
    echo "manifests, $large files a side, 10 differ: ${elapsed} s (cpu ${cpu} s), $(mb)"
  done
fi
build/pairview --check -q "$data/W4/A" "$data/W4/B" || true # into the page cache
for round in $(seq "$rounds"); do
  for stream in 1 0; do
    PAIRVIEW_STREAM=$stream peak build/pairview --check -q "$data/W4/A" "$data/W4/B"
    echo "W4 hot, $([ $stream = 1 ] && echo streamed || echo 'whole trees'):" \
      "${elapsed} s (cpu ${cpu} s), $(mb)"
  done
done

# One-second slices of the manifests until one gives the verdict.
build/pairview --check "$a" "$b" >"$scratch/unbroken" 2>/dev/null || true
rm -f "$scratch/cp"
reached=()
for slice in $(seq 100); do
  rc=0
  build/pairview --check --checkpoint="$scratch/cp" --time-limit=1s "$a" "$b" \
    >"$scratch/out" 2>/dev/null || rc=$?
  [ "$rc" = 2 ] || break
  reached+=("$(sed -n 's/.*stopped at the time limit after \([0-9,]*\) entries.*/\1/p' "$scratch/out")")
done
cmp -s "$scratch/out" "$scratch/unbroken" && same=yes || same=no
echo "slices of 1 s: ${#reached[@]} stopped at ${reached[*]:-nothing}, then the verdict;" \
  "the unbroken run's output: $same"

# cpu_of PID: user + system seconds of a running process.
cpu_of() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / hz }' \
    "/proc/$1/stat"
}
# Killed at a random moment within the first 4/5 of an unbroken run, then started again:
# what both took less what the unbroken run took, in wall and in CPU seconds (the killed
# run's CPU read just before the kill).
resume_cost() {
  local label=$1 unbroken_cpu unbroken_wall killed_cpu at walls=() cpus=()
  shift
  peak build/pairview --check -q "$@"
  unbroken_cpu=$cpu unbroken_wall=$elapsed
  for trial in $(seq 5); do
    rm -f "$scratch/cp"
    at=$(awk -v r=$RANDOM -v w="$unbroken_wall" \
      'BEGIN { printf "%.2f", 0.5 + (w * 0.8 - 0.5) * (r % 1000) / 1000 }')
    build/pairview --check -q --checkpoint="$scratch/cp" "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep "$at"
    killed_cpu=$(cpu_of "$pid" 2>/dev/null || echo 0)
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    peak build/pairview --check -q --checkpoint="$scratch/cp" "$@"
    walls+=("$(awk -v k="$at" -v r="$elapsed" -v u="$unbroken_wall" 'BEGIN { printf "%.2f", k + r - u }')")
    cpus+=("$(awk -v k="$killed_cpu" -v r="$cpu" -v u="$unbroken_cpu" 'BEGIN { printf "%.2f", k + r - u }')")
  done
  echo "$label, killed and started again, done twice (median of 5):" \
    "$(printf '%s\n' "${walls[@]}" | median) s wall (${walls[*]}; unbroken ${unbroken_wall} s)," \
    "$(printf '%s\n' "${cpus[@]}" | median) s cpu (${cpus[*]}; unbroken ${unbroken_cpu} s)"
}
resume_cost "manifests, $files files a side" "$a" "$b"
resume_cost "W4 hot" "$data/W4/A" "$data/W4/B"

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
