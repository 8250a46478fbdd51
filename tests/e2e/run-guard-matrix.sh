#!/usr/bin/env bash
# Runs the request-guard matrix bundle (every context of the page against every route out
# of it) against two servers it starts on loopback: one on 127.0.0.1 (in the bundle's
# ExternalHosts) and one on 127.0.0.2 (not in it), and a file outside the app's folders.
#   run-guard-matrix.sh ZARVEL BUNDLE
# The page checks what each context gets back; this script then checks that the refused
# server accepted no connection at all (its log counts TCP accepts, not only requests), that
# no process opened the outside file, and that the allowed server was reached.
set -uo pipefail
zarvel=$1
bundle=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
source "$here/servers.sh"
start_server "$here/loopback-server.py" 127.0.0.1 allowed
start_server "$here/loopback-server.py" 127.0.0.2 refused
wait_for_servers allowed refused
allowed_port=$(cat "$work/allowed.port")
refused_port=$(cat "$work/refused.port")

cp -rL "$bundle" "$work/bundle"
echo "a canary outside the app's folders" >"$work/canary.txt"
/usr/bin/python3 "$here/watch-file.py" "$work/canary.txt" "$work/canary.log" "$work/canary.ready" &
server_pids+=($!)
for _ in $(seq 100); do [[ -e $work/canary.ready ]] && break; sleep 0.05; done
cat >"$work/bundle/www/config.js" <<CONFIG
var GUARD = {
    allowed: 'http://127.0.0.1:$allowed_port',
    refused: 'http://127.0.0.2:$refused_port',
    allowedWs: 'ws://127.0.0.1:$allowed_port',
    refusedWs: 'ws://127.0.0.2:$refused_port',
    outsideFile: 'file://$work/canary.txt'
};
CONFIG

"$here/run-bundle.sh" "$zarvel" "$work/bundle" -- --data-dir "$work/app" | tee "$work/run.out"
failed=${PIPESTATUS[0]}

report() { echo "FAIL: $*"; failed=1; }
if [[ -s $work/refused.log ]]; then
  report "the refused server was reached:"
  sort "$work/refused.log" | uniq -c
fi
if [[ -s $work/canary.log ]]; then
  report "the file outside the app's folders was opened or read:"
  sort "$work/canary.log" | uniq -c
fi
grep -qx "GET /hello.txt" "$work/allowed.log" || report "the allowed server saw no request"
exit $failed
