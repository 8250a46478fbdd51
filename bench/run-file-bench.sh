#!/usr/bin/env bash
# The file API benchmark: readAsDataURL of a 10 MiB file and a 1 MiB write, end to end in the
# real web view (`zarvel run` on bench/bundles/files), beside their floors and the plugin's
# native share (file_bench). Figures go to bench/README.md.
#
#   bench/run-file-bench.sh [BUILD_DIR]     (default: build-wvbench)
#
# Environment: FILE_RUNS (default 3), OUT (default: a new temporary folder; it keeps every
# raw result).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-wvbench}" && pwd)
runs=${FILE_RUNS:-3}
out=${OUT:-$(mktemp -d /tmp/zarvel-filebench-XXXXXX)}
mkdir -p "$out"

zarvel=$build/src/cli/zarvel
native=$build/bench/file_bench
for program in "$zarvel" "$native"; do
  [[ -x $program ]] || { echo "missing $program: build it first (cmake --build $build -j2)" >&2; exit 2; }
done

source "$here/bench-env.sh"

# The page reads "big.jpg" from its documents folder: 10 MiB of random bytes.
mkdir -p "$out/data/Documents"
head -c $((10 * 1024 * 1024)) /dev/urandom >"$out/data/Documents/big.jpg"

failed=0
for ((run = 1; run <= runs; run++)); do
  echo "== end to end, run $run of $runs"
  if ! "$zarvel" run --headless --data-dir "$out/data" "$here/bundles/files" \
      >"$out/files-$run.log" 2>"$out/files-$run.err"; then
    echo "run $run failed; see $out/files-$run.log and .err" >&2
    failed=1
  fi
  echo "== native share and floors, run $run of $runs"
  "$native" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
    >"$out/native-$run.json" 2>"$out/native-$run.err" || failed=1
done

kill "$sampler" 2>/dev/null || true
python3 "$here/webview_bench.py" files "$out"/files-*.log -- "$out"/native-*.json | tee "$out/files.txt" || failed=1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/machine.txt"
python3 "$here/webview_bench.py" load "$out/loadavg" | tee -a "$out/machine.txt"
echo "raw results in $out"
exit $failed
