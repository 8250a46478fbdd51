#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $ZARVEL_FUZZ_BUILD_DIR) and
# runs each one for a short while (ZARVEL_FUZZ_SECONDS, default 30), one after another,
# from its seed corpus in fuzz/corpus/<name>. ZARVEL_FUZZERS picks targets by their short
# names (default: all). Exits non-zero when a fuzzer finds a crash, a hang or a broken
# promise; the input that did it is left in the build directory's fuzz-artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Paths relative to the checkout, so clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build=${ZARVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${ZARVEL_FUZZ_SECONDS:-30}
jobs=${ZARVEL_JOBS:-2}
names=${ZARVEL_FUZZERS:-bridge script plist whitelist filepath}

cd "$root"
cmake --preset fuzz -B "$build" >/dev/null
targets=()
for name in $names; do targets+=("${name}_fuzz"); done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
for name in $names; do
  # New inputs go to a scratch folder, so the checked-in seeds stay as they are.
  corpus=$(mktemp -d)
  dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  echo "== ${name}_fuzz for ${seconds}s"
  status=0
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${dict[@]}" \
    -artifact_prefix="$artifacts/${name}-" -print_final_stats=1 "$corpus" "$root/fuzz/corpus/$name" || status=$?
  rm -rf "$corpus"
  [ "$status" -eq 0 ] || exit "$status"
done
