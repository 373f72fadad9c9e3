#!/usr/bin/env bash
# Pairview against diff -rq on one workload, hot cache, several rounds: prints each
# round, the medians and the ratio Pairview / diff.
# Usage: bench/compare.sh W1|W2|W3|W4 DATA_FOLDER [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
w=$1 data=$(realpath -m "$2/$1") rounds=${3:-5}
[ -x build/bench/pairview_bench ] || { cmake --preset release >/dev/null && cmake --build --preset release --target pairview_bench; }
[ -d "$data/A" ] || python3 bench/generate.py "$w" "$data"
a="$data/A" b="$data/B"

seconds() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; awk -v a="$(date +%s.%N)" -v b="$s" "BEGIN { printf \"%.3f\\n\", a - b }"; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# Warm the page cache first, then alternate the two tools.
diff -rq "$a" "$b" >/dev/null 2>&1 || true
build/bench/pairview_bench "$a" "$b"
p=() d=()
for i in $(seq "$rounds"); do
  p+=("$(seconds build/bench/pairview_bench "$a" "$b")")
  d+=("$(seconds diff -rq "$a" "$b")")
  echo "round $i: pairview ${p[-1]} s, diff -rq ${d[-1]} s"
done
pm=$(printf '%s\n' "${p[@]}" | median)
dm=$(printf '%s\n' "${d[@]}" | median)
echo "$w median: pairview $pm s, diff -rq $dm s, ratio $(awk -v p="$pm" -v d="$dm" "BEGIN { printf \"%.3f\", p / d }")"
