#!/usr/bin/env bash
# The manual page renders without a warning and describes every option that --help names.
set -euo pipefail
bin=$1 page=$2
rendered=$(mktemp)
trap 'rm -f "$rendered"' EXIT
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$rendered") || { echo "man -l failed"; exit 1; }
[ -z "$warnings" ] || { echo "man -l warns: $warnings"; exit 1; }
grep -q '^NAME' "$rendered" || { echo "nothing rendered"; exit 1; }
status=0
for option in $(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$option" "$rendered" || { echo "the manual page lacks $option"; status=1; }
done
[ $status -eq 0 ] && echo "manual page renders and names every option"
exit $status
