#!/usr/bin/env bash
# A tree that holds every case a backup must keep, copied with cp -a, cp -r, rsync -a,
# rsync -aHAXS and tar: pairview --check --compare=all must name exactly what each copy
# lost, as rsync -ani -HAX and NetBSD mtree name it on the same trees (each in the fields
# it knows), and what neither tells (holes, split hard links) as each tool is known to do;
# each copy's manifest, written with every field, gives the copy's own findings.
# Exits 77 (skipped), with the reason, where the user or the file system cannot make the tree.
set -euo pipefail
pairview=$(realpath "$1")
skip() { echo "skipped: $*"; exit 77; }
for tool in rsync mtree tar setfacl setfattr cp; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ "$(id -u)" = 0 ] || skip "two owners need root (chown)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The original: modes with setuid and sticky, a second owner, nanosecond times, links to a
# file, a folder and nowhere, a hard-link group across folders, an attribute, ACLs, a hole;
# the folder itself with a mode and an ACL of its own.
mkdir -p src/bin src/shared src/deep/er
chmod 750 src
(
  cd src
  setfacl -m u:1001:rx . 2>/dev/null || skip "the file system keeps no ACLs"
  echo 'echo run' >bin/run.sh && chmod 755 bin/run.sh
  echo secret >bin/su && chmod 4755 bin/su
  chmod 1777 shared
  echo a >owned && chown 1001:1001 owned
  echo t >timed
  ln -s timed link-file && ln -s deep link-dir && ln -s nowhere link-none
  echo h >hard1 && ln hard1 hard2 && ln hard1 deep/er/hard3
  echo x >attr
  setfattr -n user.tag -v blue attr 2>/dev/null || skip "the file system keeps no extended attributes"
  echo acl >acl
  setfacl -m u:1001:rw acl 2>/dev/null || skip "the file system keeps no ACLs"
  setfacl -d -m u:1001:rx shared
  truncate -s 4M sparse
  printf data | dd of=sparse bs=1 seek=1048576 conv=notrunc status=none
  [ "$(stat -c %b sparse)" -lt 100 ] || skip "the file system keeps no holes"
  # Every time in the past, apart from any copy's, each with nanoseconds.
  find . -depth -exec touch -h -d '2020-01-02 03:04:05.123456789' {} +
)

cp -a src cp-a
cp -r src cp-r
rsync -a src/ rsync-a/
rsync -aHAXS src/ rsync-aHAXS/
mkdir tar && (cd src && tar cf - .) | (cd tar && tar xf -)
mtree -c -k type,mode,uid,gid,time,link,nlink -p src >src.mtree

failed=0
# The sorted lines of one set, or "(none)".
show() { if [ -s "$1" ]; then sort -u "$1" | tr '\n' ' '; else echo "(none)"; fi; }
same() { # what, ours, theirs, copy
  if ! diff -q <(sort -u "$2") <(sort -u "$3") >/dev/null; then
    echo "$4: $1: pairview $(show "$2"), $5 $(show "$3")"
    failed=1
  fi
}
for copy in cp-a cp-r rsync-a rsync-aHAXS tar; do
  "$pairview" --check --compare=all src "$copy" >"$copy.out" || true
  # The copy's manifest, written with every field, stands for it: the same findings.
  "$pairview" --manifest --compare=all -o "$copy.pvm" "$copy"
  "$pairview" --check --compare=all src "$copy.pvm" >"$copy.pvm.out" || true
  if ! diff <(grep -v '^Folder 2 is the manifest' "$copy.pvm.out" | sed "s/ and '$copy.pvm': / and '$copy': /" |
    sed 's/ (contents compared by SHA-256 digests)//') "$copy.out" >"$copy.pvm.diff"; then
    echo "$copy: its manifest's findings differ from its own:"
    cat "$copy.pvm.diff"
    failed=1
  fi
  # Pairview's findings by field: the entry's name below the roots, "." for the roots.
  field() {
    sed -n -e "s/^\(File\|Folder\|Link\) '\(.*\)': \($1\) .*/\2/p" \
      -e "s/^Folders 'src' and '$copy': \($1\) .*/./p" "$copy.out" >"$copy.$2"
  }
  field mode mode
  field 'owner\|group' owner
  field modified time
  field 'extended attributes' xattr
  field 'ACL\|default ACL' acl
  field 'data and holes' holes
  sed -n "s/^File '.*' and '\(.*\)' are one file (hard links) in folder 1, two in folder 2$/\1/p" \
    "$copy.out" >"$copy.hard"
  sed -n "s/^File '\(.*\)' and '\(.*\)' are one file (hard links) in folder 1, two in folder 2$/\1\n\2/p" \
    "$copy.out" >"$copy.hardall"

  # rsync's itemized changes: YXcstpoguax, and hf for an entry to be hard-linked.
  rsync -ani --dry-run -HAX src/ "$copy/" >"$copy.rsync"
  item() {
    awk -v at="$1" -v ch="$2" 'substr($1, at, 1) == ch { sub(/\/$/, "", $2); print $2 }' "$copy.rsync"
  }
  item 6 p >"$copy.rsync-mode"
  { item 7 o; item 8 g; } >"$copy.rsync-owner"
  item 10 a >"$copy.rsync-acl"
  item 11 x >"$copy.rsync-xattr"
  item 5 t >"$copy.rsync-time"
  awk '$1 ~ /^hf/ { print $2 }' "$copy.rsync" >"$copy.rsync-hard"

  # mtree's mismatches, the root's as ".".
  mtree -f src.mtree -p "$copy" >"$copy.mtree" 2>&1 || true
  awk '
    /^[^\t ]/ { entry = $1; sub(/:$/, "", entry); rest = $0; sub(/^[^ \t]*[ \t]*/, "", rest) }
    /^\t/ { rest = $0; sub(/^\t+/, "", rest) }
    { if (entry != "") print entry "\t" rest }' "$copy.mtree" >"$copy.mtree-lines"
  from_mtree() { awk -F'\t' -v k="$1" '$2 ~ k { print $1 }' "$copy.mtree-lines"; }
  from_mtree 'permissions' >"$copy.mtree-mode"
  from_mtree 'user|gid|uid|group' >"$copy.mtree-owner"
  from_mtree 'modification time' >"$copy.mtree-time"
  from_mtree 'link count' >"$copy.mtree-nlink"

  same mode "$copy.mode" "$copy.rsync-mode" "$copy" "rsync"
  same mode "$copy.mode" "$copy.mtree-mode" "$copy" "mtree"
  same owner "$copy.owner" "$copy.rsync-owner" "$copy" "rsync"
  same owner "$copy.owner" "$copy.mtree-owner" "$copy" "mtree"
  same ACL "$copy.acl" "$copy.rsync-acl" "$copy" "rsync"
  same "extended attributes" "$copy.xattr" "$copy.rsync-xattr" "$copy" "rsync"
  same time "$copy.time" "$copy.mtree-time" "$copy" "mtree"
  same "hard links" "$copy.hard" "$copy.rsync-hard" "$copy" "rsync"
  same "hard links" "$copy.hardall" "$copy.mtree-nlink" "$copy" "mtree"
  # rsync compares times in whole seconds: what it sees, Pairview sees too.
  if [ -n "$(comm -13 <(sort -u "$copy.time") <(sort -u "$copy.rsync-time"))" ]; then
    echo "$copy: time: rsync $(show "$copy.rsync-time") beyond pairview $(show "$copy.time")"
    failed=1
  fi
done

# What the tools are known to do with holes and with the copy as a whole.
expect() { # copy, file, lines
  if [ "$(sort -u "$1.$2" | tr '\n' ' ')" != "$3" ]; then
    echo "$1: $2: pairview $(show "$1.$2"), expected ${3:-(none)}"
    failed=1
  fi
}
expect cp-a holes ""
expect cp-r holes ""
expect rsync-a holes "sparse "
expect rsync-aHAXS holes ""
expect tar holes "sparse "
expect rsync-a hard "deep/er/hard3 hard2 "
expect cp-r hard "deep/er/hard3 hard2 "
expect tar hard ""
# cp -a keeps all; GNU tar's own format keeps whole seconds only.
[ "$(tail -n 1 cp-a.out)" = "Result: IDENTICAL" ] || { echo "cp-a: $(tail -n 1 cp-a.out)"; failed=1; }
grep -q "^File 'timed': modified 2020-01-02 03:04:05.123456789 against 2020-01-02 03:04:05.000000000 (UTC)$" tar.out ||
  { echo "tar: the lost nanoseconds are not named"; failed=1; }
# Links compared as links: each copy keeps them, so no link finding anywhere.
if grep -h "^Link '.*': \(target\|a symbolic\)" ./*.out; then failed=1; fi
[ $failed -eq 0 ] && echo "each copy's differences named as rsync and mtree name them"
exit $failed
