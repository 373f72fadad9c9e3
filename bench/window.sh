#!/usr/bin/env bash
# The window against the command line on one workload, hot, in interleaved rounds: the
# window's run (build/bench/pairview_bench --window, offscreen, from the Compare action to
# the result line) against `pairview --check -q` (the whole process). Prints each round,
# the medians (time and CPU, user + system of the whole process) and window / --check.
#
# Usage: bench/window.sh W1|W2|W3|W4|WN DATA_FOLDER [rounds]
#
#   BEFORE  another pairview_bench (a build of another commit) timed in the same rounds
#   CHECK   another pairview for the --check column
#
# The data is generated in DATA_FOLDER/WORKLOAD once, with 5 differences.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 2 ] || usage
w=$1 data=$(realpath -m "$2/$1") rounds=${3:-7}
bench=build/bench/pairview_bench check=${CHECK:-build/pairview}
if [ ! -x "$bench" ] || [ ! -x build/pairview ]; then
  cmake --preset release >/dev/null && cmake --build --preset release --target pairview pairview_bench
fi
[ -d "$data/A" ] || python3 bench/generate.py "$w" "$data" --differences 5
a="$data/A" b="$data/B"

names=(window --check) cmds=("$bench --window" "$check --check -q")
if [ -n "${BEFORE:-}" ]; then names+=(before); cmds+=("$BEFORE --window"); fi

run_tool() {  # INDEX: leaves the seconds in $elapsed, the CPU in $cpu
  local cmd
  read -ra cmd <<<"${cmds[$1]}"
  timed 1 "${cmd[@]}" "$a" "$b"
  if [ "${names[$1]}" != --check ]; then
    if grep -q '^error ' "$runlog"; then cat "$runlog" >&2; exit 1; fi
    # The run itself, not the window's start: the driver's total.
    elapsed=$(awk '$1 == "total" { print $2 }' "$runlog")
  fi
}

echo "$w hot: ${cmds[*]}; $rounds rounds; load $(load)"
syscall_cost
for i in "${!names[@]}"; do run_tool "$i"; done # untimed: the cache is hot after it
declare -A times cpus
interleave "$rounds"
line="$w hot medians:"
for i in "${!names[@]}"; do
  t[$i]=$(printf '%s\n' ${times[$i]} | median)
  c[$i]=$(printf '%s\n' ${cpus[$i]} | median)
  line+=" ${names[$i]} ${t[$i]} s (CPU ${c[$i]} s),"
done
echo "${line%,}"
line="$w hot ratios: window/--check $(ratio "${t[0]}" "${t[1]}") (CPU $(ratio "${c[0]}" "${c[1]}"))"
[ -n "${BEFORE:-}" ] && line+=", before/--check $(ratio "${t[2]}" "${t[1]}") (CPU $(ratio "${c[2]}" "${c[1]}"))"
echo "$line; load $(load)"
