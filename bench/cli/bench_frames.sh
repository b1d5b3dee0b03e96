#!/usr/bin/env bash
# Prints the peak memory (resident set) and time of detint-cli correcting a 6000 x 4000 16-bit
# TIFF with a white and a black frame of that size, beside the picture's own size. The frames and
# the picture are each read whole; a frame is turned into light where its samples lie. Needs vips.
set -euo pipefail
cd "$(dirname "$0")/../.."
needs=(vips:libvips-tools)
source bench/cli/bench_setup.sh

width=${WIDTH:-6000} height=${HEIGHT:-4000}
make16() {  # NAME MEAN: a noisy 16-bit RGB TIFF
  vips gaussnoise "$work/n.v" "$width" "$height" --mean "$2" --sigma 2000
  vips cast "$work/n.v" "$work/g.v" ushort
  vips bandjoin "$work/g.v $work/g.v $work/g.v" "$work/rgb.v"
  vips copy "$work/rgb.v" "$work/$1.tif" --interpretation rgb16
  rm -f "$work"/*.v
}
make16 white 56000
make16 black 9000
make16 in 30000
echo "picture: $width x $height x 3 x 2 bytes = $((width * height * 6 / 1048576)) MiB of samples, each frame as much"

peak() {
  local name=$1
  shift
  /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  kb=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time")
  seconds=$(sed -n 's/^\s*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  printf '%-36s peak %5d MiB  %s\n' "$name" $((kb / 1024)) "$seconds"
}
frames=(--white-frame "$work/white.tif" --black-frame "$work/black.tif")
peak "additive, white and black frames" "$cli" -q additive "${frames[@]}" "$work/in.tif" "$work/out.tif"
peak "the same, --frame-blur 0" "$cli" -q additive "${frames[@]}" --frame-blur 0 "$work/in.tif" "$work/out0.tif"
peak "multiplicative, white frame" "$cli" -q multiplicative --white-frame "$work/white.tif" "$work/in.tif" \
  "$work/out1.tif"
