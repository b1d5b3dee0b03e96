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
for tool in Xvfb xdotool convert; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh as root" >&2; exit 1; }
done
[ -x "$probe" ] || { echo "$probe is missing: apt-get install -y libxtst-dev, then build it" >&2; exit 1; }
[ -x "$program" ] && [ -f "$sample" ] || { echo "$program is missing: build it first" >&2; exit 1; }

# shellcheck source=../../scripts/xvfb_session.sh
source scripts/xvfb_session.sh
StartWindow "$tmp/large.bmp"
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
