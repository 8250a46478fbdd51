#!/usr/bin/env bash
# The page library's two transports side by side: the bridge round trip (webview_roundtrip)
# and the 10 MiB readAsDataURL (zarvel run on bench/bundles/files), each run once on the
# post path with the bytes from the web process (the default) and once on the signal and
# pull with answers as scripts (ZARVEL_BRIDGE=signal), alternating run by run so that the
# machine's load falls on both alike. Every ratio is to a baseline measured in the same run.
#
#   bench/run-transport-bench.sh [BUILD_DIR]     (default: build-wvbench)
#
# Environment: RUNS (default 4), OUT (default: a new temporary folder; it keeps every raw result),
# ANATOMY=1 (the round trip also times the post path's parts: webview_roundtrip --anatomy).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-wvbench}" && pwd)
runs=${RUNS:-4}
out=${OUT:-$(mktemp -d /tmp/zarvel-transport-XXXXXX)}
mkdir -p "$out"

zarvel=$build/src/cli/zarvel
roundtrip=$build/bench/webview_roundtrip
native=$build/bench/file_bench
for program in "$zarvel" "$roundtrip" "$native"; do
  [[ -x $program ]] || { echo "missing $program: build it first (cmake --build $build -j2)" >&2; exit 2; }
done

source "$here/bench-env.sh"

mkdir -p "$out/data/Documents"
head -c $((10 * 1024 * 1024)) /dev/urandom >"$out/data/Documents/big.jpg"

failed=0
for ((run = 1; run <= runs; run++)); do
  # The path that goes first swaps every run.
  if ((run % 2)); then order=(post signal); else order=(signal post); fi
  for path in "${order[@]}"; do
    bridge=""
    [[ $path == signal ]] && bridge=signal
    echo "== run $run of $runs, $path: round trip"
    if ! ZARVEL_BRIDGE=$bridge "$roundtrip" --headless ${ANATOMY:+--anatomy} --data-dir "$out/roundtrip-data" "$here/bundles/roundtrip" \
        >"$out/roundtrip-$path-$run.log" 2>"$out/roundtrip-$path-$run.err"; then
      echo "round trip run $run ($path) failed; see $out/roundtrip-$path-$run.err" >&2
      failed=1
    fi
    echo "== run $run of $runs, $path: files"
    if ! ZARVEL_BRIDGE=$bridge "$zarvel" run --headless --data-dir "$out/data" "$here/bundles/files" \
        >"$out/files-$path-$run.log" 2>"$out/files-$path-$run.err"; then
      echo "files run $run ($path) failed; see $out/files-$path-$run.log and .err" >&2
      failed=1
    fi
  done
  "$native" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json >"$out/native-$run.json" 2>"$out/native-$run.err" || failed=1
done

kill "$sampler" 2>/dev/null || true
for path in post signal; do
  echo "== $path: round trip" | tee -a "$out/summary.txt"
  python3 "$here/webview_bench.py" roundtrip "$out"/roundtrip-$path-*.err | tee -a "$out/summary.txt" || failed=1
  echo "== $path: files" | tee -a "$out/summary.txt"
  python3 "$here/webview_bench.py" files "$out"/files-$path-*.log -- "$out"/native-*.json \
    | tee -a "$out/summary.txt" || failed=1
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/machine.txt"
python3 "$here/webview_bench.py" load "$out/loadavg" | tee -a "$out/machine.txt"
echo "raw results in $out"
exit $failed
