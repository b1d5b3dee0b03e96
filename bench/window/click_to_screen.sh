#!/usr/bin/env bash
# Time from a click on a removal button to the corrected picture on screen, on a real X server:
# detint on Xvfb with a 6000 x 4000 picture fitted to the window, each removal clicked five times
# under each model (the first click included) through XTEST, the screen read back until a pixel
# of the picture changes. Needs Xvfb, xdotool, ImageMagick and the click_to_screen probe (built
# with the benchmarks where libxtst-dev is installed).
# Usage: bench/window/click_to_screen.sh   (DETINT_BUILD_DIR, default build; DETINT_PROGRAM, another
# detint to time, such as an earlier build, default the build's own)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${DETINT_BUILD_DIR:-build}
program=${DETINT_PROGRAM:-$build/window/detint}
probe=$build/bench/window/click_to_screen
sample=$build/resources/sample.bmp
title='加法型・乗法型色変換の逆演算（リニアRGB版）　BMP画像用'
for tool in Xvfb xdotool convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh as root" >&2; exit 1; }
done
[ -x "$probe" ] || { echo "$probe is missing: apt-get install -y libxtst-dev, then build it" >&2; exit 1; }
[ -x "$program" ] && [ -f "$sample" ] || { echo "$program is missing: build it first" >&2; exit 1; }

tmp=$(mktemp -d)
xvfb_pid='' detint_pid=''
cleanup() {
  [ -n "$detint_pid" ] && kill "$detint_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

convert "$sample" -resize '6000x4000!' -type TrueColor "BMP3:$tmp/large.bmp"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$tmp/display")

"$program" "$tmp/large.bmp" 2>"$tmp/detint.log" &
detint_pid=$!
id=$(xdotool search --sync --name "$title" | head -1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$id")"
at() { echo $((X + $1)) $((Y + $2)); }

# Fit through the picture's context menu (its first entry). Each model's removals start from the
# picture as loaded with its points detected, so that every removal changes the picture.
xdotool mousemove --window "$id" 900 400 click 3
sleep 0.5
xdotool mousemove --window "$id" 960 410 click 1
sleep 1.5

watch=$(at 800 400)
for model in srgb gamma; do
  if [ "$model" = gamma ]; then
    xdotool mousemove --window "$id" 270 676 click 1  # 実測ガンマ値で変換
    button=$(at 117 539)                              # 加法変換の逆演算実行
  else
    button=$(at 117 587)                              # sRGBで加法変換の逆演算
  fi
  # The points detected afresh, on the picture as loaded.
  xdotool mousemove --window "$id" 134 719 click 1  # 元の画像に戻す
  sleep 0.5
  xdotool mousemove --window "$id" 116 325 click 1
  sleep 1
  times=()
  for _ in 1 2 3 4 5; do
    # shellcheck disable=SC2086
    times+=("$("$probe" $button $watch)")
    sleep 0.5
  done
  echo "$model additive removal, click to screen (ms): ${times[*]}"
done
