#!/usr/bin/env bash
# Builds the bridge's libFuzzer target with clang in build-fuzz/ (or $ZARVEL_FUZZ_BUILD_DIR)
# and runs it for a short while (ZARVEL_FUZZ_SECONDS, default 30) from the seed corpus.
# Exits non-zero when the fuzzer finds a crash, a hang or a broken promise; the input
# that did it is left in the build directory's fuzz-artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Paths relative to the checkout, so clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build=${ZARVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${ZARVEL_FUZZ_SECONDS:-30}
jobs=${ZARVEL_JOBS:-2}

cd "$root"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" --target bridge_fuzz

# New inputs go to a scratch folder, so the checked-in seeds stay as they are.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

echo "== bridge_fuzz for ${seconds}s"
"$build/fuzz/bridge_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/fuzz/bridge.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$corpus" "$root/fuzz/corpus/bridge"
