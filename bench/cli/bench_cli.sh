#!/usr/bin/env bash
# Times detint-cli's additive removal of a 6000 x 4000 24-bit BMP as whole processes, against
# ImageMagick doing the same per-channel inversion in linear light, and against reading and
# writing the same file. Then, for the same picture as TIFF, PNG and JPEG, against libvips'
# maplut with detint's own table and against ImageMagick. Prints the medians and their ratios.
# Needs imagemagick and hyperfine; the formats part needs vips.
# BASELINE=OLD/detint-cli also times that build of detint-cli in the same runs, for a change that
# must make nothing slower, and prints new / old per picture.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-7}
needs=(convert:imagemagick hyperfine:hyperfine)
source bench/cli/bench_setup.sh

in="$work/in.bmp"
convert -size 6000x4000 gradient:'#2a3f7a'-'#e6dcf0' -type TrueColor BMP3:"$in"

# The estimate for typed points under sRGB, in the form ImageMagick's -level takes: per channel,
# linear light (obs - black) / (white - black), with black = (100 - T) / 100 x overlay light and
# white = black + T / 100 (relative to full light).
white=230,220,200
black=60,50,40
"$cli" additive -f "$in" "$work/out-detint.bmp" --white "$white" --black "$black" --json > "$work/estimate.json"
levels=$(python3 - "$work/estimate.json" <<'PY'
import json, sys
e = json.load(open(sys.argv[1]))
def lum(level):
    b = level / 255
    return level / 3294.6 if b <= 0.04045 else ((b + 0.055) / 1.055) ** 2.4
w = [lum(v) for v in e["white"]]; d = [lum(v) for v in e["black"]]
T = max([0.00001] + [(w[c] - d[c]) * 100 for c in range(3)])
T = 99.99999 if T >= 100 else T
args = []
for c, name in enumerate("RGB"):
    st = max(0.0, d[c] * 100 / (100 - T))
    lo = (100 - T) / 100 * st
    hi = lo + T / 100
    args.append(f"-channel {name} -level {lo*100:.6f}%,{hi*100:.6f}%")
print(" ".join(args))
PY
)
magick_cmd="convert '$in' -colorspace RGB $levels +channel -colorspace sRGB -type TrueColor BMP3:'$work/out-magick.bmp'"
detint_cmd="'$cli' additive -f '$in' '$work/out-detint.bmp' --white $white --black $black"
# detint saves through a flushed temporary file, so the baseline flushes its write too.
copy_cmd="dd if='$in' of='$work/out-copy.bmp' bs=4M conv=fsync status=none"

# The baseline build, when given, runs the same command into its own output.
baseline=()
before() { [ -z "${BASELINE:-}" ] || baseline=(-n detint-before "${1//$cli/$BASELINE}"); }
# The line that compares the two builds, from a hyperfine export: compare TIMES.json NAME.
compare() {
  python3 - "$1" "$2" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
if "detint-before" in r:
    print(f"{sys.argv[2]}: detint {r['detint']:.3f} s, before {r['detint-before']:.3f} s, new / old = {r['detint'] / r['detint-before']:.2f}")
PY
}

before "${detint_cmd//out-detint/out-before}"
hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n detint "$detint_cmd" "${baseline[@]}" -n imagemagick "$magick_cmd" -n read-write "$copy_cmd" >&2
compare "$work/times.json" bmp

python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"median seconds: detint {r['detint']:.3f}, imagemagick {r['imagemagick']:.3f}, read-write {r['read-write']:.3f}")
print(f"imagemagick / detint = {r['imagemagick'] / r['detint']:.1f} (target >= 5)")
print(f"detint / read-write  = {r['detint'] / r['read-write']:.2f} (target <= 2)")
PY

command -v vips >/dev/null || { echo "no vips: the TIFF, PNG and JPEG figures are left out"; exit 0; }
# detint's table as a picture: the removal of a ramp of every level is the table maplut takes; a
# ramp of every 16-bit sample gives the table of 16-bit pictures.
vips identity "$work/ramp1.v"
vips bandjoin "$work/ramp1.v $work/ramp1.v $work/ramp1.v" "$work/ramp.png"
"$cli" additive -f "$work/ramp.png" "$work/lut.png" --white "$white" --black "$black" >/dev/null
vips identity "$work/ramp16.v" --ushort
vips bandjoin "$work/ramp16.v $work/ramp16.v $work/ramp16.v" "$work/ramp16b.v"
vips copy "$work/ramp16b.v" "$work/ramp16.png" --interpretation rgb16
"$cli" additive -f "$work/ramp16.png" "$work/lut16.png" --white "$white" --black "$black" >/dev/null
# The same picture with 16 bits per sample (s = 257 x L), as TIFF.
vips linear "$in" "$work/wide.v" 257 0
vips cast "$work/wide.v" "$work/wide16.v" ushort
vips copy "$work/wide16.v" "$work/in16.tif" --interpretation rgb16
rm -f "$work"/*.v
# detint flushes its output to the disk before it renames it into place; maplut does not, so it
# is also timed with its output flushed (sync FILE), the same work as detint's.
# JPEG is written at detint's default quality by every tool: libvips' own default is 75, and
# ImageMagick keeps the quality of the JPEG it reads (libvips wrote it at 75).
quality=95
for ext in tif png jpg 16.tif; do
  src="$work/in.$ext"
  lut="$work/lut.png"
  if [ "$ext" = 16.tif ]; then src="$work/in16.tif"; lut="$work/lut16.png"; fi
  vips_options="" magick_options=""
  if [ "$ext" = jpg ]; then vips_options="[Q=$quality]" magick_options="-quality $quality"; fi
  [ -e "$src" ] || vips copy "$in" "$src"
  before "'$cli' additive -f '$src' '$work/out-before.$ext' --white $white --black $black"
  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times-$ext.json" \
    -n detint "'$cli' additive -f '$src' '$work/out-detint.$ext' --white $white --black $black" "${baseline[@]}" \
    -n vips-maplut "vips maplut '$src' '$work/out-vips.$ext$vips_options' '$lut'" \
    -n vips-maplut-flushed "vips maplut '$src' '$work/out-vips.$ext$vips_options' '$lut' && sync '$work/out-vips.$ext'" \
    -n imagemagick "convert '$src' -colorspace RGB $levels +channel -colorspace sRGB $magick_options '$work/out-magick.$ext'" >&2
  python3 - "$work/times-$ext.json" "$ext" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
name = "16-bit tif" if sys.argv[2] == "16.tif" else sys.argv[2]
print(f"{name}: median seconds: detint {r['detint']:.3f}, vips maplut {r['vips-maplut']:.3f} "
      f"({r['vips-maplut-flushed']:.3f} flushed), imagemagick {r['imagemagick']:.3f}; "
      f"detint / maplut = {r['detint'] / r['vips-maplut']:.2f} ({r['detint'] / r['vips-maplut-flushed']:.2f} flushed), "
      f"imagemagick / detint = {r['imagemagick'] / r['detint']:.1f}")
PY
  compare "$work/times-$ext.json" "$ext"
done
