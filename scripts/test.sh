#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs every test: the optimised
# build first, then the same tests under the address and undefined-behaviour
# sanitizers. CI runs exactly this.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan
