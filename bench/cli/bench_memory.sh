#!/usr/bin/env bash
# Prints the peak memory (resident set) of detint-cli reading an 8000 x 6000 RGB PNG whole, from
# standard input into a BMP, a PNG and detect, and from a file into a BMP (a whole read too), each
# beside the picture's own size. A picture read whole should cost about its size once, plus the
# libraries and, for a BMP output, the BMP picture made from it. Needs vips.
set -euo pipefail
cd "$(dirname "$0")/../.."
needs=(vips:libvips-tools)
source bench/cli/bench_setup.sh

vips gaussnoise "$work/noise.v" 8000 6000 --mean 128 --sigma 40
vips cast "$work/noise.v" "$work/grey.v" uchar
vips bandjoin "$work/grey.v $work/grey.v $work/grey.v" "$work/rgb.v"
vips copy "$work/rgb.v" "$work/in.png[compression=1]" --interpretation srgb
rm -f "$work"/*.v
echo "picture: 8000 x 6000 x 3 = $((8000 * 6000 * 3 / 1048576)) MiB of samples; file $(($(stat -c %s "$work/in.png") / 1048576)) MiB"

peak() {
  local name=$1
  shift
  /usr/bin/time -f "%M %e" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  read -r kb seconds <"$work/time"
  printf '%-28s peak %5d MiB  %5.2f s\n' "$name" $((kb / 1024)) "$seconds"
}
peak "standard input to BMP" bash -c "'$cli' -q additive - '$work/out1.bmp' <'$work/in.png'"
peak "standard input to PNG" bash -c "'$cli' -q additive - '$work/out2.png' <'$work/in.png'"
peak "detect, standard input" bash -c "'$cli' -q detect - <'$work/in.png'"
peak "file to BMP" "$cli" -q additive "$work/in.png" "$work/out3.bmp"
