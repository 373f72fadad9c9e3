#!/usr/bin/env bash
# What --compare=all costs: pairview --check with it against the same check without it, hot,
# in interleaved rounds (wall and CPU time, user + system), on W1 and W4; then the peak
# memory of both, streamed and over whole trees (PAIRVIEW_STREAM=0), per entry.
# Targets: <= 1.3 x the time, <= 8 B per entry more.
#
# Usage: bench/fields.sh DATA_FOLDER [rounds] [workloads]   (default 5 rounds, "W1 W4")
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh
scripts/install-deps time # GNU time, for the peak memory
[ $# -ge 1 ] || { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
data=$(realpath -m "$1") rounds=${2:-5} workloads=${3:-W1 W4}
[ -x build/pairview ] || { cmake --preset release >/dev/null && cmake --build --preset release --target pairview; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "machine: $(nproc) cores, load $(load)"
syscall_cost
for w in $workloads; do
  [ -d "$data/$w/A" ] || python3 bench/generate.py "$w" "$data/$w" --differences 5 >/dev/null
  a=$data/$w/A b=$data/$w/B
  entries=$(find "$a" "$b" | wc -l)
  plain=(build/pairview --check -q "$a" "$b")
  fields=(build/pairview --check -q --compare=all "$a" "$b")
  timed 1 "${plain[@]}"  # into the page cache
  timed 1 "${fields[@]}"
  declare -A wall=() cpus=()
  for r in $(seq "$rounds"); do
    timed 1 "${plain[@]}"
    wall[plain]+="$elapsed " cpus[plain]+="$cpu "
    line="$w round $r: plain $elapsed s (CPU $cpu s)"
    timed 1 "${fields[@]}"
    wall[fields]+="$elapsed " cpus[fields]+="$cpu "
    echo "$line, --compare=all $elapsed s (CPU $cpu s)"
  done
  wp=$(printf '%s\n' ${wall[plain]} | median) wf=$(printf '%s\n' ${wall[fields]} | median)
  cp=$(printf '%s\n' ${cpus[plain]} | median) cf=$(printf '%s\n' ${cpus[fields]} | median)
  echo "$w hot medians: plain $wp s (CPU $cp s), --compare=all $wf s (CPU $cf s);" \
    "ratio wall $(ratio "$wf" "$wp"), CPU $(ratio "$cf" "$cp") (target <= 1.3); load $(load)"
  (build/pairview --check --compare=all "$a" "$b" || true) | tail -n 1 | sed "s/^/  $w --compare=all: /"
  for stream in 1 0; do
    kb=()
    for cmd in plain fields; do
      [ $cmd = plain ] && run=("${plain[@]}") || run=("${fields[@]}")
      PAIRVIEW_STREAM=$stream /usr/bin/time -f "%M" -o "$scratch/time" "${run[@]}" >/dev/null 2>&1 || true
      kb+=("$(tail -n 1 "$scratch/time")")
    done
    echo "$w $([ $stream = 1 ] && echo streamed || echo 'whole trees'): peak ${kb[0]} KB plain," \
      "${kb[1]} KB --compare=all: $(awk -v a="${kb[1]}" -v b="${kb[0]}" -v n="$entries" \
        'BEGIN { printf "%.2f", (a - b) * 1024 / n }') B per entry more ($entries entries; target <= 8)"
  done
done
