#!/usr/bin/env bash
# Times detint-cli's robust detection against the default extremes on a 3000 x 2000 JPEG photo (a
# test photo enlarged with libvips), as whole processes: detect alone, and the additive removal
# with detected points. Prints hyperfine's means of one run and the ratios robust / extremes.
# Needs hyperfine and vips.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-30}
needs=(hyperfine:hyperfine vips:libvips-tools)
source bench/cli/bench_setup.sh

in="$work/photo.jpg"
vips resize tests/data/photos/aitzgorri.jpg "$work/big.v" 7.8125
vips crop "$work/big.v" "$in[Q=95]" 0 0 3000 2000

compare() {
  local name=$1 extremes=$2 robust=$3
  hyperfine -N -w 5 -r "$runs" --export-json "$work/$name.json" "$extremes" "$robust" >/dev/null
  /usr/bin/python3 - "$work/$name.json" "$name" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
e, b = r[0]["mean"] * 1000, r[1]["mean"] * 1000
print(f"{sys.argv[2]:9s} 3000 x 2000 JPEG: extremes {e:6.1f} ms, robust {b:6.1f} ms, robust / extremes {b / e:.3f}")
PY
}
compare detect "$cli detect --detect extremes $in" "$cli detect --detect robust $in"
compare additive "$cli additive --detect extremes -f $in $work/a.jpg" "$cli additive --detect robust -f $in $work/b.jpg"
