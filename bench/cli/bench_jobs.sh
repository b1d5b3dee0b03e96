#!/usr/bin/env bash
# Times detint-cli correcting a batch of 40 photo-sized JPEGs (3000 x 2000, a gradient with noise,
# as a camera gives) with --jobs 1 and --jobs 2, points detected in each picture, and prints the
# medians and their ratio. Needs vips and hyperfine.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-5}
count=${COUNT:-40}
needs=(vips:libvips-tools hyperfine:hyperfine)
source bench/cli/bench_setup.sh

mkdir "$work/in" "$work/out"
make_photos "$work/in" "$count"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n jobs-1 "'$cli' additive -f -q --jobs 1 --out-dir '$work/out' $work/in/*.jpg" \
  -n jobs-2 "'$cli' additive -f -q --jobs 2 --out-dir '$work/out' $work/in/*.jpg" >&2

python3 - "$work/times.json" "$count" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
one, two = r["jobs-1"]["median"], r["jobs-2"]["median"]
cpu = {k: r[k]["user"] + r[k]["system"] for k in r}
print(f"{sys.argv[2]} JPEGs of 3000 x 2000: median seconds: --jobs 1 {one:.2f}, --jobs 2 {two:.2f}; "
      f"--jobs 2 is {one / two:.2f} times as fast (target >= 1.7); processor seconds (mean): "
      f"--jobs 1 {cpu['jobs-1']:.2f}, --jobs 2 {cpu['jobs-2']:.2f}")
PY
