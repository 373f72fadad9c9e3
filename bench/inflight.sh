#!/usr/bin/env bash
# How the time to list folders and to read files scales with the number of requests in
# flight: runs the plain parallel reader (bench/parallel_read.cpp) over the given folders
# with each reader count, in interleaved rounds, nothing cached before any run; prints
# each run and the medians of listing, reading and both.
#
# Usage: bench/inflight.sh [--netfs RTT_MS] [--rounds R] READERS FOLDER...
#   READERS         reader counts, e.g. "1 4 16 32 64 128"
#   --netfs RTT_MS  every FOLDER is read through its own network mount (see compare.sh)
#   --rounds R      rounds (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
rounds=3 netfs=
while [ $# -gt 0 ]; do
  case $1 in
    --netfs) [ $# -ge 2 ] || usage; netfs=$2; shift 2 ;;
    --rounds) [ $# -ge 2 ] || usage; rounds=$2; shift 2 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
read -ra counts <<<"$1"
shift
need_root "$0"
build_floor
folders=()
for f in "$@"; do
  f=$(realpath "$f")
  if [ -n "$netfs" ]; then
    [ ${#netfs_points[@]} -gt 0 ] || netfs_init "$netfs"
    netfs_add "$f" f
  fi
  folders+=("$f")
done

echo "${netfs:+netfs $netfs ms, }cold: ${folders[*]}; $rounds rounds; load $(load)"
declare -A lists reads totals
for r in $(seq "$rounds"); do
  for n in "${counts[@]}"; do
    [ -z "$netfs" ] || netfs_remount
    drop_caches
    timed 0 "$floor_tool" -j "$n" "${folders[@]}"
    echo "round $r, readers $n: $(tail -n 2 "$runlog" | paste -sd' ')"
    # "list L s, read R s, total T s"
    set -- $(tail -n 1 "$runlog" | tr -d ',')
    lists[$n]+="$2 " reads[$n]+="$5 " totals[$n]+="$8 "
  done
done
for n in "${counts[@]}"; do
  printf 'readers %4d: list %7.3f s, read %7.3f s, total %7.3f s (medians)\n' "$n" \
    "$(printf '%s\n' ${lists[$n]} | median)" "$(printf '%s\n' ${reads[$n]} | median)" \
    "$(printf '%s\n' ${totals[$n]} | median)"
done
echo "load $(load)"
