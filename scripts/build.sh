#!/usr/bin/env bash
# Configures and builds Zarvel into build/ (or $ZARVEL_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZARVEL_BUILD_DIR:-$root/build}
jobs=${ZARVEL_JOBS:-2}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$jobs"
