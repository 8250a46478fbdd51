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

# Without a BUNDLE: the current folder when it is a bundle, with its icon in the icon theme;
# anywhere else the command refuses and installs nothing.
cp "$work/My App/Info.plist" "$work/My App/Zarvel.plist"
/usr/bin/python3 - "$work/My App/icon.png" <<'PY'
import struct, sys, zlib
width = height = 40
rows = b"".join(b"\0" + b"\x20\x80\xc0" * width for _ in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
mkdir -p "$work/elsewhere"
if (cd "$work/elsewhere" && "$zarvel" install 2>"$work/refused"); then fail "install outside a bundle succeeded"; fi
grep -q "is not an app bundle" "$work/refused" || fail "no reason given: $(cat "$work/refused")"
[[ ! -e $desktop ]] || fail "install outside a bundle wrote $desktop"
(cd "$work/My App" && "$zarvel" install)
icon=$XDG_DATA_HOME/icons/hicolor/48x48/apps/com.zarvel.app.org.example.installtest.png
[[ -f $desktop ]] || fail "install in the bundle wrote no $desktop"
grep -qxF "Icon=com.zarvel.app.org.example.installtest" "$desktop" || fail "no Icon line"
cmp -s "$icon" "$work/My App/icon.png" || fail "the icon is not at $icon"
(cd "$work/My App" && "$zarvel" uninstall)
[[ ! -e $desktop && ! -e $icon ]] || fail "uninstall in the bundle left the entry or the icon"
echo PASS
