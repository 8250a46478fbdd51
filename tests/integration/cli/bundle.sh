#!/usr/bin/env bash
# `zarvel bundle`: --check names each fault of a bundle precisely and fails on errors; --deb
# builds a package (no root needed) whose control fields, desktop entry and metainfo hold the
# bundle's hostile texts without letting them add anything, and which pass their
# validators; --flatpak writes a manifest whose finish-args follow the mapped services.
#   bundle.sh ZARVEL DEMO-BUNDLE
set -euo pipefail
zarvel=$1
demo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A bundle with a fault of each kind the check looks for.
broken=$work/broken
mkdir -p "$broken/www"
cat >"$broken/Info.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>my notes</string>
  <key>CFBundleURLTypes</key><array><dict><key>CFBundleURLSchemes</key><array><string>no way</string></array></dict></array>
</dict></plist>
PLIST
cat >"$broken/Zarvel.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>Plugins</key><dict><key>com.example.x</key><string>ZVMissing</string></dict></dict></plist>
PLIST
if "$zarvel" bundle --check "$broken" 2>"$work/check"; then fail "--check passed a broken bundle"; fi
cat "$work/check"
for line in \
  "ERROR: $broken/www/index.html: no such file; the app has no start page" \
  "ERROR: $broken/Info.plist: CFBundleIdentifier 'my notes' is not an app id" \
  "ERROR: $broken/Info.plist: CFBundleURLSchemes: 'no way' is not a URL scheme" \
  "ERROR: $broken/Zarvel.plist: Plugins: 'com.example.x' maps to the class 'ZVMissing', which this zarvel does not have" \
  "WARNING: $broken: no icon.svg or icon.png"; do
  grep -qF -- "$line" "$work/check" || fail "no line: $line"
done
if "$zarvel" bundle --deb "$broken" --out "$work/none" 2>/dev/null; then fail "--deb built a broken bundle"; fi
[[ ! -e $work/none ]] || fail "--deb of a broken bundle made $work/none"

# A good bundle whose texts try to break out of each format.
app=$work/app
cp -rL "$demo" "$app"
python3 - "$app/Info.plist" <<'PY'
import plistlib, sys
path = sys.argv[1]
info = plistlib.load(open(path, "rb"))
info.update({
    "CFBundleIdentifier": "org.example.hostile",
    "CFBundleDisplayName": "Hostile\nExec=/bin/evil",
    "CFBundleShortVersionString": "2.0~rc1",
    "ZarvelSummary": "Summary\nEssential: yes",
    "ZarvelDescription": "One </p></description><x/> & more.\n\nTwo.",
    "ZarvelLicense": "MIT",
    "ZarvelDeveloper": "Ann <ann@example.org>",
})
plistlib.dump(info, open(path, "wb"))
PY
"$zarvel" bundle --check "$app"
"$zarvel" bundle --deb "$app" --out "$work/out"
deb=$work/out/zarvel-app-org.example.hostile_2.0~rc1_all.deb
[[ -f $deb ]] || fail "no $deb"
dpkg-deb -I "$deb"
! dpkg-deb -f "$deb" | grep -q '^Essential:' || fail "a bundle text added a control field"
[[ $(dpkg-deb -f "$deb" Description | head -1) == "Summary Essential: yes" ]] || fail "synopsis: $(dpkg-deb -f "$deb" Description)"
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' >"$work/contents"
grep -qE '^-rwxr-xr-x root/root ./usr/bin/zarvel-app-org.example.hostile$' "$work/contents" || fail "no launcher"
grep -qE '^-rw-r--r-- root/root ./usr/share/zarvel/apps/org.example.hostile/www/index.html$' "$work/contents" || fail "no bundle"
! grep -q '^l' "$work/contents" || fail "the package holds links: $(grep '^l' "$work/contents")"
dpkg-deb -x "$deb" "$work/root"
desktop=$work/root/usr/share/applications/com.zarvel.app.org.example.hostile.desktop
cat "$desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the entry"
[[ $(grep -c '^Exec=' "$desktop") -eq 1 ]] || fail "the name added an Exec line"
metainfo=$work/root/usr/share/metainfo/com.zarvel.app.org.example.hostile.metainfo.xml
cat "$metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metainfo"
grep -qF '<p>One &lt;/p&gt;&lt;/description&gt;&lt;x/&gt; &amp; more.</p>' "$metainfo" || fail "description not escaped"

# The Flatpak manifest of the demo: the window's needs, then exactly what its services reach.
"$zarvel" bundle --flatpak "$demo" --out "$work/flatpak"
python3 - "$work/flatpak/com.zarvel.app.com.zarvel.demo.json" <<'PY'
import json, sys
manifest = json.load(open(sys.argv[1]))
expected = ["--socket=wayland", "--socket=fallback-x11", "--share=ipc", "--device=dri",
            "--share=network",                                   # ExternalHosts
            "--socket=pulseaudio",                               # com.zarvel.media
            "--system-talk-name=org.freedesktop.UPower",         # com.zarvel.battery
            "--system-talk-name=org.freedesktop.NetworkManager",  # com.zarvel.connection
            "--system-talk-name=net.hadess.SensorProxy",         # accelerometer, motion, geolocation
            "--talk-name=org.sigxcpu.Feedback",                  # com.zarvel.notification
            "--talk-name=org.gnome.evolution.dataserver.Sources5",      # com.zarvel.contacts
            "--talk-name=org.gnome.evolution.dataserver.AddressBook10"]
assert manifest["finish-args"] == expected, manifest["finish-args"]
assert manifest["app-id"] == "com.zarvel.app.com.zarvel.demo", manifest["app-id"]
assert manifest["runtime"] == "org.gnome.Platform" and manifest["sdk"] == "org.gnome.Sdk"
assert manifest["command"] == "zarvel-app-com.zarvel.demo"
names = [module["name"] for module in manifest["modules"]]
assert names == ["zarvel", "zarvel-app-com.zarvel.demo"], names
PY
for file in com.zarvel.app.com.zarvel.demo.desktop com.zarvel.app.com.zarvel.demo.metainfo.xml com.zarvel.app.com.zarvel.demo.launcher; do
  [[ -f $work/flatpak/$file ]] || fail "the manifest's $file is missing"
done
desktop-file-validate "$work/flatpak/com.zarvel.app.com.zarvel.demo.desktop" || fail "the Flatpak's desktop entry is refused"
echo PASS
