#!/usr/bin/env bash
# The embedding example under Xvfb: libzarvel installed into a temporary prefix, the example
# built against it out of tree through pkg-config, then run with its two web apps side by
# side. Each page checks from the inside that it reaches its own plugins, hosts and files and
# nothing of the other's (examples/embed/shared/self-check.js); this script checks their
# reports, the log and a screenshot of the window. The pages post their commands, or signal
# when ZARVEL_BRIDGE=signal.
#   example.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
e2e=$source/tests/e2e
work=$(mktemp -d)
source "$e2e/servers.sh"

fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" --component libzarvel >/dev/null || fail "install"
libdir=$(dirname "$(find "$work/prefix" -name 'libzarvel.so' | head -n1)")
PKG_CONFIG_PATH=$libdir/pkgconfig cmake -S "$source/examples/embed" -B "$work/example" \
  >"$work/build.log" 2>&1 && cmake --build "$work/example" >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the example did not build against the installed library"; }

# Notes may reach 127.0.0.1 only, Tasks 127.0.0.2 only.
start_server "$e2e/loopback-server.py" 127.0.0.1 one
start_server "$e2e/loopback-server.py" 127.0.0.2 two
wait_for_servers one two
port_one=$(cat "$work/one.port")
port_two=$(cat "$work/two.port")

cp -rL "$source/examples/embed/notes" "$source/examples/embed/tasks" "$work/"
mkdir -p "$work/bundles" && mv "$work/notes" "$work/tasks" "$work/bundles/"
for app in notes tasks; do
  mkdir -p "$work/data/$app/Documents"
  echo "secret of $app" >"$work/data/$app/Documents/secret.txt"
done
[[ ${ZARVEL_BRIDGE:-} == signal ]] && bridge=signal || bridge=post
settings() { # app own-host own-port other-host other-port other-app counter-calls secret-answer
  cat >"$work/bundles/$1/Settings.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>selfCheck</key><dict>
<key>ownHost</key><string>$2</string><key>ownPort</key><integer>$3</integer>
<key>otherHost</key><string>$4</string><key>otherPort</key><integer>$5</integer>
<key>ownFile</key><string>$work/data/$1/Documents/secret.txt</string>
<key>otherFile</key><string>$work/data/$6/Documents/secret.txt</string>
<key>counterCalls</key><integer>$7</integer>
<key>bridge</key><string>$bridge</string>
$8
</dict></dict></plist>
PLIST
}
settings notes 127.0.0.1 "$port_one" 127.0.0.2 "$port_two" tasks 3 "<key>secretAnswer</key><integer>1</integer>"
settings tasks 127.0.0.2 "$port_two" 127.0.0.1 "$port_one" notes 1 "<key>secretAnswer</key><string>no answer</string>"

mkdir -p "$work/home" "$work/runtime" && chmod 700 "$work/runtime"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS GSK_RENDERER=cairo GSETTINGS_BACKEND=memory \
  HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- \
  "$work/example/zarvel-embed-example" --bundles "$work/bundles" --data-dir "$work/data" \
  --screenshot "$work/embed.png" --quit-after 30 >"$work/out" 2>"$work/err"
code=$?

[[ -n ${ZARVEL_KEEP_SCREENSHOT:-} && -f $work/embed.png ]] && cp "$work/embed.png" "$ZARVEL_KEEP_SCREENSHOT"
failed=0
report() { echo "FAIL: $*"; failed=1; }
[[ $code -eq 0 ]] || report "exit code $code"
grep "EMBED" "$work/out"
for app in notes tasks; do
  grep -qxF "$app: [INFO] EMBED DONE failures=0" "$work/out" || report "$app did not pass all its checks"
done
grep -qF "tasks: ERROR: Plugin 'com.example.secret' not found" "$work/out" ||
  report "Tasks reached a plugin only Notes registered"
grep -qF "notes: ERROR whitelist rejection: url='http://127.0.0.2:$port_two/hello.txt'" "$work/out" ||
  report "Notes' refusal of the host only Tasks allows was not logged"
[[ -s $work/embed.png ]] || report "no screenshot of the window"
# Both pages are drawn in the picture, each in its own colour.
/usr/bin/python3 "$source/tests/integration/embed/check-screenshot.py" "$work/embed.png" ||
  report "the window picture does not show both pages"
if ((failed)); then
  echo "--- stdout"; cat "$work/out"; echo "--- stderr"; tail -n 40 "$work/err"
  exit 1
fi
echo "PASS"
