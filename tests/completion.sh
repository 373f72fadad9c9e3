#!/usr/bin/env bash
# The bash completion as bash-completion runs it: the words offered for a command line
# typed so far, in a fixture folder with a subfolder, a manifest and another file.
set -euo pipefail
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/backup" "$work/photos"
touch "$work/old.mtree" "$work/notes.txt"
cd "$work"

# The completion of the last word of a line, one word per line, sorted.
complete_line() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2 COMP_POINT=${#2}
    read -r -a COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _pairview pairview "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$script" "$1"
}

failed=0
# line typed | words that must be offered | words that must not
while IFS='|' read -r line want wont; do
  got=$(complete_line "$line" | tr '\n' ' ')
  for w in $want; do [[ " $got" == *" $w "* ]] || { echo "'$line': '$w' not offered (got: $got)"; failed=1; }; done
  for w in $wont; do [[ " $got" != *" $w "* ]] || { echo "'$line': '$w' offered (got: $got)"; failed=1; }; done
done <<'CASES'
pairview --|--check --manifest --include= --exclude= --skip-hidden --from-disk --digest= --report= --json --output= --quiet --ssh= --remote-pairview= --compare= --mtime-tolerance= --help --version|
pairview -|-o -q --check|
pairview --check |backup photos old.mtree|notes.txt
pairview --check photos |backup old.mtree|notes.txt
pairview --manifest |backup photos|old.mtree notes.txt
pairview --manifest -o |notes.txt old.mtree backup|
pairview --manifest --output=|notes.txt old.mtree backup|
pairview --check --report=|notes.txt backup|
pairview --check --digest=|sha256 xxh128|
pairview --digest |sha256 xxh128|backup
pairview --check --include=|| .mtree backup notes.txt
pairview --check --compare=|mode owner hardlinks all|backup
pairview --check --compare=mode,h|mode,hardlinks mode,holes|mode owner
pairview --check --mtime-tolerance=|| backup notes.txt
pairview --check backup:|| backup old.mtree
pairview --check user@host:|| backup old.mtree
pairview --check ./|./backup ./old.mtree|./notes.txt
pairview --check -- -|| --check --json
CASES
exit $failed
