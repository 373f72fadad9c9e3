#!/usr/bin/env bash
# pairview-mpi against pairview --check (release builds): the same output on W1, on W4
# with differences planted and on W2 (large files, compared by ranges), for 1 to 4 ranks;
# the balance of 4 ranks on W4 (the entries each compared against the mean) and on W2 (the
# bytes each compared by ranges); the bytes sent between ranks per entry compared,
# findings aside; and what 2 ranks on this one machine cost against one process, W4 hot
# (wall and CPU seconds, medians of interleaved rounds), with mpirun's own start and end.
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
[ -d "$data/W2/A" ] || python3 bench/generate.py W2 "$data/W2" --differences 5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "$runlog" "$cpulog"' EXIT
mpi=(mpirun -q --oversubscribe)
[ "$(id -u)" = 0 ] && mpi+=(--allow-run-as-root)
steady() { sed -E 's/"elapsed_ms":[0-9]+/"elapsed_ms":0/' "$1"; }

syscall_cost
echo "load before: $(load)"

# The same output: plain lines and JSON, and the exit status.
for w in W1 W4d W2; do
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

# Very large pairs: 4 ranks on W2 share each pair's bytes by ranges.
PAIRVIEW_MPI_STATS=$scratch/stats "${mpi[@]}" -np 4 build/pairview-mpi --check -q \
  "$data/W2/A" "$data/W2/B" || true
cat "$scratch/stats"
awk '{ b[NR] = $12; s += $12 } END {
  mean = s / NR; worst = 0
  for (i = 1; i <= NR; i++) { d = (b[i] - mean) / mean * 100; if (d < 0) d = -d; if (d > worst) worst = d }
  printf "balance, 4 ranks on W2: mean %.0f bytes a rank compared by ranges, the farthest %.1f %% from it\n", mean, worst
}' "$scratch/stats"
# cost W LABEL=MPIRUN_OPTIONS...: pairview --check against pairview-mpi under each mpirun
# line on W hot, in interleaved rounds; medians of wall and CPU seconds (the ranks' own,
# mpirun's aside).
cost() {
  local w=$1 i label base_w base_c
  shift
  build/pairview --check -q "$data/$w/A" "$data/$w/B" >/dev/null || true # into the page cache
  rm -f "$scratch"/cost.*
  for round in $(seq "$rounds"); do
    timed 1 build/pairview --check -q "$data/$w/A" "$data/$w/B"
    echo "$elapsed $cpu" >>"$scratch/cost.0"
    i=0
    for label in "$@"; do
      i=$((i + 1))
      # shellcheck disable=SC2086 # the options are words
      timed 1 env PAIRVIEW_MPI_STATS="$scratch/cost.stats" "${mpi[@]}" ${label#*=} \
        build/pairview-mpi --check -q "$data/$w/A" "$data/$w/B"
      # The ranks' own CPU, as each measures itself at its end: mpirun does not always wait
      # for the ranks of a job that ended with a status other than 0, and their time is lost
      # to `times` then.
      cpu=$(awk '{ s += $NF } END { printf "%.3f", s / 1e6 }' "$scratch/cost.stats")
      echo "$elapsed $cpu" >>"$scratch/cost.$i"
    done
  done
  base_w=$(cut -d' ' -f1 "$scratch/cost.0" | median) base_c=$(cut -d' ' -f2 "$scratch/cost.0" | median)
  echo "$w hot, pairview --check: ${base_w} s wall, ${base_c} s CPU (medians of $rounds)"
  i=0
  for label in "$@"; do
    i=$((i + 1))
    w2=$(cut -d' ' -f1 "$scratch/cost.$i" | median) c2=$(cut -d' ' -f2 "$scratch/cost.$i" | median)
    echo "$w hot, ${label%%=*}: ${w2} s wall, ${c2} s CPU; $(ratio "$w2" "$base_w") x the wall time, $(ratio "$c2" "$base_c") x the CPU time"
  done
}
cost W2 "4 ranks (mpirun --mca odls_base_sigkill_timeout 0, see below)=--mca odls_base_sigkill_timeout 0 -np 4"

# mpirun's own cost: starting 2 ranks and ending them on two empty folders (status 0), and
# the second it waits before it kills a job of which a rank ended with a status other than
# 0, as a check that finds differences does (odls_base_sigkill_timeout, 1 s by default).
mkdir -p "$scratch/e1" "$scratch/e2"
: >"$scratch/empty"
for round in $(seq "$rounds"); do
  timed 0 "${mpi[@]}" -np 2 build/pairview-mpi --check -q "$scratch/e1" "$scratch/e2"
  echo "$elapsed" >>"$scratch/empty"
done
echo "2 ranks on two empty folders: $(median <"$scratch/empty") s wall (mpirun, MPI_Init, MPI_Finalize)"

# Cost on one machine: one process against 2 ranks, W4 hot; and 2 ranks without mpirun's
# second at the end.
cost W4d "2 ranks=-np 2" "2 ranks, mpirun --mca odls_base_sigkill_timeout 0=--mca odls_base_sigkill_timeout 0 -np 2"
echo "load after: $(load)"
