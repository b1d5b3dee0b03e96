#!/usr/bin/env bash
# Times detint-cli correcting a batch of 40 photo-sized JPEGs (3000 x 2000, a gradient with noise,
# as a camera gives) with --jobs equal to the processors, each with its own points and as a roll
# (--roll: a first pass estimates every picture, a second corrects them all with the pool), and
# prints the medians and their ratio. Needs vips and hyperfine.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-5}
count=${COUNT:-40}
jobs=${JOBS:-$(nproc)}
needs=(vips:libvips-tools hyperfine:hyperfine)
source bench/cli/bench_setup.sh

mkdir "$work/in" "$work/out"
make_photos "$work/in" "$count"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n own "'$cli' additive -f -q --jobs $jobs --out-dir '$work/out' $work/in/*.jpg" \
  -n roll "'$cli' additive -f -q --jobs $jobs --roll --out-dir '$work/out' $work/in/*.jpg" >&2

/usr/bin/python3 - "$work/times.json" "$count" "$jobs" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
own, roll = r["own"]["median"], r["roll"]["median"]
print(f"{sys.argv[2]} JPEGs of 3000 x 2000, --jobs {sys.argv[3]}: median seconds: own estimates {own:.2f}, "
      f"--roll {roll:.2f}; --roll takes {roll / own:.2f} times as long (target < 2.2)")
PY
