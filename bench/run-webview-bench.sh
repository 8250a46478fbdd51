#!/usr/bin/env bash
# The benchmarks in the real web view: the bridge round trip beside a script message post,
# and start-up beside a minimal WebKitGTK program. Figures go to bench/README.md.
#
#   bench/run-webview-bench.sh [BUILD_DIR]     (default: build-wvbench)
#
# Environment: ROUNDTRIP_RUNS (default 3), STARTUP_RUNS (default 10), OUT (default: a new
# temporary folder; it keeps every raw result).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-wvbench}" && pwd)
roundtrip_runs=${ROUNDTRIP_RUNS:-3}
startup_runs=${STARTUP_RUNS:-10}
out=${OUT:-$(mktemp -d /tmp/zarvel-wvbench-XXXXXX)}
mkdir -p "$out"

zarvel=$build/src/cli/zarvel
roundtrip=$build/bench/webview_roundtrip
minimal=$build/bench/minimal_webkit
for program in "$zarvel" "$roundtrip" "$minimal"; do
  [[ -x $program ]] || { echo "missing $program: build it first (cmake --build $build -j2)" >&2; exit 2; }
done
startup_bundle=$here/bundles/startup
startup_url="file://$startup_bundle/www/index.html"

source "$here/bench-env.sh"

echo "== bridge round trip ($roundtrip_runs runs)"
failed=0
for ((run = 1; run <= roundtrip_runs; run++)); do
  if ! "$roundtrip" --headless --data-dir "$out/roundtrip-data" "$here/bundles/roundtrip" \
      >"$out/roundtrip-$run.log" 2>"$out/roundtrip-$run.err"; then
    echo "round trip run $run failed; see $out/roundtrip-$run.err" >&2
    failed=1
  fi
done
python3 "$here/webview_bench.py" roundtrip "$out"/roundtrip-*.log | tee "$out/roundtrip.txt" || failed=1

echo "== start-up, each on its own virtual display ($startup_runs runs each, medians)"
python3 "$here/webview_bench.py" startup --runs "$startup_runs" --out "$out/startup-headless.json" \
  "zarvel=BENCH-READY=$zarvel run --headless --data-dir $out/startup-data $startup_bundle" \
  "minimal=minimal_webkit: loaded=$minimal --headless --linger 500 $startup_url" \
  | tee "$out/startup-headless.txt" || failed=1
python3 "$here/webview_bench.py" startup-summary "$out/startup-headless.json" | tail -n 1

echo "== start-up, both on one virtual display started beforehand ($startup_runs runs each, medians)"
# The display and the session bus are made once, outside the timed runs. The bus starts no
# services (as the one of `zarvel run --headless`), so that nothing is activated behind the
# programs' backs. Without --headless the host logs to stderr, which the harness reads too.
cat >"$out/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$out</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
export BENCH_BUS_CONFIG=$out/session-bus.conf BENCH_PY=$here/webview_bench.py BENCH_RUNS=$startup_runs
export BENCH_JSON=$out/startup-shared.json
export BENCH_ZARVEL="zarvel=BENCH-READY=$zarvel run --data-dir $out/startup-data $startup_bundle"
export BENCH_MINIMAL="minimal=minimal_webkit: loaded=$minimal --linger 500 $startup_url"
GSK_RENDERER=cairo GDK_BACKEND=x11 GTK_A11Y=none \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
    set -e
    bus=$(dbus-daemon --config-file="$BENCH_BUS_CONFIG" --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")
    trap "kill $(sed -n 2p <<<"$bus")" EXIT
    python3 "$BENCH_PY" startup --runs "$BENCH_RUNS" --out "$BENCH_JSON" "$BENCH_ZARVEL" "$BENCH_MINIMAL"
  ' | tee "$out/startup-shared.txt" || failed=1
python3 "$here/webview_bench.py" startup-summary "$out/startup-shared.json" | tail -n 1

kill "$sampler" 2>/dev/null || true
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/machine.txt"
python3 "$here/webview_bench.py" load "$out/loadavg" | tee -a "$out/machine.txt"
echo "raw results in $out"
exit $failed
