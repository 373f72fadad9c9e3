# Shared by the benchmark scripts (sourced from the repository's root): timing, medians,
# cold caches, the network mount and the floor reader.

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# timed OK_MAX CMD...: runs CMD with its output in $runlog and leaves the seconds in $elapsed.
# An exit status above OK_MAX (diff says 1 for "differ") stops the benchmark: the time of a
# run that failed means nothing.
# It also leaves the CPU seconds (user + system, every thread) that CMD took in $cpu.
runlog=$(mktemp) cpulog=$(mktemp)
# `times` runs in this shell itself: a subshell's count of children starts at zero.
children_cpu() {  # user + system seconds of the children in the last `times >"$cpulog"`
  awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, "m"); s += t[1] * 60 + t[2] } print s }' "$cpulog"
}
timed() {
  local okmax=$1 start rc=0 cpu0
  shift
  times >"$cpulog"
  cpu0=$(children_cpu)
  start=$(date +%s.%N)
  "$@" >"$runlog" 2>&1 || rc=$?
  elapsed=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { printf "%.3f", a - b }')
  times >"$cpulog"
  cpu=$(awk -v a="$(children_cpu)" -v b="$cpu0" 'BEGIN { printf "%.3f", a - b }')
  if [ "$rc" -gt "$okmax" ]; then
    echo "failed with status $rc: $*" >&2
    tail -n 20 "$runlog" >&2
    exit 1
  fi
}

# peak CMD...: runs CMD under GNU time with its output in $runlog; leaves the wall seconds in
# $elapsed, user+sys in $cpu and the peak resident KB in $kb. A status above 1 ("differ")
# stops the benchmark.
peak() {
  local rc=0 user sys
  /usr/bin/time -f "%e %U %S %M" -o "$cpulog" "$@" >"$runlog" 2>&1 || rc=$?
  [ "$rc" -le 1 ] || { echo "failed with status $rc: $*" >&2; tail -n 20 "$runlog" >&2; exit 1; }
  read -r elapsed user sys kb < <(tail -n 1 "$cpulog")
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

# interleave ROUNDS: in each round, run_tool INDEX for every index of names (both the
# caller's), one after the other; prints each round and adds the seconds and CPU of each
# run to times[INDEX] and cpus[INDEX] (the caller declares them). after_run ROUND INDEX is
# called after each run when the caller defines it.
interleave() {
  local r i line
  for r in $(seq "$1"); do
    line="round $r:"
    for i in "${!names[@]}"; do
      run_tool "$i"
      times[$i]+="$elapsed "
      cpus[$i]+="$cpu "
      line+=" ${names[$i]} $elapsed s (CPU $cpu s),"
      if declare -F after_run >/dev/null; then after_run "$r" "$i"; fi
    done
    echo "${line%,}"
  done
}

drop_caches() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
need_root() {
  [ -w /proc/sys/vm/drop_caches ] || { echo "$1 needs root (it drops the page cache)" >&2; exit 2; }
}

# The hot floor: standalone comparers from the floor folder, built from its sources there
# (FLOOR_SRC names the folder, default ../shared/tools/floor).
hot_floor_tool=build/bench/floor_sync
build_hot_floor() {
  local src=${FLOOR_SRC:-../shared/tools/floor}
  [ -f "$src/floor_sync.cpp" ] || { echo "floor sources not found in $src; set FLOOR_SRC" >&2; exit 2; }
  [ "$hot_floor_tool" -nt "$src/floor_sync.cpp" ] && return
  mkdir -p "$(dirname "$hot_floor_tool")"
  g++ -O2 -std=c++20 -pthread -Wall -Wextra -I"$src" "$src/floor_sync.cpp" -o "$hot_floor_tool"
}

# syscall_cost: prints what a bare system call costs here, and the cores.
syscall_cost() {
  local tool=build/bench/syscall_cost
  if [ ! "$tool" -nt bench/syscall_cost.cpp ]; then
    mkdir -p "$(dirname "$tool")"
    g++ -O2 -std=c++20 -pthread -Wall -Wextra bench/syscall_cost.cpp -o "$tool"
  fi
  "$tool"
}

# The plain parallel reader: built on its own, it is not part of the project.
floor_tool=build/bench/parallel_read
build_floor() {
  [ "$floor_tool" -nt bench/parallel_read.cpp ] && return
  mkdir -p "$(dirname "$floor_tool")"
  g++ -O2 -std=c++20 -pthread -Wall -Wextra bench/parallel_read.cpp -o "$floor_tool"
}

# Network mounts: netfs_add FOLDER prints the mount point it will use; netfs_remount
# mounts every added folder afresh, so that the next run starts with empty caches (a new
# connection, as to a server). Everything is unmounted on every way out.
netfs_tool=${NETFS_MOUNT:-../shared/tools/netfs-mount}
netfs_rtt=2
netfs_folders=() netfs_points=()
netfs_init() {
  netfs_rtt=$1
  [ -x "$netfs_tool" ] || { echo "netfs-mount not found at $netfs_tool; set NETFS_MOUNT" >&2; exit 2; }
  need_root --netfs
}
netfs_add() {  # FOLDER VAR: mounts FOLDER on the next remount and names its mount point in VAR
  local point
  point=$(mktemp -d "${TMPDIR:-/tmp}/pairview-netfs.XXXXXX")
  netfs_folders+=("$1") netfs_points+=("$point")
  printf -v "$2" '%s' "$point"
}
netfs_down() {
  local point
  for point in "${netfs_points[@]}"; do
    "$netfs_tool" down "$point" >/dev/null 2>&1 || true
  done
}
netfs_remount() {
  netfs_down
  local i
  for i in "${!netfs_points[@]}"; do
    "$netfs_tool" up "${netfs_folders[$i]}" "${netfs_points[$i]}" "$netfs_rtt" >/dev/null
  done
}
cleanup() {
  netfs_down
  local point
  for point in "${netfs_points[@]}"; do
    rmdir "$point" 2>/dev/null || true
  done
  rm -f "$runlog" "$cpulog"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
