#!/usr/bin/env bash
# A far side against a network mount: the same comparison of A and B, once with B read
# through a network mount (netfs-mount) and once with B on the far side over ssh through
# the same relay, in interleaved rounds, each from an empty page cache. Prints each round,
# the medians (wall and CPU time), the ratio far / mount, the bytes per entry that crossed
# the relay, and where the far run's time goes.
#
# Usage: bench/far.sh W1|W2|W3|W4|WN DATA_FOLDER [rounds] [RTT_MS]   (default 3 rounds, 2 ms)
#        PAIRVIEW=path/to/pairview names the program (default build/pairview, Release)
#
# Needs root (it drops the page cache and mounts), the relay's ports 2722 and 2723 on
# 127.0.0.1, python3, sshfs and openssh-server (netfs-mount installs them). NETFS_MOUNT
# names netfs-mount (default ../shared/tools/netfs-mount).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/common.sh

[ $# -ge 2 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
w=$1 data=$(realpath -m "$2/$1") rounds=${3:-3} rtt=${4:-2}
pv=$(realpath -m "${PAIRVIEW:-build/pairview}")
[ -x "$pv" ] || { cmake --preset release >/dev/null && cmake --build --preset release --target pairview; }
[ -d "$data/A" ] || python3 bench/generate.py "$w" "$data" --differences 5
a="$data/A" b="$data/B"
entries=$(find "$b" -mindepth 1 | wc -l)

netfs_init "$rtt"
netfs_add "$b" mount
ssh_command=$("$netfs_tool" ssh "$rtt")

# The far program runs under the far shell's clock: its wall and CPU time land in farlog.
farlog=$(mktemp) wrapper=$(mktemp)
trap 'cleanup; rm -f "$farlog" "$wrapper"' EXIT
cat >"$wrapper" <<SH
#!/bin/bash
TIMEFORMAT='%R %U %S'
{ time "$pv" "\$@" 2>&3; } 3>&2 2>>"$farlog"
SH
chmod +x "$wrapper"

# clock CMD...: wall, user and system seconds of CMD and its children in $clock.
clock() {
  local t rc=0
  t=$(mktemp)
  { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>"$runlog" || rc=$?; } 2>"$t"
  clock=$(tail -n 1 "$t")
  rm -f "$t"
  if [ "$rc" -gt 1 ]; then
    echo "failed with status $rc: $*" >&2
    cat "$runlog" >&2
    exit 1
  fi
}
cpu() { awk '{ printf "%.2f", $2 + $3 }' <<<"$1"; }
wall() { awk '{ print $1 }' <<<"$1"; }

echo "$w: $entries entries in B, round trip $rtt ms, $rounds rounds; load $(load)"
declare -a mount_wall far_wall far_cpu mount_cpu far_side local_hash bytes
for r in $(seq "$rounds"); do
  netfs_remount
  drop_caches
  clock "$pv" --check -q "$a" "$mount"
  mount_wall+=("$(wall "$clock")") mount_cpu+=("$(cpu "$clock")")
  line="round $r: mount $(wall "$clock") s (CPU $(cpu "$clock") s)"

  drop_caches
  before=$("$netfs_tool" bytes)
  : >"$farlog"
  clock "$pv" --check -q --ssh="$ssh_command" --remote-pairview="$wrapper" "$a" "root@127.0.0.1:$b"
  sleep 0.3 # the relay tallies every 100 ms
  carried=$(($("$netfs_tool" bytes) - before))
  far_wall+=("$(wall "$clock")") far_cpu+=("$(cpu "$clock")") bytes+=("$carried")
  far=$(tail -n 1 "$farlog")
  far_side+=("$(wall "$far")")
  line+=", far $(wall "$clock") s (CPU here $(cpu "$clock") s, there $(cpu "$far") s, far program $(wall "$far") s), $carried bytes"

  # The local side alone: A walked and hashed as the far run hashes it.
  drop_caches
  clock "$pv" --manifest --digest=xxh128 "$a"
  local_hash+=("$(wall "$clock")")
  line+=", local walk and hash $(wall "$clock") s"
  echo "$line"
done

m() { printf '%s\n' "$@" | median; }
mw=$(m "${mount_wall[@]}") fw=$(m "${far_wall[@]}") by=$(m "${bytes[@]}")
echo "$w medians: mount $mw s (CPU $(m "${mount_cpu[@]}") s), far $fw s (CPU $(m "${far_cpu[@]}") s here)"
echo "$w far / mount: $(ratio "$fw" "$mw"); bytes per entry over the relay: $(ratio "$by" "$entries")"
echo "$w far run: far walk and hash $(m "${far_side[@]}") s, local walk and hash $(m "${local_hash[@]}") s; load $(load)"
