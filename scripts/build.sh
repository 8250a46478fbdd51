#!/usr/bin/env bash
# Configures and builds Zarvel into build/ (or $ZARVEL_BUILD_DIR) with a preset of
# CMakePresets.json: "default" (warnings are errors), or $ZARVEL_PRESET (release, asan-ubsan).
# Extra arguments go to the configure step, e.g. -DZARVEL_BUILD_BENCHMARKS=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Paths relative to the checkout, so clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build=${ZARVEL_BUILD_DIR:-$root/build}
jobs=${ZARVEL_JOBS:-2}
preset=${ZARVEL_PRESET:-default}

cd "$root"
cmake --preset "$preset" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$jobs"
