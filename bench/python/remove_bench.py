#!/usr/bin/python3
"""Times detint.remove on a 6000 x 4000 uint8 RGB array from Python against the same removal in C++
(colour_bench: the 8-bit table applied to the rows of a 6000 x 4000 picture, and the whole
additive removal of one), and shows the peak memory of each way of calling it.

Usage: bench/python/remove_bench.py BUILD_DIR   (after building colour_bench and the module)
"""
import json
import subprocess
import sys
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
sys.path.insert(0, build + "/python")
import numpy as np  # noqa: E402

import detint  # noqa: E402

W, H = 6000, 4000
REPEATS = 30


def cxx_times():
    run = subprocess.run([build + "/bench/colour/colour_bench", "--benchmark_format=json",
                          "--benchmark_filter=^(ApplyRows/1/1|RemoveAdditive/1/1)$", "--benchmark_min_time=2"],
                         capture_output=True, text=True, check=True)
    return {b["name"]: b["real_time"] for b in json.loads(run.stdout)["benchmarks"]}


def best(call):
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times) * 1000, sorted(times)[len(times) // 2] * 1000


def main():
    cxx = cxx_times()
    a = np.random.default_rng(1).integers(0, 256, (H, W, 3), dtype=np.uint8)
    e = detint.estimate_additive((230, 220, 200), (60, 50, 40), light="srgb")
    out = np.ones_like(a)  # every page touched, as colour_bench's destination
    detint.remove(a, e, out=out)  # the table made once per estimate
    size = a.nbytes / 2**20
    print("picture: %d x %d uint8 RGB, %.1f MiB" % (W, H, size))
    print("C++  colour_bench ApplyRows/1/1 (table on the rows):  %7.2f ms (mean)" % cxx["ApplyRows/1/1"])
    print("C++  colour_bench RemoveAdditive/1/1 (whole removal): %7.2f ms (mean)" % cxx["RemoveAdditive/1/1"])
    for name, call in [("remove(a, e, out=b)", lambda: detint.remove(a, e, out=out)),
                       ("remove(a, e, out=a)", lambda: detint.remove(out, e, out=out)),
                       ("remove(a, e)  (a new array)", lambda: detint.remove(a, e))]:
        low, median = best(call)
        print("Python %-28s best %7.2f ms, median %7.2f ms; median / ApplyRows = %.3f, / RemoveAdditive = %.3f" %
              (name, low, median, median / cxx["ApplyRows/1/1"], median / cxx["RemoveAdditive/1/1"]))
    # Peak memory in fresh processes: the input alone, then each way of removing.
    print("peak memory (MiB, the whole process):")
    for name, code in [("the input alone", ""), ("remove(a, e, out=a)", "detint.remove(a, e, out=a)"),
                       ("remove(a, e)", "b = detint.remove(a, e)")]:
        # VmHWM, the peak of this process alone (ru_maxrss would carry the parent's over exec).
        script = ("import sys; sys.path.insert(0, %r); import numpy as np, detint\n"
                  "a = np.ones((%d, %d, 3), np.uint8)\n"
                  "e = detint.estimate_additive((230, 220, 200), (60, 50, 40))\n%s\n"
                  "print([int(l.split()[1]) for l in open('/proc/self/status') if l.startswith('VmHWM')][0] / 1024)"
                  ) % (build + "/python", H, W, code)
        peak = float(subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                    check=True).stdout)
        print("  %-22s %7.1f" % (name, peak))


if __name__ == "__main__":
    main()
