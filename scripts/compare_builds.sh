#!/usr/bin/env bash
# Runs two builds of detint-cli over the same pictures and commands and compares everything they
# give: every output file byte for byte, every printed line, every exit status. For a change that
# must not alter behaviour (moving code, sharing a loop), run the build before it and the build
# after it:
#   scripts/compare_builds.sh OLD/detint-cli NEW/detint-cli
# Pictures: the BMP corpus kept in tests/data, and PNG, JPEG, TIFF and WebP pictures of 8 and 16
# bits (grey, RGB, with alpha, with a profile) made with the vips command. Exit status 1 on the
# first difference, with the command that shows it.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pictures="$work/pictures"
mkdir -p "$pictures"
# A smooth picture with every channel different, made once in the vips format.
vips xyz "$work/xy.v" 97 61
vips extract_band "$work/xy.v" "$work/x.v" 0
vips extract_band "$work/xy.v" "$work/y.v" 1
vips linear "$work/x.v" "$work/r.v" 2.5 10 --uchar
vips linear "$work/y.v" "$work/g.v" 3.5 20 --uchar
vips add "$work/x.v" "$work/y.v" "$work/s.v"
vips linear "$work/s.v" "$work/b.v" 1.3 30 --uchar
vips bandjoin "$work/r.v $work/g.v $work/b.v" "$work/rgb8.v"
vips cast "$work/rgb8.v" "$work/rgb16a.v" ushort
vips linear "$work/rgb16a.v" "$work/rgb16.v" 257 3 --uchar=false
vips cast "$work/rgb16.v" "$work/rgb16u.v" ushort
vips copy "$work/rgb16u.v" "$work/rgb16i.v" --interpretation rgb16
vips bandjoin_const "$work/rgb8.v" "$work/rgba8.v" 200
vips extract_band "$work/rgb8.v" "$work/grey8.v" 1
for f in png tif webp; do vips copy "$work/rgb8.v" "$pictures/rgb8.$f"; done
vips copy "$work/rgb8.v" "$pictures/rgb8.jpg[Q=90]"
vips copy "$work/rgb8.v" "$pictures/rgb8_lzw.tif[compression=lzw]"
vips copy "$work/rgba8.v" "$pictures/rgba8.png"
vips copy "$work/rgba8.v" "$pictures/rgba8.webp"
vips copy "$work/grey8.v" "$pictures/grey8.png"
vips copy "$work/grey8.v" "$pictures/grey8.jpg"
vips copy "$work/rgb16i.v" "$pictures/rgb16.png"
vips copy "$work/rgb16i.v" "$pictures/rgb16.tif"
# Alpha and grey at both depths, with an alpha that varies across the picture.
vips extract_band "$work/rgb16u.v" "$work/a16.v" 2
vips extract_band "$work/rgb16u.v" "$work/g16.v" 1
vips bandjoin "$work/rgb16u.v $work/a16.v" "$work/rgba16.v"
vips copy "$work/rgba16.v" "$pictures/rgba16.png" --interpretation rgb16
vips copy "$work/g16.v" "$pictures/grey16.png" --interpretation grey16
vips bandjoin "$work/g16.v $work/a16.v" "$work/greya16.v"
vips copy "$work/greya16.v" "$pictures/greya16.tif" --interpretation grey16
vips extract_band "$work/rgb8.v" "$work/a8.v" 0
vips bandjoin "$work/grey8.v $work/a8.v" "$pictures/greya8.png"
vips icc_export "$work/rgb8.v" "$pictures/profile8.png" --output-profile srgb 2>/dev/null ||
  vips copy "$work/rgb8.v" "$pictures/profile8.png"
vips copy "$work/rgb8.v" "$pictures/rgb8.gif" 2>/dev/null || true
for d in g q; do cp "$root"/tests/data/bmpsuite/$d/*.bmp "$pictures/" 2>/dev/null || true; done
cp "$root"/tests/data/bmpsuite/g/rgb24.bmp "$pictures/bmp_for_stdin.bmp"

runs=0
compare() {  # compare NAME ARGS...: the same command with both builds, in folders of their own
  local name=$1
  shift
  local a="$work/old/$name" b="$work/new/$name"
  mkdir -p "$a" "$b"
  (cd "$a" && set +e && "$old" "$@" >stdout 2>stderr </dev/null; echo $? >status) || true
  (cd "$b" && set +e && "$new" "$@" >stdout 2>stderr </dev/null; echo $? >status) || true
  runs=$((runs + 1))
  if ! diff -r "$a" "$b" >"$work/diff" 2>&1; then
    echo "differs: $name: detint-cli $*"
    head -20 "$work/diff"
    exit 1
  fi
}
compare_stdin() {  # the same with the input on standard input
  local name=$1 input=$2
  shift 2
  local a="$work/old/$name" b="$work/new/$name"
  mkdir -p "$a" "$b"
  (cd "$a" && set +e && "$old" "$@" <"$input" >stdout 2>stderr; echo $? >status) || true
  (cd "$b" && set +e && "$new" "$@" <"$input" >stdout 2>stderr; echo $? >status) || true
  runs=$((runs + 1))
  if ! diff -r "$a" "$b" >"$work/diff" 2>&1; then
    echo "differs: $name: detint-cli $* < $input"
    head -20 "$work/diff"
    exit 1
  fi
}

cd "$pictures"
k=0
for p in *; do
  k=$((k + 1))
  base="${p%.*}"
  compare "d$k" detect "$pictures/$p"
  compare "dj$k" detect --json --clip 0.5 "$pictures/$p"
  compare "a$k" additive "$pictures/$p" "out_$p"
  compare "m$k" multiplicative --model gamma "$pictures/$p" "out_$p"
  compare "ap$k" additive --white 230,220,200 --black 20,30,40 "$pictures/$p" "out_$base.png"
  compare "mt$k" multiplicative --json --clip 0.2 "$pictures/$p" "out_$base.tif"
  compare "ab$k" additive "$pictures/$p" "out_$base.bmp"
  compare "dr$k" detect --detect robust --json "$pictures/$p"
  compare "ar$k" additive --detect robust "$pictures/$p" "out_$p"
done
for p in rgb8.png rgb16.png rgb8.jpg rgb16.tif bmp_for_stdin.bmp rgba8.webp; do
  compare_stdin "s_$p" "$pictures/$p" additive - out.png
  compare_stdin "so_$p" "$pictures/$p" multiplicative --format tif - -
done
compare batch additive --jobs 2 --out-dir . "$pictures"/rgb8.png "$pictures"/rgb16.tif "$pictures"/rgb24.bmp \
  "$pictures"/rgb8.jpg
compare batchfmt multiplicative --jobs 2 --format webp --out-dir . "$pictures"/rgb8.png "$pictures"/rgb16.png
compare batch8 additive --jobs 2 --format webp --out-dir . "$pictures"/rgba16.png "$pictures"/greya16.tif \
  "$pictures"/grey16.png
compare missing detect "$pictures/none.png"
echo "identical: $runs runs over $(ls "$pictures" | wc -l) pictures"
