#!/usr/bin/env bash
# Start-up with "EnableLocation" while GeoClue is absent, beside the same start-up without it.
# Figures go to bench/README.md.
#
#   bench/run-location-bench.sh [BUILD_DIR]     (default: build-wvbench)
#
# Environment: STARTUP_RUNS (default 10), OUT (default: a new temporary folder; it keeps
# every raw result).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-wvbench}" && pwd)
startup_runs=${STARTUP_RUNS:-10}
out=${OUT:-$(mktemp -d /tmp/zarvel-locbench-XXXXXX)}
mkdir -p "$out"

zarvel=$build/src/cli/zarvel
[[ -x $zarvel ]] || { echo "missing $zarvel: build it first (cmake --build $build -j2 --target zarvel)" >&2; exit 2; }

source "$here/bench-env.sh"

# A system bus of our own on which GeoClue is neither running nor startable, so the location
# plugin's question to the bus gets the answer of a machine without GeoClue, whatever this
# machine has.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SYSTEM_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
trap 'kill "$sampler" "$bus_pid" 2>/dev/null || true' EXIT

echo "== start-up with and without EnableLocation, GeoClue absent ($startup_runs runs each, medians)"
failed=0
python3 "$here/webview_bench.py" startup --runs "$startup_runs" --out "$out/startup-location.json" \
  "location=BENCH-READY=$zarvel run --headless --data-dir $out/location-data $here/bundles/startup-location" \
  "plain=BENCH-READY=$zarvel run --headless --data-dir $out/plain-data $here/bundles/startup" \
  | tee "$out/startup-location.txt" || failed=1
python3 "$here/webview_bench.py" startup-summary "$out/startup-location.json" | tail -n 1

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/machine.txt"
python3 "$here/webview_bench.py" load "$out/loadavg" | tee -a "$out/machine.txt"
echo "raw results in $out"
exit $failed
