#!/usr/bin/env bash
# Sets up, builds and starts Tarlo; on a machine without a display it starts on
# a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build/release/host/tarlo "$@"
fi
exec build/release/host/tarlo "$@"
