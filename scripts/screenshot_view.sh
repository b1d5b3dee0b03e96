#!/usr/bin/env bash
# Screenshot of the picture as a workspace: a 6000 x 4000 picture loaded, fitted to the window,
# a rectangle picked and the picture's context menu open. Runs detint on a virtual X display
# (Xvfb) and drives it with xdotool as a user would.
# Usage: scripts/screenshot_view.sh [OUTPUT.png]   (default docs/picture_view.png; DETINT_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/picture_view.png}
build=${DETINT_BUILD_DIR:-build}
program=$build/window/detint
sample=$build/resources/sample.bmp
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh as root" >&2; exit 1; }
done
[ -x "$program" ] && [ -f "$sample" ] || { echo "$program is missing: build it first (scripts/run.sh builds it)" >&2; exit 1; }

# shellcheck source=xvfb_session.sh
source scripts/xvfb_session.sh
StartWindow
sleep 1

# Load: the load button, then the name typed into the open dialog.
xdotool mousemove --window "$id" 134 649 click 1
sleep 1
xdotool type --delay 5 "$tmp/large.bmp"
xdotool key Return
sleep 2
# Fit to the window through the picture's context menu (its first entry; Ctrl+0 does the same
# where a window manager gives the window the keyboard), then drag a rectangle on a grey patch.
xdotool mousemove --window "$id" 900 400 click 3
sleep 0.5
xdotool mousemove --window "$id" 960 410 click 1
sleep 1.5
xdotool mousemove --window "$id" 700 580 mousedown 1 mousemove --window "$id" 720 590 sleep 0.2 mousemove --window "$id" 745 610 mouseup 1
sleep 0.5
# The context menu over the rectangle.
xdotool mousemove --window "$id" 735 600 click 3
sleep 1

eval "$(xdotool getwindowgeometry --shell "$id")"
mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "screenshot: $out"
