#!/usr/bin/env bash
# Broken bundles are named precisely (file, what is wrong, where) and a headless run of one
# ends with a failure, while the system's own log texts for these faults stay.
#   broken-bundles.sh ZARVEL GOOD-BUNDLE
set -uo pipefail
zarvel=$1
good=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case name | file to break | its new content ("-" removes it) | lines the output must hold (regex, ";;" between)
cases=(
  "info-malformed|Info.plist|<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>x</dict></plist>|Info\.plist: not valid XML: .*[Ll]ine 1.*;;not running .*Info\.plist must read well"
  "info-not-dict|Info.plist|<plist version=\"1.0\"><array/></plist>|Info\.plist: the top level is a list, not a dictionary"
  "zarvel-malformed|Zarvel.plist|<plist><dict><key>Plugins</key>|Zarvel\.plist: not valid XML: .*;;^WARNING: Zarvel\.plist is missing\.$"
  "zarvel-missing|Zarvel.plist|-|Zarvel\.plist: no such file;;^WARNING: Zarvel\.plist is missing\.$"
  "start-page-missing|www/index.html|-|www/index\.html: no such file; the app has no start page;;^ERROR: Start Page at 'www/index\.html' was not found\.$"
  "settings-malformed|Settings.plist|<plist><dict><key>a</key><string>b</string></plist>|Settings\.plist: not valid XML: "
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name file content expected <<<"$entry"
  bundle=$work/$name/bundle
  mkdir -p "$bundle"
  cp -rL "$good"/. "$bundle"
  if [[ $content == - ]]; then rm -f "$bundle/$file"; else printf '%s\n' "$content" >"$bundle/$file"; fi
  timeout 60 "$zarvel" run "$bundle" --headless --data-dir "$work/$name/data" --timeout 20 >"$work/$name/out" 2>&1
  code=$?
  if [[ $code -eq 0 || $code -eq 124 ]]; then
    echo "FAIL $name: exit code $code, expected a failure"; failed=1
  fi
  IFS=$'\n' read -r -d '' -a patterns < <(printf '%s' "${expected//;;/$'\n'}"; printf '\0')
  for pattern in "${patterns[@]}"; do
    grep -qE -- "$pattern" "$work/$name/out" || { echo "FAIL $name: no line matches $pattern"; failed=1; }
  done
  if grep -q "E2E DONE" "$work/$name/out"; then echo "FAIL $name: the app ran its page"; failed=1; fi
  echo "--- $name (exit $code)"; cat "$work/$name/out"
done
exit $failed
