#!/usr/bin/env bash
# A bundle whose ExternalHosts change between two runs on the same data folder: the second
# run compiles the new WebSocket rule list and removes the old one, without GLib criticals.
#   whitelist-change.sh ZARVEL BUNDLE
set -uo pipefail
zarvel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -rL "$2" "$work/bundle"
failed=0
for host in 127.0.0.1 127.0.0.3; do
  sed -i "s|<string>127\.0\.0\.[0-9]*</string>|<string>$host</string>|" "$work/bundle/Zarvel.plist"
  "$zarvel" run "$work/bundle" --headless --data-dir "$work/app" --timeout 30 >"$work/out" 2>"$work/err"
  code=$?
  [[ $code -eq 0 ]] || { echo "FAIL: exit code $code with $host"; failed=1; }
  if grep -q "CRITICAL" "$work/err"; then echo "FAIL: $(grep -m1 CRITICAL "$work/err")"; failed=1; fi
done
sleep 1
lists=$(find "$work/app" -path '*webkit-content-filters*' -type f -name '*ContentRuleList*' | wc -l)
echo "rule lists kept: $lists"
find "$work/app" -path '*webkit-content-filters*' -type f
[[ $lists -le 1 ]] || { echo "FAIL: the old rule list stayed"; failed=1; }
exit $failed
