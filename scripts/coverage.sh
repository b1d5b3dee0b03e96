#!/usr/bin/env bash
# Builds with clang's source-based coverage in build-coverage/, runs the picture and window tests,
# replays the BMP corpus through the BMP fuzz target's checks and the read path's corpus through
# its fuzz target's checks, then prints the line and branch coverage of the BMP reader, the BMP
# writer and the memory check, and of the formats library. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-coverage
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata || true)
cov=$(command -v llvm-cov-14 || command -v llvm-cov || true)
if [ -z "$profdata" ] || [ -z "$cov" ]; then
  echo "llvm-profdata and llvm-cov are missing (scripts/setup.sh installs them)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDETINT_COVERAGE=ON \
  -DDETINT_BENCH=OFF -DDETINT_FUZZ=OFF -DDETINT_SANITIZE=OFF >/dev/null

# The picture and file tests, every test of the window folder, and the corpus replay.
window_tests=$(sed -nE 's/^[[:space:]]*detint_add_(qt_)?test\(([A-Za-z0-9_]+).*/\2/p' tests/window/CMakeLists.txt)
targets=(picture_test files_test bmp_fuzz_replay read_path_fuzz_replay $window_tests)
cmake --build "$build" -j 2 --target "${targets[@]}"

profiles="$build/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
export LLVM_PROFILE_FILE="$PWD/$profiles/%p-%m.profraw"
export QT_QPA_PLATFORM=offscreen

failed=()
binaries=()
run() {
  local binary=$1
  shift
  binaries+=("$binary")
  echo "== $(basename "$binary")"
  if ! "$binary" "$@" >"$profiles/$(basename "$binary").log" 2>&1; then
    failed+=("$(basename "$binary")")
    tail -n 20 "$profiles/$(basename "$binary").log"
  fi
}

run "$build/tests/picture/picture_test"
run "$build/tests/files/files_test"
for t in $window_tests; do
  run "$build/tests/window/$t"
done
# The corpus scripts/fuzz.sh seeds the fuzzer with, and what it has found so far.
corpus=(tests/picture/golden)
for d in tests/data/bmpsuite/g tests/data/bmpsuite/q tests/data/bmpsuite/b tests/data/bmpsuite/x build-fuzz/corpus; do
  [ -d "$d" ] && corpus+=("$d")
done
run "$build/tests/picture/bmp_fuzz_replay" "${corpus[@]}"
# The read path's seeds, and what scripts/fuzz.sh has found from them so far.
read_corpus=(tests/formats/read_seeds tests/data/gif)
[ -d build-fuzz/read-corpus ] && read_corpus+=(build-fuzz/read-corpus)
run "$build/tests/formats/read_path_fuzz_replay" "${read_corpus[@]}"

# Functions of one name in several programs (each test's main) make llvm-cov warn of mismatched
# data for them; the figures of the files below are not affected.
"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"

objects=()
for b in "${binaries[@]:1}"; do objects+=(-object "$b"); done
sources=(picture/bmp_reader.cpp picture/bmp_format.cpp picture/bmp_writer.cpp files/safe_file.cpp files/save_target.cpp
         files/temporary_files.cpp files/file_attributes.cpp picture/memory.cpp)
echo
"$cov" report "${binaries[0]}" "${objects[@]}" -instr-profile="$build/coverage.profdata" "${sources[@]}"
echo
"$cov" report "${binaries[0]}" "${objects[@]}" -instr-profile="$build/coverage.profdata" formats/
# Each line with its count, for finding what no test reaches.
"$cov" show "${binaries[0]}" "${objects[@]}" -instr-profile="$build/coverage.profdata" -show-branches=count \
  "${sources[@]}" >"$build/coverage.txt"
echo "Line by line: $build/coverage.txt"

if ((${#failed[@]})); then
  echo "Failed while measuring: ${failed[*]} (logs in $profiles/)" >&2
  exit 1
fi
