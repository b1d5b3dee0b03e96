#!/usr/bin/env bash
# A small batch through GNU parallel gives byte for byte the outputs of a sequential run: detint-cli
# is a pure function of its inputs, options and preset, so a batch can be sharded.
# Usage: scripts/parallel_test.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
cli="$build/cli/detint-cli"
corpus=tests/data/bmpsuite/g
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/in" "$tmp/sequential" "$tmp/parallel"
cp "$build/resources/sample.bmp" "$tmp/in/sample.bmp"
for name in rgb24.bmp rgb32.bmp rgb16.bmp pal8.bmp pal4rle.bmp pal1.bmp rgb24pal.bmp pal8topdown.bmp; do
  cp "$corpus/$name" "$tmp/in/$name"
done

# The estimate once, on a reference picture; then the batch with it.
"$cli" additive --quiet "$tmp/in/sample.bmp" "$tmp/reference.bmp" --save-preset "$tmp/cast.preset"
for f in "$tmp"/in/*.bmp; do
  "$cli" additive --quiet --preset "$tmp/cast.preset" "$f" "$tmp/sequential/$(basename "$f")"
done
parallel --will-cite -j 2 "$cli" additive --quiet --preset "$tmp/cast.preset" {} "$tmp/parallel/{/}" ::: "$tmp"/in/*.bmp

count=0
for f in "$tmp"/sequential/*.bmp; do
  cmp -s "$f" "$tmp/parallel/$(basename "$f")" || { echo "parallel test: $(basename "$f") differs" >&2; exit 1; }
  count=$((count + 1))
done
inputs=$(ls "$tmp"/in | wc -l)
[ "$count" -eq "$inputs" ] || { echo "parallel test: $count outputs for $inputs inputs" >&2; exit 1; }
echo "parallel test: $count pictures through parallel -j 2, identical to a sequential run"
