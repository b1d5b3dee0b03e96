#!/usr/bin/env bash
# Times examples/dask_batch.py on a cluster of as many single-threaded workers as processors
# (a scheduler and workers started here on 127.0.0.1 before the timing, as a cluster would be
# running already) against detint-cli --jobs with as many jobs, on a batch of 40 photo-sized JPEGs
# (3000 x 2000) corrected with points detected in each, and prints the medians and their ratio.
# ROLL=1 times the batch as one roll instead (detint-cli --roll against the example's --roll).
# Needs vips, hyperfine and Debian's python3-distributed; the Python module built in $DETINT_BUILD_DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${RUNS:-5}
count=${COUNT:-40}
cores=${CORES:-$(nproc)}
roll=""
[ "${ROLL:-0}" = 1 ] && roll="--roll"
needs=(vips:libvips-tools hyperfine:hyperfine)
source bench/cli/bench_setup.sh
python=/usr/bin/python3
# The module, and the example itself for the timing below that imports it (workers unpickle its
# function by its module's name).
export PYTHONPATH="$(cd "$build" && pwd)/python:$PWD/examples"
"$python" -c 'import detint, distributed' || { echo "build the Python module and install python3-distributed"; exit 1; }

mkdir "$work/in" "$work/cli" "$work/dask"
make_photos "$work/in" "$count"

pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT
"$python" -m distributed.cli.dask_scheduler --host 127.0.0.1 --port 0 --no-dashboard \
  --scheduler-file "$work/scheduler.json" >"$work/cluster.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/scheduler.json" ] && break; sleep 0.1; done
address=$("$python" -c 'import json, sys; print(json.load(open(sys.argv[1]))["address"])' "$work/scheduler.json")
VIPS_CONCURRENCY=1 "$python" -m distributed.cli.dask_worker "$address" --host 127.0.0.1 --nworkers "$cores" --nthreads 1 \
  --no-dashboard >>"$work/cluster.log" 2>&1 &
pids+=($!)
"$python" -c 'import sys; from distributed import Client; Client(sys.argv[1], timeout=60).wait_for_workers(int(sys.argv[2]), timeout=120)' \
  "$address" "$cores"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n cli "'$cli' additive -f -q $roll --jobs $cores --out-dir '$work/cli' $work/in/*.jpg" \
  -n dask "$python examples/dask_batch.py --scheduler $address $roll --option force $work/in $work/dask >/dev/null" >&2
for f in "$work"/cli/*; do cmp -s "$f" "$work/dask/$(basename "$f")" || { echo "dask output $(basename "$f") differs"; exit 1; }; done

# The batch from a client already running (a notebook or a pipeline's own process): the cluster's
# time for the pictures, without starting Python and importing Dask.
"$python" - "$address" "$work/in" "$work/dask" "$runs" "$roll" >"$work/inside.txt" <<'PY'
import statistics, sys, time
from distributed import Client
import dask_batch
client = Client(sys.argv[1])
times = []
for k in range(int(sys.argv[4]) + 1):
    start = time.perf_counter()
    if sys.argv[5]:
        results = dask_batch.correct_roll(client, sys.argv[2], sys.argv[3], "additive", {"force": True})[0]
    else:
        results = dask_batch.correct_folder(client, sys.argv[2], sys.argv[3], "additive", {"force": True})
    times.append(time.perf_counter() - start)
    assert not any("error" in r for r in results), results
print(statistics.median(times[1:]))  # the first run warms the workers up
PY

"$python" - "$work/times.json" "$count" "$cores" "$(cat "$work/inside.txt")" "$roll" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
cli, dask, inside = r["cli"]["median"], r["dask"]["median"], float(sys.argv[4])
what = " as one roll (--roll)" if sys.argv[5] else ""
print(f"{sys.argv[2]} JPEGs of 3000 x 2000{what}, {sys.argv[3]} workers or jobs: median seconds: detint-cli --jobs "
      f"{cli:.3f}; the Dask example as a program {dask:.3f} ({dask / cli:.2f} x, target <= 1.25); the same batch "
      f"from a running client {inside:.3f} ({inside / cli:.2f} x), so that the program's start (Python, Dask's "
      f"import, the connection) and exit take {dask - inside:.3f}; outputs identical")
PY
