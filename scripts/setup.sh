#!/usr/bin/env bash
# Installs the Debian packages detint needs to build, test and run; skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-noto-cjk fonts-liberation2 fonts-ipafont-gothic
  clang clang-format libclang-rt-14-dev llvm-14
  qt6-translations-l10n
  xvfb xauth x11-utils imagemagick xdotool
  locales gettext
  libvips-dev libwebp-dev libvips-tools parallel
  # Only the tests use these: a batch spread by parallel over ssh to an sshd of their own.
  openssh-server openssh-client rsync
  liblcms2-dev libeigen3-dev
  # Only the tests use these: the ICC profiles they correct pictures in, and the reference values of a colour chart (read from the package at test time, never copied in).
  colord-data icc-profiles-free argyll-ref
  # Pillow reads the corrected pictures back, as another program sees their light.
  python3-pil
  dpkg-dev desktop-file-utils appstream man-db
  # The Python module: built against Debian's Python and pybind11, tested with NumPy and pytest.
  python3-dev pybind11-dev python3-numpy python3-pytest
  # The Dask example and its test: a scheduler and workers of Debian's distributed.
  python3-dask python3-distributed
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale whose decimal separator is a comma, for the tests that read numbers under it, and the
# English and Japanese locales detint-cli's messages are tested under.
for name in de_DE en_US ja_JP; do
  if ! locale -a 2>/dev/null | grep -qix "$name.utf8"; then
    if [ "$(id -u)" -eq 0 ]; then
      localedef -i "$name" -f UTF-8 "$name.UTF-8"
    else
      echo "The $name.UTF-8 locale is missing (run this script as root to make it)" >&2
    fi
  fi
done
