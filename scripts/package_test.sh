#!/usr/bin/env bash
# Makes the Debian package from a finished build, installs it on this machine, checks what it put in
# place and that the installed programs run, then removes it again, with whatever it brought in.
# Usage: scripts/package_test.sh [BUILD_DIR]   (default build; as root, after building everything)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "${1:-build}" && pwd)
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -ne 0 ]; then
  echo "package test: run as root, it installs the package on this machine" >&2
  exit 1
fi
for tool in cpack dpkg-shlibdeps desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "package test: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
if dpkg-query -W -f='${db:Status-Abbrev}' detint 2>/dev/null | grep -q '^ii'; then
  echo "package test: a detint package is installed already; it is left alone and nothing is tested" >&2
  exit 1
fi

# apt waits for another apt or dpkg run on the machine to finish, rather than failing at once.
apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
tmp=$(mktemp -d)
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
installed >"$tmp/before"
cleanup() {
  local status=$?
  if dpkg-query -W -f='${db:Status-Abbrev}' detint 2>/dev/null | grep -q '^.[^n]'; then
    "${apt[@]}" purge detint >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log" >&2; status=1; }
  fi
  # Dependencies installed along with the package, and nothing else: new and marked automatic.
  installed >"$tmp/after"
  local brought
  brought=$(comm -13 "$tmp/before" "$tmp/after" | comm -12 - <(apt-mark showauto | sort))
  if [ -n "$brought" ]; then
    # shellcheck disable=SC2086
    "${apt[@]}" purge $brought >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log" >&2; status=1; }
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

# The package, as the README makes it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/package/detint_*.deb)
version=$(sed -n 's/^project(detint VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not the project's $version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "package has no maintainer"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt's widgets library"
dpkg-deb -f "$deb" Depends | grep -q libvips42 || fail "package does not depend on libvips"
"${apt[@]}" install --no-install-recommends "$deb" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "the package does not install"; }

for file in /usr/bin/detint /usr/bin/detint-cli /usr/share/applications/detint.desktop \
  /usr/share/icons/hicolor/scalable/apps/detint.svg /usr/share/icons/hicolor/48x48/apps/detint.png \
  /usr/share/icons/hicolor/256x256/apps/detint.png /usr/share/man/man1/detint.1.gz \
  /usr/share/man/man1/detint-cli.1.gz /usr/share/doc/detint/copyright /usr/share/locale/ja/LC_MESSAGES/detint.mo; do
  [ -f "$file" ] || fail "$file is not installed"
done
# detint-cli's libvips module, in a folder of its own under the library folder.
module=$(dpkg -L detint | grep -E '^/usr/lib(/[a-z0-9_]+-linux-gnu)?/detint/libdetint-vips\.so$') ||
  fail "detint-cli's libvips module is not installed"
# Nothing else: no tests, benchmarks or libraries of the build but that module.
if dpkg -L detint | grep -Ev '^(/\.|/usr|/usr/bin(/detint|/detint-cli)?|/usr/lib(/[a-z0-9_]+-linux-gnu)?(/detint(/libdetint-vips\.so)?)?|/usr/share(/(applications|metainfo|icons|man)(/.*)?|/locale(/ja(/LC_MESSAGES(/detint\.mo)?)?)?|/doc(/detint(/copyright)?)?)?)$' \
  >"$tmp/stray"; then
  fail "the package installs more than it should: $(cat "$tmp/stray")"
fi

# The copyright file: the project's own, in Debian's machine-readable format, under the MIT licence.
cmp -s resources/copyright /usr/share/doc/detint/copyright || fail "the installed copyright file is not resources/copyright"
head -n 1 /usr/share/doc/detint/copyright |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in Debian's machine-readable format"
grep -qx 'License: MIT' /usr/share/doc/detint/copyright || fail "the copyright file does not give the MIT licence"

# The desktop entry, the AppStream metadata and the manual pages, as the desktop and man read them.
desktop-file-validate /usr/share/applications/detint.desktop || fail "desktop entry does not validate"
# A file manager offers the window for every format it opens.
mimes=$(sed -n 's/^MimeType=//p' /usr/share/applications/detint.desktop)
for mime in image/bmp image/png image/jpeg image/tiff image/webp image/gif; do
  [[ ";$mimes" == *";$mime;"* ]] || fail "the desktop entry does not list $mime"
done
metainfo=$(dpkg -L detint | grep '^/usr/share/metainfo/.*\.metainfo\.xml$') || fail "no AppStream metadata installed"
appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
  { cat "$tmp/appstream.log" >&2; fail "AppStream metadata does not validate"; }
for page in detint detint-cli; do
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find the page of $page"
  problems=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
    fail "man cannot show the page of $page: $problems"
  [ -z "$problems" ] || fail "the page of $page has mistakes: $problems"
done

# The installed command line: its version, and a correction giving the same picture as the build's.
# needs --version: until detint-cli has the option, its absence is only a warning.
help=$(/usr/bin/detint-cli --help) || fail "installed detint-cli --help failed"
# The installed program finds its installed catalogue.
LANGUAGE= LC_ALL=ja_JP.UTF-8 /usr/bin/detint-cli --help | grep -q '^使い方:' ||
  fail "installed detint-cli does not speak Japanese under ja_JP.UTF-8"
if grep -q -- --version <<<"$help"; then
  printed=$(/usr/bin/detint-cli --version) || fail "installed detint-cli --version failed"
  grep -qE "(^|[^0-9.])${version//./\\.}([^0-9.]|$)" <<<"$printed" || fail "detint-cli --version prints \"$printed\", not $version"
else
  echo "package test: warning: detint-cli has no --version yet; not checked" >&2
fi
cp "$build/resources/sample.bmp" "$tmp/cast.bmp"
(cd "$tmp" && /usr/bin/detint-cli additive cast.bmp installed.bmp >/dev/null) || fail "installed detint-cli failed"
(cd "$tmp" && "$build/cli/detint-cli" additive cast.bmp built.bmp >/dev/null) || fail "built detint-cli failed"
cmp -s "$tmp/cast.bmp" "$tmp/installed.bmp" && fail "installed detint-cli did not change the picture"
cmp -s "$tmp/built.bmp" "$tmp/installed.bmp" || fail "installed and built detint-cli correct differently"
# A PNG goes through the libvips module, which the installed program loads from its library folder.
(cd "$tmp" && "$build/cli/detint-cli" additive cast.bmp cast.png >/dev/null) || fail "built detint-cli wrote no PNG"
(cd "$tmp" && /usr/bin/detint-cli additive cast.png installed.png >/dev/null) || fail "installed detint-cli read no PNG"
(cd "$tmp" && "$build/cli/detint-cli" additive cast.png built.png >/dev/null) || fail "built detint-cli read no PNG"
cmp -s "$tmp/built.png" "$tmp/installed.png" || fail "installed and built detint-cli correct a PNG differently"

# The installed window, opening the picture as a file manager would, on Qt's offscreen platform.
# It runs until it is stopped: being stopped by timeout (124) is success.
status=0
(cd "$tmp" && QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/detint cast.bmp >"$tmp/window.log" 2>&1) || status=$?
[ "$status" -eq 124 ] || { cat "$tmp/window.log" >&2; fail "installed detint ended with status $status"; }

# The library's packages: a program built against the installed CMake package, and the Python
# module in Debian's interpreter, both correcting the PNG as the installed detint-cli does.
libs=()
for name in libdetint0 libdetint-dev python3-detint; do
  libs+=("$(ls "$tmp"/package/${name}_*.deb)") || fail "no package $name"
done
"${apt[@]}" install --no-install-recommends "${libs[@]}" >"$tmp/install-libs.log" 2>&1 ||
  { cat "$tmp/install-libs.log" >&2; fail "the library's packages do not install"; }
cmake -S examples -B "$tmp/example" -G Ninja >"$tmp/example.log" 2>&1 && cmake --build "$tmp/example" >>"$tmp/example.log" 2>&1 ||
  { cat "$tmp/example.log" >&2; fail "the example does not build against the installed package"; }
(cd "$tmp" && /usr/bin/detint-cli additive --model srgb cast.png cli.bmp >/dev/null && "$tmp/example/remove_overlay" cast.png example.bmp >/dev/null) ||
  fail "the example failed"
cmp -s "$tmp/cli.bmp" "$tmp/example.bmp" || fail "the example corrects differently from detint-cli"
(cd "$tmp" && env -i PATH=/usr/bin:/bin /usr/bin/python3 -c 'import detint; detint.correct_file("cast.png", "python.png")') ||
  fail "the installed Python module failed"
cmp -s "$tmp/installed.png" "$tmp/python.png" || fail "the Python module corrects differently from detint-cli"

"${apt[@]}" purge detint >"$tmp/purge.log" 2>&1 || { cat "$tmp/purge.log" >&2; fail "the package does not purge"; }
for file in /usr/bin/detint /usr/bin/detint-cli /usr/share/applications/detint.desktop /usr/share/doc/detint \
  "$(dirname "$module")" /usr/include/detint /usr/lib/python3/dist-packages/detint; do
  [ ! -e "$file" ] || fail "$file is left behind after purge"
done
echo "package test: $(basename "$deb") built, installed, checked and removed"
