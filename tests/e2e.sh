#!/usr/bin/env bash
# The real program in a real X server, driven by real key presses: Enter runs the
# compare of the last folders, the report reaches the desktop's opener, Alt+R and
# Alt+X work, and the settings file holds what the run and the keys changed.
set -euo pipefail

if [ "${1:-}" = --inside-x ]; then
  bin=$2
  "$bin" &
  pid=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Pairview$' | head -n 1)
  [ -n "$win" ] || { echo "no Pairview window appeared"; exit 1; }
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  sleep 0.5
  # Folder 1 is typed: Alt+1 focuses its field.
  xdotool key --window "$win" alt+1
  xdotool type --window "$win" --delay 5 "$FOLDER1"
  xdotool key --window "$win" Return
  for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.2; done
  xdotool key --window "$win" alt+r
  sleep 0.3
  xdotool key --window "$win" alt+x
  wait "$pid"
  exit
fi

bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a/sub" "$work/b/sub" "$work/config/" "$work/bin"
echo same > "$work/a/sub/f"
echo same > "$work/b/sub/f"
echo one > "$work/a/x"
echo two > "$work/b/x"
cat > "$work/config/$(basename "$bin").ini" <<INI
[Options]
Report=1
[Last]
Folder2=$work/b
INI
# The desktop's opener, replaced by one that keeps a copy of what it was given.
cat > "$work/bin/xdg-open" <<'SH'
#!/bin/sh
cp "${1#file://}" "$OPENED"
SH
chmod +x "$work/bin/xdg-open"
export FOLDER1="$work/a" PATH="$work/bin:$PATH" OPENED="$work/opened.html" XDG_CONFIG_HOME="$work/config" HOME="$work"
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-x "$bin"

grep -q '<h3 align="center">Not Identical</h3>' "$work/opened.html" || { echo "no report of the run"; exit 1; }
grep -q "Item0=$work/a" "$work/config/$(basename "$bin").ini" || { echo "history not saved"; exit 1; }
grep -q "^Report=0" "$work/config/$(basename "$bin").ini" || { echo "Alt+R did not untick the report"; exit 1; }
[ ! -e "$work/config/PairviewReport.html" ] || { echo "report left behind"; exit 1; }
echo "end-to-end run passed"
