#!/usr/bin/env bash
# Sets up, builds and runs every test: once in a plain build, with its Debian package installed and
# checked, once under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/check_format.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDETINT_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
# The Debian package of that build, installed on this machine, checked, and removed again.
scripts/package_test.sh build
# A batch sharded with GNU parallel gives the same files as a sequential run.
scripts/parallel_test.sh build
# The same batch spread over ssh to two login entries of an sshd the test starts on 127.0.0.1.
scripts/parallel_ssh_test.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDETINT_SANITIZE=ON -DDETINT_BENCH=OFF -DDETINT_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh "${DETINT_FUZZ_SECONDS:-60}"
fi
