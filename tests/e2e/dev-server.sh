#!/usr/bin/env bash
# `zarvel dev --start-url` shows the page a dev server on loopback serves, with the bridge
# working from it: the bundle's own style is green, the served one red, and the page reports
# its colour only once the native side is ready. The bundle lists no external hosts: the
# server's host is admitted by the option alone.
#   dev-server.sh ZARVEL BUNDLE
set -uo pipefail
zarvel=$1
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp -rL "$2" "$work/bundle"
cat >"$work/bundle/Zarvel.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Plugins</key>
	<dict>
		<key>com.zarvel.app</key>
		<string>ZVApp</string>
		<key>com.zarvel.debugconsole</key>
		<string>ZVDebugConsole</string>
	</dict>
</dict>
</plist>
PLIST
cp -rL "$work/bundle/www" "$work/served"
echo 'html, body { margin: 0; height: 100%; background: rgb(200, 30, 30); }' >"$work/served/style.css"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/served" >"$work/server.out" 2>"$work/server.log" &
server=$!
port=
for ((i = 0; i < 100; i++)); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/server.out")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || { echo "FAIL: the dev server did not start"; cat "$work/server.log"; exit 1; }

"$zarvel" dev "$work/bundle" --headless --data-dir "$work/app" --timeout 30 \
  --start-url "http://127.0.0.1:$port/index.html" >"$work/stdout" 2>"$work/stderr" &
app=$!
for ((i = 0; i < 400; i++)); do
  grep -q '^\[INFO\] E2E COLOR' "$work/stdout" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$app" 2>/dev/null; wait "$app"
cat "$work/stdout"
grep -qxF '[INFO] E2E COLOR rgb(200, 30, 30)' "$work/stdout" ||
  { echo "FAIL: the served page did not report its colour"; cat "$work/stderr" "$work/server.log"; exit 1; }
grep -q '"GET /index.html' "$work/server.log" || { echo "FAIL: the server was not asked for the page"; exit 1; }
echo PASS
