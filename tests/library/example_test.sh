#!/usr/bin/env bash
# The library as another program sees it: installed into a temporary prefix, the example in
# examples/ built against it through its CMake package, and a small program through pkg-config;
# both must give the pixels detint-cli gives.
# Usage: example_test.sh BUILD_DIR SOURCE_DIR DETINT_CLI [COMPILER_FLAGS]
# (COMPILER_FLAGS: the sanitizers of a sanitized build, which the example must be built with too)
set -euo pipefail
build=$1 source=$2 cli=$3 flags=${4:-}
if [ -n "$flags" ]; then
  # The libvips module is loaded with dlopen, whose libraries' thread-local storage LeakSanitizer
  # fails on at exit (the programs of a sanitized build load libvips at start instead).
  export ASAN_OPTIONS=detect_leaks=0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "example test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "install failed"; }
for file in include/detint/detint.h include/detint/version.h; do
  [ -f "$tmp/prefix/$file" ] || fail "$file is not installed"
done
config=$(find "$tmp/prefix" -name detintConfigVersion.cmake) || true
[ -n "$config" ] || fail "no version file in the CMake package"

cmake -S "$source/examples" -B "$tmp/example" -G Ninja -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $flags" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log" >&2; fail "the example does not configure against the installed package"; }
cmake --build "$tmp/example" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; fail "the example does not build"; }
# An older version than the one installed is not asked for in vain, a newer major one is refused.
sed 's/find_package(detint 0.1 REQUIRED)/find_package(detint 99 REQUIRED)/' "$source/examples/CMakeLists.txt" \
  >"$tmp/CMakeLists.txt"
cp "$source/examples/remove_overlay.cpp" "$tmp/"
if cmake -S "$tmp" -B "$tmp/too-new" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null 2>&1; then
  fail "find_package(detint 99) accepted version $(sed -n 's/.*VERSION_STRING "\(.*\)"/\1/p' "$tmp/prefix/include/detint/version.h")"
fi

pc=$(dirname "$(find "$tmp/prefix" -name detint.pc)")
# shellcheck disable=SC2046
# shellcheck disable=SC2086
c++ $flags -o "$tmp/by_pkg_config" "$source/examples/remove_overlay.cpp" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs detint) -Wl,-rpath,"$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir detint)" ||
  fail "the example does not build with pkg-config's flags"

data=$source/tests/library/data
for program in "$tmp/example/remove_overlay" "$tmp/by_pkg_config"; do
  # BMP output, byte for byte: a file holds nothing but its pixels there, where PNG and TIFF would
  # also carry the input's metadata (its resolution) that detint-cli keeps and pixels alone lack.
  for case in tinted.png:bmp tinted16a.png:bmp; do
    input=$data/${case%%:*} ext=${case##*:}
    rm -f "$tmp/ours.$ext" "$tmp/cli.$ext"
    # Run from elsewhere: the installed library finds its libvips module by its own place.
    (cd / && "$program" "$input" "$tmp/ours.$ext") >"$tmp/ours.txt" || fail "$program failed on $input"
    # detint-cli's report in English, whose label the line after the next one reads.
    LANGUAGE= LC_ALL=C "$cli" additive --model srgb "$input" "$tmp/cli.$ext" >"$tmp/cli.txt"
    cmp -s "$tmp/ours.$ext" "$tmp/cli.$ext" || fail "$(basename "$program") on $(basename "$input") as .$ext differs from detint-cli"
    transparency=$(sed -n 's/^  transparency  \([0-9]*\) %$/\1/p' "$tmp/cli.txt")
    grep -q "^transparency $transparency %" "$tmp/ours.txt" || fail "the example reports $(cat "$tmp/ours.txt")"
  done
done
echo "example test: passed"
