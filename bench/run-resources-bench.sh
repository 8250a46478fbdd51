#!/usr/bin/env bash
# A page load of 100 small resources from an allowed server on loopback, with the web view's
# loopback proxy and without it, in the real host (webview_roundtrip runs the bundle
# bench/bundles/resources). Runs alternate between the two, so that a busy moment of the
# machine falls on both alike. Figures go to bench/README.md.
#
#   bench/run-resources-bench.sh [BUILD_DIR]     (default: build-wvbench)
#
# Environment: RUNS (default 4 of each), OUT (default: a new temporary folder; it keeps every
# raw result).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-wvbench}" && pwd)
runs=${RUNS:-4}
out=${OUT:-$(mktemp -d /tmp/zarvel-resources-XXXXXX)}
mkdir -p "$out"
roundtrip=$build/bench/webview_roundtrip
[[ -x $roundtrip ]] || { echo "missing $roundtrip: build it first" >&2; exit 2; }

work=$out
source "$source_dir/tests/e2e/servers.sh"
trap 'for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
start_server "$source_dir/tests/e2e/loopback-server.py" 127.0.0.1 server
wait_for_servers server
cp -rL "$here/bundles/resources" "$out/bundle"
echo "var BENCH_SERVER = 'http://127.0.0.1:$(cat "$out/server.port")';" >"$out/bundle/www/server.js"

failed=0
for ((run = 1; run <= runs; run++)); do
  for mode in proxy direct; do
    flag=()
    [[ $mode == direct ]] && flag=(--no-proxy)
    if ! "$roundtrip" --headless "${flag[@]}" --data-dir "$out/data-$mode" "$out/bundle" \
        >"$out/$mode-$run.log" 2>"$out/$mode-$run.err"; then
      echo "$mode run $run failed; see $out/$mode-$run.err" >&2
      failed=1
    fi
  done
done

python3 - "$out" "$runs" <<'PY'
import json, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
def medians(mode):
    result = []
    for run in range(1, runs + 1):
        for line in open('%s/%s-%d.log' % (out, mode, run)):
            if line.startswith('[INFO] BENCH-RESULT '):
                data = json.loads(line[len('[INFO] BENCH-RESULT '):])
                result.append((data['medianMs'], data['p95Ms'], data['failures']))
    return result
proxy, direct = medians('proxy'), medians('direct')
for name, rows in (('proxy', proxy), ('direct', direct)):
    print('%-7s medians %s  p95 %s  failures %s' % (name, [round(r[0], 2) for r in rows],
                                                     [round(r[1], 2) for r in rows], [r[2] for r in rows]))
mp = statistics.median(r[0] for r in proxy)
md = statistics.median(r[0] for r in direct)
print('100 resources: with proxy %.2f ms, without %.2f ms, ratio %.2f (goal <= 1.2)' % (mp, md, mp / md))
PY
echo "raw results in $out"
exit $failed
