#!/usr/bin/env bash
# Runs contacts_bench on a private Evolution Data Server: throw-away XDG folders and a private
# session bus on which the service starts by D-Bus activation.
#   bench/run-contacts-bench.sh BUILD-DIR [SIZE...]
set -uo pipefail
build=${1:?usage: run-contacts-bench.sh BUILD-DIR [SIZE...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d /tmp/zarvel-contacts-bench.XXXXXX)
source "$here/bench-env.sh"
dbus-run-session -- env GSETTINGS_BACKEND=memory "$build/bench/contacts_bench" "$@" | tee "$out/contacts.tsv"
status=${PIPESTATUS[0]}
kill "$sampler" 2>/dev/null || true
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/machine.txt"
python3 "$here/webview_bench.py" load "$out/loadavg" | tee -a "$out/machine.txt"
echo "raw results in $out"
exit $status
