#!/usr/bin/env bash
# The cost of a second embedded view (embed_bench), RUNS fresh processes under one virtual
# display and session bus; prints each run's figures and the medians.
#   bench/run-embed-bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-10}
out=$(mktemp -d)
source "$here/bench-env.sh"
# Runs by ourselves: the first run of the data folders (a first launch) is dropped.
GSK_RENDERER=cairo GTK_A11Y=none xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c '
  for i in $(seq 0 '"$runs"'); do
    rm -rf "'"$out"'/data"
    "'"$build"'/bench/embed_bench" "'"$here"'/bundles/startup" "'"$out"'/data" 2>/dev/null || echo "{\"failed\": true}"
  done' 2>/dev/null | grep '^{' | tail -n +2 | tee "$out/runs.jsonl"
/usr/bin/python3 - "$out/runs.jsonl" <<'PY'
import json, statistics, sys
runs = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
runs = [r for r in runs if not r.get("failed")]
def median(key): return statistics.median(r[key] for r in runs)
print(f"runs: {len(runs)}")
for what in ("ms", "rss_mib", "pss_mib"):
    first, second = median("first_" + what), median("second_" + what)
    print(f"{what}: first {first:.1f}, second {second:.1f}, ratio {second / first:.2f}")
PY
