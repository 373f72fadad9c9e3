#!/usr/bin/env bash
# pairview-mpi under mpirun with 1 to 4 ranks against pairview --check on the same folders:
# the same standard output, standard error, exit status, JSON and report, byte for byte
# (the clock's figures aside). A file that changes while it is read. A run in slices with
# a checkpoint. Then its faults: a rank that cannot read what rank 0 can, Ctrl+C to
# mpirun, a rank that dies.
# usage: [PAIRVIEW_CHANGE_ON_READ=libchange_on_read.so] tests/mpi.sh PAIRVIEW PAIRVIEW_MPI [quick]
# quick (for ThreadSanitizer): two ranks on two tables, nothing more.
set -euo pipefail
pairview=$1 shared=$2 quick=${3:-}
work=$(mktemp -d)
trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 ASAN_OPTIONS=detect_leaks=0
failures=0

# mpirun as this machine allows it: as root it must be told, and 4 ranks may share cores.
# -q: mpirun's own notes on a rank's non-zero status would come after ours.
mpi=(mpirun -q --oversubscribe -x ASAN_OPTIONS -x LC_ALL)
[ -n "${TSAN_OPTIONS:-}" ] && mpi+=(-x TSAN_OPTIONS)
[ "$(id -u)" = 0 ] && mpi+=(--allow-run-as-root)
# Open MPI's TCP transport takes its own locks in both orders (ThreadSanitizer says so in
# MPI_Init); one machine needs only shared memory.
[ -n "$quick" ] && ranks=2 && mpi+=(--mca btl self,vader)

# make DIR ENTRY...: "a/b=text" a file, "a/" a folder, "l->target" a symbolic link.
make() {
  local root=$1 e
  shift
  mkdir -p "$root"
  for e in "$@"; do
    case $e in
      *'->'*) mkdir -p "$root/$(dirname "${e%%->*}")"; ln -s "${e#*->}" "$root/${e%%->*}" ;;
      */) mkdir -p "$root/$e" ;;
      *) mkdir -p "$root/$(dirname "${e%%=*}")"; printf '%s' "${e#*=}" >"$root/${e%%=*}" ;;
    esac
  done
}

# The clock's figures: the JSON's elapsed time, the report's dates and duration.
steady() {
  sed -E 's/"elapsed_ms":[0-9]+/"elapsed_ms":0/; s/[A-Z][a-z]+day, [0-9]+ [A-Z][a-z]+ [0-9]+ [0-9:]+/DATE/g; s/Compared in [^<]*</Compared in T</' "$1"
}

# run OUT PROGRAM... : standard output, standard error, status and report in OUT.*
run() {
  local out=$1 rc=0
  shift
  rm -f "$work/report.html"
  "$@" >"$out.out" 2>"$out.err" || rc=$?
  echo "$rc" >"$out.rc"
  steady "$out.out" >"$out.o"
  if [ -f "$work/report.html" ]; then steady "$work/report.html" >"$out.report"; else : >"$out.report"; fi
}

# compared WHAT PART...: each part of $work/mpi.* as in $work/ref.*
compared() {
  local what=$1 part
  shift
  for part in "$@"; do
    if ! cmp -s "$work/ref.$part" "$work/mpi.$part"; then
      echo "FAIL $what: the $part differs"
      diff "$work/ref.$part" "$work/mpi.$part" | head -n 20 || true
      failures=$((failures + 1))
    fi
  done
}

same() { # NAME OPTIONS...: pairview and pairview-mpi with $ranks (1..4) on $work/A, $work/B
  local name=$1 n
  shift
  run "$work/ref" "$pairview" --check "$@" "$work/A" "$work/B"
  echo "$name $*"
  for n in ${ranks:-1 2 3 4}; do
    run "$work/mpi" timeout 120 "${mpi[@]}" -np "$n" "$shared" --check "$@" "$work/A" "$work/B"
    compared "$name ($*), $n ranks" o err rc report
  done
}

# trees "ENTRIES1" "ENTRIES2": $work/A and $work/B afresh, the entries separated by '|'.
trees() {
  local one two
  IFS='|' read -ra one <<<"$1"
  IFS='|' read -ra two <<<"$2"
  rm -rf "$work/A" "$work/B"
  make "$work/A" "${one[@]}"
  make "$work/B" "${two[@]}"
}

# case NAME "ENTRIES1" "ENTRIES2" OPTIONS...: each run with its lines and report, and with
# --json. The JSON comes from the same findings as the lines, so two counts of ranks do for
# it: one rank, and more ranks than folder pairs at the top (each mpirun is seconds here).
case_() {
  local name=$1
  trees "$2" "$3"
  shift 3
  same "$name" --report="$work/report.html" "$@"
  local json="1 3"
  [ -n "$quick" ] && json=2
  ranks=$json same "$name" --json "$@"
}

nfc=$'caf\xc3\xa9.txt' nfd=$'cafe\xcc\x81.txt' raw=$'raw\xff'
case_ "identical" "a/b/c=1|a/d=2|e=3|f/" "a/b/c=1|a/d=2|e=3|f/"
case_ "every kind of difference" \
  "top=1|d1/x=1|d1/only1/deep/y=2|d2/z=same|d3/f=x|g=1" \
  "top=2|d1/x=1|d2/z=same|d2/only2/w=9|d3/|h=1|d4/k=1"
case_ "a file against a folder" "same=1|n/x=1" "same/y=1|n=1"
case_ "case twins, exact first" "Readme=1|README=22|AB/x=1|Ab/y=2" "README=22|readme=1|Ab/y=2|aB/x=1"
case_ "case twin folders paired out of order" \
  "AB/x=1|AB/in/p=1|Ab/y=2|Ab/in/q=1" "Ab/y=2|Ab/in/q=2|aB/x=1|aB/in/p=1|aB/in/r=1"
case_ "notes" "Notes.md=n|$nfc=1|Sub/x=1" "NOTES.md=n|$nfd=1|sub/x=2"
case_ "names that need escapes" $'sp ace/t\tab=1|back\\slash=2|hash#=3|'"$raw/x=1|${raw}f=1" \
  $'sp ace/t\tab=1|back\\slash=3|other=3|'"$raw/x=2"
case_ "links" "t=1|l1->t|l2->nowhere|dl->sub|sub/a=1|sub/up->..|sub/in/top->../.." \
  "t=1|l1->t|l2->elsewhere|sub/a=1|sub/up->..|sub/in/top->../.."
case_ "a selection" "a.txt=1|b.jpg=1|sub.txt/c.jpg=1|sub.txt/d.txt=1|.h.txt=1" \
  "a.txt=2|b.jpg=2|sub.txt/d.txt=2" --include=.txt
case_ "hidden entries and every folder" ".h=1|.d/x=1|a.jpg/b.txt=1|c.txt=1" "a.jpg/b.txt=2|c.txt=1" \
  --include=.txt --every-folder --skip-hidden
case_ "read from the disk" "a=1|b/c=2" "a=1|b/c=3" --from-disk

# Wide and deep: more folder pairs than the ranks split, whole subtrees below; after them
# case twins paired out of order, which two ranks put into spans of their own.
wide1="" wide2=""
for i in $(seq -w 1 80); do
  wide1+="w$i/d/e/f/x=$i|w$i/y=1|"
  wide2+="w$i/d/e/f/x=$i|w$i/y=$((10#$i % 7 == 0 ? 2 : 1))|"
done
case_ "wide and deep" "${wide1}w33/gone/z=1|wAB/x=1|wAb/y=2" "${wide2}w50/new/z=1|wAb/y=2|waB/x=2|waB/z=1"
if [ -n "$quick" ]; then
  [ "$failures" = 0 ] && echo "pairview-mpi: all runs as pairview --check's"
  exit $((failures > 0))
fi

# Its own name in its help, version and usage error, not pairview's.
own=$("$shared" --version; "$shared" --help | sed -n '1p;$p'; "$shared" a b 2>&1 | tail -1) || true
if [ "$own" != "$("$pairview" --version | sed 's/^pairview/pairview-mpi/')
Usage: mpirun [MPIRUN-OPTION]... -np N pairview-mpi --check [OPTION]... FOLDER1 FOLDER2
Full documentation: man pairview-mpi
Try 'pairview-mpi --help' for more information." ]; then
  echo "FAIL its own texts:"
  echo "$own"
  failures=$((failures + 1))
fi

# Very large file pairs, compared by ranges on several ranks: the verdicts, and the bytes
# counted as one walk through their blocks counts them (up to the first difference).
trees "" ""
for side in A B; do
  for f in same late early middle sized; do truncate -s 64M "$work/$side/$f"; done
done
truncate -s 65M "$work/B/sized"
poke() { printf x | dd of="$work/B/$1" bs=1 seek="$2" conv=notrunc status=none; }
poke late $((64 * 1048576 - 3))
poke early 5
poke early $((63 * 1048576))
poke middle $((40 * 1048576 + 7))
ranks="1 2 3 4" same "very large file pairs" --json
same "very large file pairs"

# A file that changes while it is read gives the finding that one process gives: a small
# file in a unit of a rank's own, and a very large pair whose ranges other ranks read while
# the rank that asked holds it open. The library preloaded (PAIRVIEW_CHANGE_ON_READ, set
# by CTest) changes each once a run, whichever process reads it: the small one at its
# first read, the large one at its read at 48 MiB (another rank's range). Reads without
# io_uring, which it cannot see.
changing() { # OUT PROGRAM...: the run on fresh folders
  local out=$1 root
  shift
  trees "top=1|s/y=1|s/t/x=12345678" "top=1|s/y=1|s/t/x=12345678"
  for side in A B; do truncate -s 64M "$work/$side/big"; done
  rm -rf "$work/marks" && mkdir "$work/marks"
  root=$(realpath "$work")
  PAIRVIEW_RING=0 PAIRVIEW_CHANGE_FILES="$root/A/s/t/x:$root/B/big@$((48 << 20))" PAIRVIEW_CHANGE_MARKS="$work/marks" \
    LD_PRELOAD="$PAIRVIEW_CHANGE_ON_READ" ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0" \
    run "$out" "$@" --check "$work/A" "$work/B"
  if ! [ -e "$work/marks/0" ] || ! [ -e "$work/marks/1" ]; then
    echo "FAIL a file changed while it is read: not changed, $*"
    failures=$((failures + 1))
  fi
}
if [ -n "${PAIRVIEW_CHANGE_ON_READ:-}" ]; then
  echo "a file changed while it is read"
  changing "$work/ref" "$pairview"
  if ! grep -qx "File '$work/B/big' changed during the comparison" "$work/ref.out" ||
    ! grep -qx "File '$work/A/s/t/x' changed during the comparison" "$work/ref.out"; then
    echo "FAIL a file changed while it is read: pairview does not say so"
    cat "$work/ref.out" "$work/ref.err"
    failures=$((failures + 1))
  fi
  for n in 2 4; do
    changing "$work/mpi" timeout 120 "${mpi[@]}" -x LD_PRELOAD -x PAIRVIEW_RING -x PAIRVIEW_CHANGE_FILES \
      -x PAIRVIEW_CHANGE_MARKS -np "$n" "$shared"
    compared "a file changed while it is read, $n ranks" o err rc
  done
fi

# Unreadable folders and files: for every rank, the usual findings. Root reads everything,
# so the entries belong to another user and the programs run without the right to
# override file permissions.
if [ "$(id -u)" = 0 ]; then
  blind=(setpriv --bounding-set -dac_override,-dac_read_search)
else
  blind=()
fi
locked() {
  trees "$1" "$2"
  for e in $3; do chmod 000 "$work/A/$e"; done
  [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$work/A"
  chmod -R a+rX "$work/B"
}
locked "locked/|open/a=1|in/secret.bin=1|in/open=1" "locked/x=1|open/a=2|in/secret.bin=1|in/open=2" \
  "locked in/secret.bin"
pairview0=$pairview shared0=$shared
pairview=$work/pv shared=$work/pvm
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${blind[*]:-}" "$pairview0" >"$pairview"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${blind[*]:-}" "$shared0" >"$shared"
chmod +x "$pairview" "$shared"
same "unreadable for every rank"
same "unreadable for every rank" --json
pairview=$pairview0 shared=$shared0

# One rank cannot read what rank 0 can: the job ends with status 2 and names the rank.
# blinded NAME WHAT: rank 0 reads everything, ranks 1 to 3 cannot override permissions;
# WHAT is the finding (a pattern) that a rank cannot read.
blinded() {
  local rc=0
  timeout 120 "${mpi[@]}" -np 1 "$shared" --check "$work/A" "$work/B" : \
    -np 3 "${blind[@]}" "$shared" --check "$work/A" "$work/B" >"$work/out" 2>"$work/err" || rc=$?
  if [ "$rc" != 2 ] || ! grep -Eq "^pairview: Rank [123] cannot read what rank 0 can: $2 cannot be read\. Permission denied\.$" "$work/err" ||
    grep -q '^Result:' "$work/out"; then
    echo "FAIL $1: status $rc"
    cat "$work/out" "$work/err"
    failures=$((failures + 1))
  fi
}
if [ "$(id -u)" = 0 ]; then
  locked "$(for i in 0 1 2 3 4 5 6 7; do printf 'l%s/x=1|' $i; done)" \
    "$(for i in 0 1 2 3 4 5 6 7; do printf 'l%s/x=1|' $i; done)" "l0 l1 l2 l3 l4 l5 l6 l7"
  chmod -R 700 "$work/A"/l*
  blinded "a rank that cannot read" "Folder 'l[0-7]'"
  # Its range of a very large pair: the same.
  trees "" ""
  for side in A B; do truncate -s 64M "$work/$side/big"; done
  chown 65534:65534 "$work/A/big"
  chmod 600 "$work/A/big"
  blinded "a rank that cannot read a range" "File 'big'"
fi

# A run stopped at its time limit and gone on with from its checkpoint, slice after slice,
# under another number of ranks each time and by pairview itself in between (the file is
# the same for both), ends with the unbroken run's lines and status. A folder without a
# counterpart before the way to a place (a record then counts everything again), one after
# the others, case twins, differences deep down and in a large file.
trees "d05/a-alone/q/w=1|CaseX/k=1|z-alone/y=1" "CaseX/k=1|casex/k=2"
for i in $(seq -w 1 30); do
  for side in A B; do
    mkdir -p "$work/$side/d$i/e/f" && truncate -s 300M "$work/$side/d$i/e/big"
    echo "$i" >"$work/$side/d$i/e/f/x"
  done
done
echo 7 >"$work/B/d07/e/f/x"
echo 1 >"$work/A/d12/e/only1"
mkdir -p "$work/B/d20/new" && echo 1 >"$work/B/d20/new/z"
printf x | dd of="$work/B/d25/e/big" bs=1 seek=100000000 conv=notrunc 2>/dev/null
echo "a checkpoint under 3, 2, 4 and 1 ranks and pairview"
run "$work/ref" "$pairview" --check "$work/A" "$work/B"
order=(3 0 2 4 1) slices=0
rm -f "$work/ck"
while :; do
  n=${order[slices % ${#order[@]}]}
  if [ "$n" = 0 ]; then program=("$pairview"); else program=("${mpi[@]}" -np "$n" "$shared"); fi
  run "$work/ck" "${program[@]}" --check --checkpoint="$work/ck" --time-limit=1s "$work/A" "$work/B"
  slices=$((slices + 1))
  grep -q '^Result: INCOMPLETE: stopped at the time limit' "$work/ck.out" && [ "$slices" -lt 60 ] || break
done
# At least one resume: a fast machine may end in two slices.
if [ "$slices" -lt 2 ] || ! cmp -s "$work/ref.o" "$work/ck.o" || ! cmp -s "$work/ref.rc" "$work/ck.rc"; then
  echo "FAIL a checkpoint under several numbers of ranks: $slices slices"
  diff "$work/ref.o" "$work/ck.o" || true
  cat "$work/ck.err"
  failures=$((failures + 1))
fi

# Runs long enough to be stopped: large sparse files, read as zeros.
trees "" ""
for i in 1 2 3 4 5 6; do
  for side in A B; do mkdir -p "$work/$side/d$i" && truncate -s 4G "$work/$side/d$i/f"; done
done
# started NAME OPTIONS...: pairview-mpi under mpirun on them in the background ($job), once
# rank 0 is at work.
started() {
  rm -f "$work/out" "$work/err"
  "${mpi[@]}" "$@" "$shared" --check "$work/A" "$work/B" >"$work/out" 2>"$work/err" &
  job=$!
  for _ in $(seq 600); do grep -q '^Examining folder' "$work/out" 2>/dev/null && return; sleep 0.1; done
}
# ended NAME WANT: the job's status is one of WANT, nothing of it is left, and no verdict.
ended() {
  local rc=0
  wait "$job" || rc=$?
  if ! [[ " $2 " == *" $rc "* ]] || pgrep -f "$work/A" >/dev/null || grep -q '^Result: \(NOT \)\?IDENTICAL' "$work/out"; then
    echo "FAIL $1: status $rc, or ranks left, or a verdict"
    cat "$work/out" "$work/err"
    failures=$((failures + 1))
    return 1
  fi
}

# Ctrl+C: mpirun sends every rank SIGTERM. Rank 0 ends as an interrupted check (status 130,
# which Open MPI's mpirun turns into its own 1), the others within the second.
echo "Ctrl+C"
started -np 3
kill -INT "$job"
if ended "Ctrl+C to mpirun" "1 130" &&
  { [ "$(tail -n 1 "$work/out")" != "Compare prosess was aborted" ] || [ -s "$work/err" ]; }; then
  echo "FAIL Ctrl+C to mpirun: not an interrupted check's words"
  cat "$work/out" "$work/err"
  failures=$((failures + 1))
fi
# Without mpirun (one rank, started as pairview is), the status is the check's own.
"$shared" --check "$work/A" "$work/B" >"$work/out" 2>"$work/err" &
job=$!
for _ in $(seq 600); do grep -q '^Examining folder' "$work/out" 2>/dev/null && break; sleep 0.1; done
kill -INT "$job"
ended "Ctrl+C to one rank without mpirun" 130 || true

# A rank that dies: its guard (the process mpirun started) names it and the signal, and
# the job ends with status 2.
echo "a rank that dies"
started -np 3
for guard in $(pgrep -P "$job"); do
  if tr '\0' '\n' <"/proc/$guard/environ" | grep -qx OMPI_COMM_WORLD_RANK=1; then
    kill -9 "$(pgrep -P "$guard")"
  fi
done
if ended "a rank that dies" 2 && ! grep -qx "pairview: Rank 1 ended on signal 9 (Killed)." "$work/err"; then
  echo "FAIL a rank that dies: not named"
  cat "$work/out" "$work/err"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "pairview-mpi: all runs as pairview --check's"
[ "$failures" = 0 ]
