#!/usr/bin/env bash
# Runs the request-guard bundle against two servers it starts on loopback: one on
# 127.0.0.1 (in the bundle's ExternalHosts) and one on 127.0.0.2 (not in it).
#   run-guard.sh ZARVEL BUNDLE
# The page checks what it receives (see the bundle's checks.js); this script then checks
# that the refused server saw no request at all, and that the refusals were logged.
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

# A copy of the bundle with its links resolved and the servers' addresses; a file outside
# every app folder; a file the bundle links into its web folder; the app's documents with
# a file of the page's and a link from there to the outside file.
cp -rL "$bundle" "$work/bundle"
www="$work/bundle/www"
documents="$work/app/Documents"
mkdir -p "$documents"
echo "a file outside the app's folders" >"$work/outside.txt"
echo "linked into the web folder" >"$work/linked.txt"
ln -s "$work/linked.txt" "$www/link.txt"
echo "in the documents" >"$documents/mine.txt"
ln -s "$work/outside.txt" "$documents/escape.txt"
cat >"$www/config.js" <<CONFIG
var GUARD = {
    allowed: 'http://127.0.0.1:$allowed_port',
    refused: 'http://127.0.0.2:$refused_port',
    allowedWs: 'ws://127.0.0.1:$allowed_port',
    refusedHttps: 'https://127.0.0.2:$refused_port',
    refusedWs: 'ws://127.0.0.2:$refused_port',
    allowedPort: $allowed_port,
    refusedPort: $refused_port,
    outsideFile: 'file://$work/outside.txt',
    documentsFile: 'file://$documents/mine.txt',
    documentsLink: 'file://$documents/escape.txt',
    climbingFile: '..%2F..%2Foutside.txt'
};
CONFIG

refused="http://127.0.0.2:$refused_port"
"$here/run-bundle.sh" "$zarvel" "$work/bundle" \
  --expect "ERROR whitelist rejection: url='$refused/fetched.txt'" \
  --expect "ERROR whitelist rejection: url='$refused/xhr.txt'" \
  --expect "ERROR whitelist rejection: url='$refused/redirected.txt'" \
  --expect "ERROR file access rejection: url='file://$work/outside.txt'" \
  --expect "ERROR file access rejection: url='file://$documents/escape.txt'" \
  -- --data-dir "$work/app" | tee "$work/run.out"
failed=${PIPESTATUS[0]}

report() { echo "FAIL: $*"; failed=1; }
# A missing file inside the app's folders fails as missing, not as a refusal.
grep -q "rejection: url='file://$www/missing.txt'" "$work/run.out" && report "a missing file was refused"
if [[ -s $work/refused.log ]]; then
  report "the refused server was reached:"
  cat "$work/refused.log"
fi
grep -qx "GET /hello.txt" "$work/allowed.log" || report "the allowed server saw no request"
exit $failed
