#!/usr/bin/env bash
# Times detint-cli correcting photo-sized JPEGs with detected points, where the picture is decoded
# once, counted and held for the correcting pass: one 3000 x 2000 JPEG against the same correction
# with typed points and against `vips copy in.jpg out.jpg[Q=95]`, the decode and encode alone; then
# a batch of 40 such JPEGs with --jobs equal to the processors against `parallel vips maplut` with a
# fixed table on the same batch. Prints the medians and their ratios.
# The pictures are synthetic but photo-like: smooth Perlin and Worley shapes at three scales per
# channel, gaussian sensor noise, saved as JPEG at quality 95 (each picture of the batch with its
# own noise and brightness).
# detint flushes its output to the disk before it renames it into place; vips does not, so it is
# also timed with its output flushed (sync FILE).
# PHOTOS="a.jpg b.jpg ..." also times each of those pictures (real photos, say, 3000 x 2000 at Q95),
# corrected with detected points against vips copy of it, in one hyperfine run each: a photo
# whose points settle early is written while it is still being decoded, one whose points move
# until its last rows only after. BATCH=0 leaves out the batch run.
# Needs vips, hyperfine and parallel. BASELINE=OLD/detint-cli also times that build of detint-cli
# in the single-picture runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-15}
count=${COUNT:-40}
cores=$(nproc)
needs=(vips:libvips-tools hyperfine:hyperfine parallel:parallel)
source bench/cli/bench_setup.sh

w=3000 h=2000
vips perlin "$work/p1.v" $w $h --cell-size 400 --seed 1
vips perlin "$work/p2.v" $w $h --cell-size 90 --seed 2
vips perlin "$work/p3.v" $w $h --cell-size 700 --seed 3
vips worley "$work/w.v" $w $h --cell-size 150 --seed 4
vips linear "$work/p1.v" "$work/r1.v" 110 120
vips linear "$work/p2.v" "$work/g1.v" 40 0
vips add "$work/r1.v" "$work/g1.v" "$work/r.v"
vips linear "$work/p3.v" "$work/g2.v" 120 110
vips add "$work/g2.v" "$work/g1.v" "$work/g.v"
vips linear "$work/w.v" "$work/b1.v" 0.5 40
vips add "$work/b1.v" "$work/r1.v" "$work/b2.v"
vips linear "$work/b2.v" "$work/b.v" 0.6 0
vips bandjoin "$work/r.v $work/g.v $work/b.v" "$work/scene.v"
photo() {  # photo OUT SEED OFFSET: the scene with its own noise and brightness
  vips gaussnoise "$work/noise.v" $w $h --sigma 6 --mean "$3" --seed "$2"
  vips add "$work/scene.v" "$work/noise.v" "$work/noisy.v"
  vips cast "$work/noisy.v" "$1[Q=95]" uchar
}
photo "$work/in.jpg" 5 0
mkdir "$work/in" "$work/out" "$work/out-vips"
for k in $(seq 1 "$count"); do photo "$work/in/photo$k.jpg" $((10 + k)) $((k % 9 - 4)); done

# The fixed table for maplut: detint's removal of a ramp of every level, with typed points.
white=230,220,200
black=60,50,40
vips identity "$work/ramp1.v"
vips bandjoin "$work/ramp1.v $work/ramp1.v $work/ramp1.v" "$work/ramp.png"
"$cli" additive -f "$work/ramp.png" "$work/lut.png" --white "$white" --black "$black" >/dev/null
rm -f "$work"/*.v

baseline=()
[ -z "${BASELINE:-}" ] || baseline=(-n detint-before "'$BASELINE' additive -f '$work/in.jpg' '$work/out-before.jpg'")
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/one.json" \
  -n detected "'$cli' additive -f '$work/in.jpg' '$work/out-detected.jpg'" "${baseline[@]}" \
  -n typed "'$cli' additive -f '$work/in.jpg' '$work/out-typed.jpg' --white $white --black $black" \
  -n vips-copy "vips copy '$work/in.jpg' '$work/out-copy.jpg[Q=95]'" \
  -n vips-copy-flushed "vips copy '$work/in.jpg' '$work/out-copy.jpg[Q=95]' && sync '$work/out-copy.jpg'" >&2

# Each photo given: detint-cli with detected points against vips copy, in one run.
k=0
for photo in ${PHOTOS:-}; do
  k=$((k + 1))
  before=()
  [ -z "${BASELINE:-}" ] || before=(-n detint-before "'$BASELINE' additive -f -q '$photo' '$work/photo-before.jpg'")
  hyperfine -N --style basic --warmup 3 --runs "${PHOTO_RUNS:-30}" --export-json "$work/photo$k.json" \
    -n vips-copy "vips copy '$photo' '$work/photo-copy.jpg[Q=95]'" \
    -n detected "'$cli' additive -f -q '$photo' '$work/photo-detected.jpg'" "${before[@]}" >&2
done

[ "${BATCH:-1}" = 0 ] || hyperfine --style basic --warmup 1 --runs "${BATCH_RUNS:-5}" --export-json "$work/batch.json" \
  -n detint "'$cli' additive -f -q --jobs $cores --out-dir '$work/out' $work/in/*.jpg" \
  -n parallel-maplut "parallel -j $cores vips maplut {} '$work/out-vips/{/}[Q=95]' '$work/lut.png' ::: $work/in/*.jpg" >&2

/usr/bin/python3 - "$work" "$count" "$cores" ${PHOTOS:-} <<'PY'
import json, os, sys
work = sys.argv[1]
sys.argv = [sys.argv[0], work + "/one.json", work + "/batch.json"] + sys.argv[2:]
one = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
d, t, c, f = one["detected"], one["typed"], one["vips-copy"], one["vips-copy-flushed"]
print(f"3000 x 2000 JPEG: median seconds: detected points {d:.4f}, typed points {t:.4f}, vips copy {c:.4f} "
      f"({f:.4f} flushed); detected / vips copy = {d / c:.2f} ({d / f:.2f} flushed; target <= 1.1), "
      f"detected / typed = {d / t:.2f}")
if "detint-before" in one:
    print(f"detected points: before {one['detint-before']:.4f}, new / old = {d / one['detint-before']:.2f}")
for k, photo in enumerate(sys.argv[5:], 1):
    r = {x["command"]: x["median"] for x in json.load(open(f"{work}/photo{k}.json"))["results"]}
    line = (f"{os.path.basename(photo)}: median seconds: detected points {r['detected']:.4f}, vips copy "
            f"{r['vips-copy']:.4f}; detected / vips copy = {r['detected'] / r['vips-copy']:.3f} (target <= 1.1)")
    if "detint-before" in r:
        line += f", before {r['detint-before']:.4f} ({r['detint-before'] / r['vips-copy']:.3f})"
    print(line)
if os.path.exists(sys.argv[2]):
    batch = {x["command"]: x["median"] for x in json.load(open(sys.argv[2]))["results"]}
    b, p = batch["detint"], batch["parallel-maplut"]
    print(f"{sys.argv[3]} JPEGs, --jobs {sys.argv[4]}: median seconds: detint (detected points) {b:.2f}, "
          f"parallel vips maplut (fixed table) {p:.2f}; detint / parallel = {b / p:.2f} (target < 1)")
PY
