#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs the BMP reader's for N seconds
# (default 60), seeded with the shared BMP corpus and the test fixtures, then the uncompressed
# TIFF reader's for half as long, seeded with a few small TIFF files, then detint-cli's whole read
# path's for half as long, seeded with small pictures of every format it reads and hostile files
# (other formats' starts, size claims, a zlib bomb, cut files, what long runs found) and GIFs of no
# pixel data, then the chart reference and patch file readers' for a quarter as long. Each target
# first runs once over its seeds, so that an input kept for a fault found
# before fails at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDETINT_FUZZ=ON -DDETINT_WINDOW=OFF -DDETINT_BENCH=OFF -DDETINT_TESTS=ON >/dev/null
cmake --build build-fuzz -j 2 --target bmp_fuzz plain_tiff_fuzz read_path_fuzz chart_fuzz
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir build-fuzz -R '_fuzz_seeds$' --output-on-failure

# New inputs the fuzzer finds go to build-fuzz/corpus; the seed folders are only read.
mkdir -p build-fuzz/corpus
seeds=(tests/picture/golden)
for d in tests/data/bmpsuite/g tests/data/bmpsuite/q tests/data/bmpsuite/b tests/data/bmpsuite/x; do
  [ -d "$d" ] && seeds+=("$d")
done
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/tests/picture/bmp_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus "${seeds[@]}"

mkdir -p build-fuzz/tiff-corpus
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/tests/formats/plain_tiff_fuzz -max_total_time="$((seconds / 2))" -max_len=16384 -timeout=10 \
  -artifact_prefix=build-fuzz/tiff- -print_final_stats=1 build-fuzz/tiff-corpus tests/formats/seeds

# A picture that needs more than the memory limit is a failure.
mkdir -p build-fuzz/read-corpus
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/tests/formats/read_path_fuzz -max_total_time="$((seconds / 2))" -max_len=65536 -timeout=20 \
  -rss_limit_mb=1024 -artifact_prefix=build-fuzz/read- -print_final_stats=1 build-fuzz/read-corpus \
  tests/formats/read_seeds tests/data/gif

# The readers of chart references (CGATS) and patch files, a quarter as long, seeded with small files.
mkdir -p build-fuzz/chart-corpus
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-fuzz/tests/formats/chart_fuzz -max_total_time="$((seconds / 4))" -max_len=16384 -timeout=10 \
  -artifact_prefix=build-fuzz/chart- -print_final_stats=1 build-fuzz/chart-corpus tests/formats/chart_seeds
