# Sourced by the scripts that drive the window on a virtual X display: a temporary folder $tmp
# holding $tmp/large.bmp (the sample scene of $sample enlarged to 6000 x 4000, 24 bits), a fresh
# Xvfb of 1920 x 1080 as $DISPLAY, and StartWindow, which starts $program with its arguments and
# sets $id to its window once it is mapped. Everything is stopped and removed on exit.
title='加法型・乗法型色変換の逆演算（リニアRGB版）　BMP画像用'
tmp=$(mktemp -d)
xvfb_pid='' detint_pid=''
cleanup() {
  [ -n "$detint_pid" ] && kill "$detint_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

convert "$sample" -resize '6000x4000!' -type TrueColor "BMP3:$tmp/large.bmp"

# Xvfb picks a free display and writes its number to the file given as descriptor 3.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -dpi 96 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$tmp/display")

StartWindow() {
  "$program" "$@" 2>"$tmp/detint.log" &
  detint_pid=$!
  id=$(xdotool search --sync --name "$title" | head -1)
}
