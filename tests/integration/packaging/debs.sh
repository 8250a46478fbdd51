#!/usr/bin/env bash
# The shell's package, built by CPack from this build, and the demo's package, built by the
# installed zarvel from the installed demo, go onto the machine with dpkg -i; the app starts
# from its launcher and draws its window; its desktop entry and AppStream metainfo pass the
# validators; then both packages are removed again, whatever happened. Needs root (CI runs
# on a throw-away machine as root); skipped with exit code 77 otherwise.
#   debs.sh BUILD-DIR
set -uo pipefail
build=$1
skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "installing packages with dpkg -i needs root"
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps.sh installs it)"
done
app=zarvel-app-com.zarvel.demo
for package in zarvel "$app"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    skip "the package $package is installed already; not replacing it"
  fi
done

work=$(mktemp -d)
cleanup() {
  dpkg -r "$app" >/dev/null 2>&1
  dpkg -r zarvel >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
must() { "$@" || { echo "FAIL: $*"; exit 1; }; }

# The shell.
(cd "$build" && cpack -G DEB -B "$work/shell" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
shell_deb=$(ls "$work"/shell/zarvel_*_*.deb)
must test -f "$shell_deb"
depends=$(dpkg-deb -f "$shell_deb" Depends)
echo "zarvel Depends: $depends"
grep -q 'libwebkitgtk-6.0-4' <<<"$depends" || fail "the shell's Depends lack WebKitGTK: $depends"
grep -q 'libc6 (>=' <<<"$depends" || fail "the shell's Depends are not computed: $depends"
must dpkg -i "$shell_deb"
must test -x /usr/bin/zarvel

# The app, from the installed demo, by the installed zarvel.
must /usr/bin/zarvel bundle --check /usr/share/zarvel/demo
must /usr/bin/zarvel bundle --deb /usr/share/zarvel/demo --out "$work/app"
app_deb=$(ls "$work"/app/"$app"_*_all.deb)
must test -f "$app_deb"
dpkg-deb -I "$app_deb"
[[ $(dpkg-deb -f "$app_deb" Depends) == "zarvel (>= $(/usr/bin/zarvel --version | cut -d' ' -f2))" ]] ||
  fail "the app's Depends: $(dpkg-deb -f "$app_deb" Depends)"
must dpkg -i "$app_deb"

desktop=/usr/share/applications/com.zarvel.app.com.zarvel.demo.desktop
metainfo=/usr/share/metainfo/com.zarvel.app.com.zarvel.demo.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
grep -qxF "Exec=/usr/bin/zarvel run /usr/share/zarvel/apps/com.zarvel.demo %u" "$desktop" || fail "Exec: $(grep Exec "$desktop")"
grep -qxF "MimeType=x-scheme-handler/zarveldemo;" "$desktop" || fail "the demo's URL scheme is not registered"
grep -qxF "Icon=com.zarvel.app.com.zarvel.demo" "$desktop" || fail "no Icon line"
test -f /usr/share/icons/hicolor/scalable/apps/com.zarvel.app.com.zarvel.demo.svg || fail "no icon in the hicolor theme"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses $metainfo"
test -f /usr/share/zarvel/apps/com.zarvel.demo/www/zarvel.js -a ! -L /usr/share/zarvel/apps/com.zarvel.demo/www/zarvel.js ||
  fail "the bundle's linked page library was not copied in"

# The installed app, started from its launcher, draws its window.
GSK_RENDERER=cairo timeout 120 "/usr/bin/$app" --headless --timeout 8 --data-dir "$work/data" \
  --screenshot "$work/app.png" >"$work/run.log" 2>&1
code=$?
cat "$work/run.log"
[[ $code -eq 0 ]] || fail "the installed app ended with $code"
[[ $(head -c 8 "$work/app.png" 2>/dev/null | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "no PNG screenshot"
grep -q "request guard .* was not found" "$work/run.log" && fail "the installed zarvel did not find its web-process module"

must dpkg -r "$app"
[[ ! -e $desktop && ! -e /usr/bin/$app ]] || fail "dpkg -r left the app's files"
must dpkg -r zarvel
[[ ! -e /usr/bin/zarvel ]] || fail "dpkg -r left /usr/bin/zarvel"
((failed)) && exit 1
echo PASS
