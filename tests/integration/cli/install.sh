#!/usr/bin/env bash
# `zarvel install` lists a bundle for the desktop and registers its URL schemes, as GIO
# (what `gio open` and the desktop use) sees it; `zarvel uninstall` takes it back.
#   install.sh ZARVEL
set -euo pipefail
zarvel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_DATA_DIRS=$work/none
mkdir -p "$work/My App/www"
cat >"$work/My App/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>CFBundleIdentifier</key><string>org.example.installtest</string>
  <key>CFBundleDisplayName</key><string>Install Test</string>
  <key>CFBundleURLTypes</key>
  <array><dict><key>CFBundleURLSchemes</key><array><string>zarvelinstalltest</string></array></dict></array>
</dict>
</plist>
PLIST

fail() { echo "FAIL: $*"; exit 1; }
"$zarvel" install "$work/My App"
desktop=$XDG_DATA_HOME/applications/com.zarvel.app.org.example.installtest.desktop
[[ -f $desktop ]] || fail "no $desktop"
cat "$desktop"
handlers=$(gio mime x-scheme-handler/zarvelinstalltest)
echo "$handlers"
grep -q "com.zarvel.app.org.example.installtest.desktop" <<<"$handlers" || fail "GIO does not offer the app for its scheme"
# The Exec line GIO would run, with a URL, is `zarvel run BUNDLE URL`.
grep -qxF "Exec=$zarvel run \"$work/My App\" %u" "$desktop" || fail "unexpected Exec line"

"$zarvel" uninstall "$work/My App"
[[ ! -e $desktop ]] || fail "uninstall left $desktop"
echo PASS
