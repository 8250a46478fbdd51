#!/usr/bin/env bash
# Runs the transfer bundle against servers it starts on loopback: 127.0.0.1 (in the
# bundle's ExternalHosts) and 127.0.0.2 (not in it).
#   run-transfer.sh ZARVEL BUNDLE
# The page checks what it gets back (see the bundle's checks.js); this script then checks
# that the refused server saw no connection at all and the refusal was logged.
set -uo pipefail
zarvel=$1
bundle=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
source "$here/../servers.sh"
start_server "$here/transfer-server.py" 127.0.0.1 allowed
start_server "$here/transfer-server.py" 127.0.0.2 refused
start_server "$here/transfer-server.py" 127.0.0.1 closed
wait_for_servers allowed refused closed
# A port that nothing listens on any more: its server is stopped before the run.
kill "${server_pids[2]}"; wait "${server_pids[2]}" 2>/dev/null
server="http://127.0.0.1:$(cat "$work/allowed.port")"
refused="http://127.0.0.2:$(cat "$work/refused.port")"
closed="http://127.0.0.1:$(cat "$work/closed.port")"

cp -rL "$bundle" "$work/bundle"
cat >"$work/bundle/www/config.js" <<CONFIG
var TRANSFER = { server: '$server', refused: '$refused', closed: '$closed' };
CONFIG

"$here/../run-bundle.sh" "$zarvel" "$work/bundle" \
  --expect "ERROR whitelist rejection: url='$refused/files/anything'" \
  -- --data-dir "$work/app"
failed=$?

report() { echo "FAIL: $*"; failed=1; }
if [[ -s $work/refused.log ]]; then
  report "the refused server was reached:"
  cat "$work/refused.log"
fi
grep -qx "POST /upload" "$work/allowed.log" || report "the server saw no upload"
exit $failed
