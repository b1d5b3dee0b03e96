#!/usr/bin/env bash
# Starts detint on a virtual X display (Xvfb), saves a screenshot of its window, and prints the
# time from start to the window shown and the resident memory once it is shown.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (default docs/screenshot.png; DETINT_BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/screenshot.png}
program=${DETINT_BUILD_DIR:-build}/window/detint
title='加法型・乗法型色変換の逆演算（リニアRGB版）　BMP画像用'
for tool in Xvfb xev xwininfo import stdbuf; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh as root" >&2; exit 1; }
done
[ -x "$program" ] || { echo "$program is missing: build it first (scripts/run.sh builds it)" >&2; exit 1; }

tmp=$(mktemp -d)
xvfb_pid='' xev_pid='' detint_pid=''
cleanup() {
  [ -n "$detint_pid" ] && kill "$detint_pid" 2>/dev/null || true
  [ -n "$xev_pid" ] && kill "$xev_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the file given as descriptor 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$tmp/display")

# The window counts as shown when the X server maps it. xev reports each window mapped on the
# screen as it happens, line by line through a pipe, so the wait costs no polling.
mkfifo "$tmp/events"
stdbuf -oL xev -root -event substructure >"$tmp/events" &
xev_pid=$!
exec 4<"$tmp/events"
sleep 0.3  # xev is listening once it has connected

start=$(date +%s%N)
"$program" 2>"$tmp/detint.log" &
detint_pid=$!
shown=''
while read -r -t 10 line <&4; do
  if [[ $line == MapNotify* ]]; then shown=$(date +%s%N); break; fi
done
[ -n "$shown" ] || { echo "the window did not appear; detint said:" >&2; cat "$tmp/detint.log" >&2; exit 1; }
id=$({ xwininfo -root -children 2>/dev/null || true; } | awk -v t="\"$title\"" 'index($0, t) {print $1; exit}')
[ -n "$id" ] || { echo "the window has not the expected title" >&2; exit 1; }

sleep 1  # let it settle and paint
rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$detint_pid/status")
mkdir -p "$(dirname "$out")"
import -window "$id" "$out"

echo "window shown after $(( (shown - start) / 1000000 )) ms (target < 500 ms)"
echo "resident memory after start: $(( rss_kb / 1024 )) MB (target < 80 MB)"
echo "screenshot: $out"
