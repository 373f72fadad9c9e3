#!/usr/bin/env bash
# Pairview against diff -rq and rsync -rcn on one workload, in interleaved rounds: prints
# each round, the medians and the ratios Pairview / diff and Pairview / rsync.
#
# Usage: bench/compare.sh [--cold | --netfs RTT_MS] [--tool bench|check] [--readers N]
#                         W1|W2|W3|W4|WN DATA_FOLDER [rounds]
#
#   (no mode)       hot cache: every tool runs once untimed first
#   --cold          the page cache is dropped before every timed run of every tool (root)
#   --netfs RTT_MS  tree B is read through a network mount (netfs-mount; NETFS_MOUNT names
#                   it, default ../shared/tools/netfs-mount) with that round-trip time,
#                   mounted afresh and with the page cache dropped before every timed run
#   --tool bench    times build/bench/pairview_bench A B (the window's run; the default)
#   --tool check    times build/pairview --check -q A B (the headless check)
#   --readers N     readers of the floor (default 64)
#   PAIRVIEW_CMD    any other Pairview command line; the two folders are appended
#
# In --cold and --netfs the floor is timed too: a plain parallel reader
# (bench/parallel_read.cpp) that lists both trees and reads every file with N readers.
# On a hot cache two floors of the floor folder are (FLOOR_SRC names it, default
# ../shared/tools/floor), each on 2 threads: `checked` (open, read, an fstat of each file
# after its read, one close_range per 64 pairs: as much checked as Pairview checks) and
# `nofstat` (open, read in 64 KiB blocks, close: the floor of large files).
# Every run's CPU time (user + system) is taken as well, and printed per file pair; so is
# the cost of a bare system call on the machine, which tells what kind of machine it is.
# The data is generated in DATA_FOLDER/WORKLOAD once, with 5 differences.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
scripts/install-deps rsync diffutils # the tools timed against Pairview

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
mode=hot tool=bench readers=64
while [ $# -gt 0 ]; do
  case $1 in
    --cold) mode=cold; shift ;;
    --netfs) [ $# -ge 2 ] || usage; mode=netfs rtt=$2; shift 2 ;;
    --tool) [ $# -ge 2 ] || usage; tool=$2; shift 2 ;;
    --readers) [ $# -ge 2 ] || usage; readers=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
w=$1 data=$(realpath -m "$2/$1") rounds=${3:-5}

case $tool in
  bench) pv=(build/bench/pairview_bench) target=pairview_bench ;;
  check) pv=(build/pairview --check -q) target=pairview ;;
  *) usage ;;
esac
if [ -n "${PAIRVIEW_CMD:-}" ]; then
  read -ra pv <<<"$PAIRVIEW_CMD"
elif [ ! -x "${pv[0]}" ]; then
  cmake --preset release >/dev/null && cmake --build --preset release --target "$target"
fi
[ -d "$data/A" ] || python3 bench/generate.py "$w" "$data" --differences 5
a="$data/A" b="$data/B"

case $mode in
  hot) ;;
  cold) need_root --cold ;;
  netfs) netfs_init "$rtt"; netfs_add "$b" b ;;
esac
if [ "$mode" = hot ]; then build_hot_floor; else build_floor; fi
pairs=$(find "$a" -type f | wc -l) # every file of A has its pair, but for the 5 differences

# Every timed run starts from the mode's state: hot, or nothing cached anywhere.
fresh() {
  case $mode in
    hot) ;;
    cold) drop_caches ;;
    netfs) netfs_remount; drop_caches ;;
  esac
}
run_pairview() {
  timed 1 "${pv[@]}" "$a" "$b"
  # The window's run reports trouble in its output, not in its status.
  if grep -q '^error ' "$runlog"; then
    cat "$runlog" >&2
    exit 1
  fi
}

names=(pairview "diff -rq" "rsync -rcn")
if [ "$mode" = hot ]; then names+=("checked" "nofstat"); else names+=("floor -j $readers"); fi
run_tool() {  # INDEX into names
  fresh
  case $1 in
    0) run_pairview ;;
    1) timed 1 diff -rq "$a" "$b" ;;
    2) timed 0 rsync -rcn "$a/" "$b/" ;;
    3) if [ "$mode" = hot ]; then
         timed 1 "$hot_floor_tool" -j 2 checked "$a" "$b"
       else
         timed 0 "$floor_tool" -j "$readers" "$a" "$b"
       fi ;;
    4) timed 1 "$hot_floor_tool" -j 2 nofstat "$a" "$b" ;;
  esac
}

echo "$w, $mode${rtt:+ $rtt ms}: ${pv[*]} A B; $rounds rounds; load $(load)"
syscall_cost
if [ "$mode" = hot ]; then
  for i in "${!names[@]}"; do run_tool "$i"; done
fi
declare -A times cpus
after_run() { if [ "$1" = 1 ] && [ "$2" = 0 ]; then pairview_output=$(cat "$runlog"); fi; }
interleave "$rounds"
echo "pairview, round 1:"
echo "$pairview_output" | grep -v -e "^QStandardPaths" -e "^This plugin" | sed "s/^/  /"

medians=() line="$w $mode${rtt:+ $rtt ms} medians:"
for i in "${!names[@]}"; do
  medians[$i]=$(printf '%s\n' ${times[$i]} | median)
  line+=" ${names[$i]} ${medians[$i]} s,"
done
echo "${line%,}"
line="$w $mode${rtt:+ $rtt ms} ratios: pairview/diff $(ratio "${medians[0]}" "${medians[1]}"), pairview/rsync $(ratio "${medians[0]}" "${medians[2]}")"
if [ "$mode" = hot ]; then
  line+=", pairview/checked $(ratio "${medians[0]}" "${medians[3]}")"
  line+=", pairview/nofstat $(ratio "${medians[0]}" "${medians[4]}")"
else
  line+=", pairview/floor $(ratio "${medians[0]}" "${medians[3]}")"
fi
echo "$line; load $(load)"
line="$w $mode${rtt:+ $rtt ms} CPU per file pair ($pairs pairs), medians:"
for i in "${!names[@]}"; do
  c=$(printf '%s\n' ${cpus[$i]} | median)
  line+=" ${names[$i]} $(awk -v c="$c" -v n="$pairs" 'BEGIN { printf "%.2f", c / n * 1e6 }') us,"
done
echo "${line%,}"
