#!/usr/bin/env bash
# The real program in a real X server, driven by real key presses: Enter runs the
# compare of the last folders, the report reaches the desktop's opener, Alt+R and
# Alt+X work, and the settings file holds what the run and the keys changed. Then the
# same under a Wayland compositor.
set -euo pipefail

# openbox in the X server, ready for windows (killed when the script ends).
start_openbox() {
  openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null' EXIT
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
  sleep 1 # a window mapped while the manager still starts up may never be shown
}

# Under the window manager: starts the program and waits for its window (pid, win).
start_window() {
  "$1" &
  pid=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Pairview$' | head -n 1)
  [ -n "$win" ] || { echo "no Pairview window appeared under the window manager"; exit 1; }
  sleep 1
}
# A double click on the title bar maximises, as the window manager's default says.
# (xwininfo, not xdotool, for the client's place: xdotool counts the frame twice)
maximise_window() {
  local x y
  x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/{print $4}')
  y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/{print $4}')
  xdotool mousemove --sync $((x + 60)) $((y > 10 ? y - 10 : 2)) click --repeat 2 --delay 80 1
  wait_maximised || { kill "$pid"; echo "the window was not maximised"; exit 1; }
  sleep 0.5
}
wait_maximised() {
  for _ in $(seq 50); do xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_VERT && return 0; sleep 0.1; done
  return 1
}
# Alt+X closes the window and the program ends.
quit_window() {
  xdotool key --window "$win" alt+x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; echo "Alt+X did not close the window"; exit 1; }
  wait "$pid"
}

# Under a real window manager the program is started and quit three times: the window
# must come back where it was (its frame, title bar included), not creep up.
if [ "${1:-}" = --inside-wm ]; then
  start_openbox
  places=()
  for round in 1 2 3; do
    start_window "$2"
    places+=("$(xwininfo -id "$win" | awk '/Absolute upper-left/{printf "%s ", $4}')")
    xdotool windowactivate --sync "$win"
    quit_window
    grep -q "^Left=100$" "$XDG_CONFIG_HOME/pairview-wm.ini" && grep -q "^Top=384$" "$XDG_CONFIG_HOME/pairview-wm.ini" ||
      { echo "round $round saved another place:"; grep -E '^(Left|Top)=' "$XDG_CONFIG_HOME/pairview-wm.ini"; exit 1; }
  done
  [ "${places[0]}" = "${places[1]}" ] && [ "${places[1]}" = "${places[2]}" ] ||
    { echo "the window moved between starts: ${places[*]}"; exit 1; }
  exit 0
fi

# Maximised under the window manager, a run with many findings keeps its verdict line
# in view: the line's colour must be on the screen once the run has ended.
if [ "${1:-}" = --maximised-wm ]; then
  start_openbox
  start_window "$2"
  xdotool windowactivate --sync "$win"
  maximise_window
  xdotool windowactivate --sync "$win"
  xdotool key --window "$win" Return
  for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.2; done
  [ -s "$OPENED" ] || { kill "$pid"; echo "no run in the maximised window"; exit 1; }
  sleep 1
  import -window root "$SHOT"
  quit_window
  # The verdict's colour for NOT IDENTICAL on a light window; nothing else is drawn in it.
  pixels=$(convert "$SHOT" -format %c histogram:info:- | awk 'tolower($0) ~ /#b01c1c/ {print $1+0}')
  [ "${pixels:-0}" -ge 20 ] || { echo "the verdict line is not in view in the maximised window (${pixels:-0} pixels of its colour)"; exit 1; }
  exit 0
fi

# Under the window manager, after a run: the line between the trees and the log is
# dragged up, the window maximised and closed; the next start comes back maximised with
# the log as high as it was left.
if [ "${1:-}" = --split-wm ]; then
  bin=$2
  start_openbox
  ini="$XDG_CONFIG_HOME/$(basename "$bin").ini"
  for round in 1 2; do
    start_window "$bin"
    xdotool windowactivate --sync "$win"
    if [ "$round" = 2 ]; then
      wait_maximised || { kill "$pid"; echo "the window did not come back maximised"; exit 1; }
    else
      xdotool key --window "$win" Return
      for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.2; done
      [ -s "$OPENED" ] || { kill "$pid"; echo "no run before the drag"; exit 1; }
      sleep 0.5
      # The handle lies in the gap between the trees (which end 234 pixels below their
      # top, 99) and the log: the designed layout at the designed size.
      x=$(xwininfo -id "$win" | awk '/Absolute upper-left X/{print $4}')
      y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/{print $4}')
      xdotool mousemove --sync $((x + 230)) $((y + 338)) mousedown 1
      xdotool mousemove --sync $((x + 230)) $((y + 318))
      xdotool mousemove --sync $((x + 230)) $((y + 298)) mouseup 1
      sleep 0.3
      maximise_window
    fi
    quit_window
    grep -q '^Maximized=1$' "$ini" || { echo "round $round: the maximised state was not kept"; exit 1; }
    grep -q '^LogHeight=105$' "$ini" || { echo "round $round: the log's height was not kept:"; grep LogHeight "$ini"; exit 1; }
  done
  exit 0
fi

# Under a Wayland compositor, the program a native Wayland client: weston in the X
# server through its X11 backend, whose seat turns the X server's key presses into the
# compositor's own keyboard events (its headless backend has no keyboard, and weston
# offers no virtual keyboard). The same keys as under X11; weston places the window.
if [ "${1:-}" = --inside-weston ]; then
  bin=$2
  weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --idle-time=0 \
    --socket=pairview-e2e --debug >"$WESTON_LOG" 2>&1 &
  compositor=$!
  trap 'kill $compositor 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pairview-e2e" ] && break; sleep 0.1; done
  export WAYLAND_DISPLAY=pairview-e2e QT_QPA_PLATFORM=wayland
  # The compositor's window has the X server's keyboard before the program starts, so
  # that no focus change comes between the program's window and the keys.
  output=$(xwininfo -root -tree | awk '/"Weston Compositor/{print $1; exit}')
  xdotool windowfocus --sync "$output"
  # What the compositor says to its clients: the program's window has the keyboard once
  # its client, the one that titled a window "Pairview", is told that it entered.
  weston-debug -o "$WESTON_LOG.proto" proto &
  listener=$!
  trap 'kill $listener $compositor 2>/dev/null' EXIT
  "$bin" 2>"$STDERR" &
  pid=$!
  client=
  for _ in $(seq 120); do
    # The listener may not have made its file yet on a loaded machine.
    client=$(awk '/set_title\("Pairview"\)/{print $4; exit}' "$WESTON_LOG.proto" 2>/dev/null || true)
    [ -n "$client" ] && grep -q "client $client ev wl_keyboard@[0-9]*\.enter" "$WESTON_LOG.proto" && break
    sleep 0.5
  done
  grep -q "client ${client:-none} ev wl_keyboard@[0-9]*\.enter" "$WESTON_LOG.proto" ||
    { kill "$pid"; echo "no Pairview window with the keyboard under weston"; exit 1; }
  xdotool key alt+1
  xdotool type --delay 5 "$FOLDER1"
  xdotool key Return
  for _ in $(seq 50); do [ -s "$OPENED" ] && break; sleep 0.2; done
  [ -s "$OPENED" ] || { kill "$pid"; echo "no run under weston: the keys did not reach the window"; exit 1; }
  xdotool key alt+x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; echo "Alt+X did not close the window under weston"; exit 1; }
  wait "$pid"
  exit
fi

# weston's headless backend, with no keyboard at all: given both folders the program
# runs at once, and its window and report must come as under a desktop.
if [ "${1:-}" = --headless-weston ]; then
  bin=$2
  weston --backend=headless-backend.so --use-pixman --idle-time=0 --socket=pairview-e2e \
    --debug >"$WESTON_LOG" 2>&1 &
  compositor=$!
  trap 'kill $compositor 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pairview-e2e" ] && break; sleep 0.1; done
  WAYLAND_DISPLAY=pairview-e2e QT_QPA_PLATFORM=wayland "$bin" "$FOLDER1" "$FOLDER2" 2>"$STDERR" &
  pid=$!
  for _ in $(seq 100); do [ -s "$OPENED" ] && break; sleep 0.2; done
  WAYLAND_DISPLAY=pairview-e2e weston-debug scene-graph 2>/dev/null >"$WESTON_LOG.scene" || true
  kill "$pid"
  wait "$pid" || true
  grep -q "top-level window 'Pairview'" "$WESTON_LOG.scene" || { echo "no Pairview window on headless weston"; exit 1; }
  [ -s "$OPENED" ] || { echo "no report of the run on headless weston"; exit 1; }
  exit 0
fi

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

# The same program under another name keeps its own settings file.
ln -s "$bin" "$work/bin/pairview-wm"
printf '[Window]\nLeft=100\nTop=384\n' > "$work/config/pairview-wm.ini"
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-wm "$work/bin/pairview-wm"

# Twenty differing files, in a maximised window.
mkdir -p "$work/m1" "$work/m2" "$work/config-max"
for i in $(seq 1 20); do echo one > "$work/m1/f$i"; echo two > "$work/m2/f$i"; done
printf '[Options]\nReport=1\n[Last]\nFolder1=%s\nFolder2=%s\n' "$work/m1" "$work/m2" \
  > "$work/config-max/$(basename "$bin").ini"
cp "$work/opened.html" "$work/opened-first.html"
rm -f "$OPENED"
XDG_CONFIG_HOME="$work/config-max" SHOT="$work/maximised.png" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$0" --maximised-wm "$bin"
mv "$work/opened-first.html" "$work/opened.html"

# The split and the maximised state, kept from one start to the next.
mkdir -p "$work/config-split"
printf '[Options]\nReport=1\n[Last]\nFolder1=%s\nFolder2=%s\n' "$work/m1" "$work/m2" \
  > "$work/config-split/$(basename "$bin").ini"
cp "$work/opened.html" "$work/opened-first.html"
rm -f "$OPENED"
XDG_CONFIG_HOME="$work/config-split" xvfb-run -a -s "-screen 0 1024x768x24" "$0" --split-wm "$bin"
mv "$work/opened-first.html" "$work/opened.html"

grep -q '<h3 align="center">Not Identical</h3>' "$work/opened.html" || { echo "no report of the run"; exit 1; }
grep -q "Item0=$work/a" "$work/config/$(basename "$bin").ini" || { echo "history not saved"; exit 1; }
grep -q "^Report=0" "$work/config/$(basename "$bin").ini" || { echo "Alt+R did not untick the report"; exit 1; }
[ ! -e "$work/config/PairviewReport.html" ] || { echo "report left behind"; exit 1; }

# Under weston the stored place cannot be applied: it must come back as it was, and
# nothing may be said about it on standard error.
ini="$work/config/$(basename "$bin").ini"
printf '[Window]\nLeft=100\nTop=384\n[Options]\nReport=1\n[Last]\nFolder2=%s\n' "$work/b" >"$ini"
mkdir -m 700 "$work/runtime"
rm -f "$OPENED"
XDG_RUNTIME_DIR="$work/runtime" WESTON_LOG="$work/weston.log" STDERR="$work/stderr" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside-weston "$bin" ||
  { echo "weston said:"; tail -n 20 "$work/weston.log"; exit 1; }
grep -q '<h3 align="center">Not Identical</h3>' "$work/opened.html" || { echo "no report of the run under weston"; exit 1; }
grep -q "Item0=$work/a" "$ini" || { echo "history not saved under weston"; exit 1; }
grep -q "^Left=100$" "$ini" && grep -q "^Top=384$" "$ini" ||
  { echo "another place saved under weston:"; grep -E '^(Left|Top)=' "$ini"; exit 1; }
[ ! -s "$work/stderr" ] || { echo "standard error under weston:"; cat "$work/stderr"; exit 1; }
rm -f "$OPENED"
XDG_RUNTIME_DIR="$work/runtime" WESTON_LOG="$work/weston.log" STDERR="$work/stderr" FOLDER2="$work/b" \
  "$0" --headless-weston "$bin" || { echo "weston said:"; tail -n 20 "$work/weston.log"; exit 1; }
grep -q '<h3 align="center">Not Identical</h3>' "$work/opened.html" || { echo "no report of the run on headless weston"; exit 1; }
[ ! -s "$work/stderr" ] || { echo "standard error on headless weston:"; cat "$work/stderr"; exit 1; }
echo "end-to-end run passed"
