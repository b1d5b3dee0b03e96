#!/usr/bin/env bash
# Sets up, builds and starts detint. It needs a display: see the README for Xvfb or offscreen use.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${DETINT_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target detint

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'HELP'
detint is built, but there is no display to show its window on. Either
  - run it on a virtual X display:  xvfb-run -a -s "-screen 0 1920x1080x24" scripts/run.sh
    (scripts/screenshot.sh does that and saves a picture of the window), or
  - run it without any display:     QT_QPA_PLATFORM=offscreen scripts/run.sh
    (nothing is shown; the program runs until it is stopped).
HELP
  exit 1
fi
exec "$build/window/detint"
