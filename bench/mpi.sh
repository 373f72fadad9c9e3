#!/usr/bin/env bash
# pairview-mpi against pairview --check (release builds): the same output on W1 and on W4
# with differences planted, for 1 to 4 ranks; the balance of 4 ranks on W4 (the entries
# each compared against the mean); the bytes sent between ranks per entry compared,
# findings aside; and what 2 ranks on this one machine cost against one process, W4 hot
# (wall and CPU seconds, medians of interleaved rounds).
# usage: bench/mpi.sh DATA_FOLDER [rounds (5)]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
data=$(realpath -m "${1:?usage: bench/mpi.sh DATA_FOLDER [rounds]}")
rounds=${2:-5}
scripts/install-deps python3 openmpi-bin libopenmpi-dev
if [ ! -x build/pairview ] || [ ! -x build/pairview-mpi ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target pairview pairview-mpi
fi
mkdir -p "$data"
[ -d "$data/W1/A" ] || python3 bench/generate.py W1 "$data/W1"
[ -d "$data/W4d/A" ] || python3 bench/generate.py W4 "$data/W4d" --differences 5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$runlog" "$cpulog"' EXIT
mpi=(mpirun -q --oversubscribe)
[ "$(id -u)" = 0 ] && mpi+=(--allow-run-as-root)
steady() { sed -E 's/"elapsed_ms":[0-9]+/"elapsed_ms":0/' "$1"; }

syscall_cost
echo "load before: $(load)"

# The same output: plain lines and JSON, and the exit status.
for w in W1 W4d; do
  for form in "" --json; do
    rc=0
    build/pairview --check $form "$data/$w/A" "$data/$w/B" >"$scratch/ref" 2>&1 || rc=$?
    steady "$scratch/ref" >"$scratch/ref.s"
    for n in 1 2 3 4; do
      mrc=0
      "${mpi[@]}" -np "$n" build/pairview-mpi --check $form "$data/$w/A" "$data/$w/B" \
        >"$scratch/out" 2>&1 || mrc=$?
      steady "$scratch/out" >"$scratch/out.s"
      if cmp -s "$scratch/ref.s" "$scratch/out.s" && [ "$rc" = "$mrc" ]; then
        echo "$w ${form:-lines}, $n ranks: identical to pairview --check (status $rc, $(wc -l <"$scratch/ref") lines)"
      else
        echo "$w ${form:-lines}, $n ranks: DIFFERS (status $rc against $mrc)"
        diff "$scratch/ref.s" "$scratch/out.s" | head -n 10 || true
      fi
    done
  done
done

# Balance and traffic: each rank's entries (pass 1's, as the time limit counts them) and
# the bytes it sent, findings aside.
PAIRVIEW_MPI_STATS=$scratch/stats "${mpi[@]}" -np 4 build/pairview-mpi --check -q \
  "$data/W4d/A" "$data/W4d/B" || true
cat "$scratch/stats"
awk '{ e[NR] = $4; s += $4; b += $8; m += $10 } END {
  mean = s / NR; worst = 0
  for (i = 1; i <= NR; i++) { d = (e[i] - mean) / mean * 100; if (d < 0) d = -d; if (d > worst) worst = d }
  printf "balance, 4 ranks on W4: mean %.0f entries a rank, the farthest %.1f %% from it\n", mean, worst
  printf "traffic, 4 ranks on W4: %d bytes in %d messages for %d entries: %.3f bytes an entry\n", b, m, s, b / s
}' "$scratch/stats"

# Cost on one machine: one process against 2 ranks, W4 hot, interleaved.
build/pairview --check -q "$data/W4d/A" "$data/W4d/B" || true # into the page cache
: >"$scratch/one" && : >"$scratch/two"
for round in $(seq "$rounds"); do
  timed 1 build/pairview --check -q "$data/W4d/A" "$data/W4d/B"
  echo "$elapsed $cpu" >>"$scratch/one"
  timed 1 "${mpi[@]}" -np 2 build/pairview-mpi --check -q "$data/W4d/A" "$data/W4d/B"
  echo "$elapsed $cpu" >>"$scratch/two"
done
w1=$(cut -d' ' -f1 "$scratch/one" | median) c1=$(cut -d' ' -f2 "$scratch/one" | median)
w2=$(cut -d' ' -f1 "$scratch/two" | median) c2=$(cut -d' ' -f2 "$scratch/two" | median)
echo "W4 hot, pairview --check: ${w1} s wall, ${c1} s CPU (medians of $rounds)"
echo "W4 hot, 2 ranks:          ${w2} s wall, ${c2} s CPU; $(ratio "$w2" "$w1") x the wall time, $(ratio "$c2" "$c1") x the CPU time"
echo "load after: $(load)"
