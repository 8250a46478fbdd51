#!/usr/bin/env bash
# `cmake --install` into a prefix that is then moved elsewhere: the moved zarvel runs its own
# demo and WebKit loads its own web-process module, found relative to the executable.
#   relocated.sh BUILD-DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
prefix=$work/moved
zarvel=$prefix/bin/zarvel
module=$(find "$prefix/lib" -name zarvel-webprocess.so)
[[ -n $module ]] || fail "no web-process module under $prefix/lib"
demo=$prefix/share/zarvel/demo
for file in "$demo/www/zarvel.js" "$prefix/share/zarvel/pagelib/zarvel.js" "$prefix/share/zarvel/template/www/index.html"; do
  [[ -f $file && ! -L $file ]] || fail "$file is missing or a link"
done
# A mark only the moved demo has.
sed -i 's|</body>|<script>console.log("moved demo")</script></body>|' "$demo/www/index.html"

"$zarvel" run --headless --timeout 60 --data-dir "$work/data" >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 600); do
  grep -qxF "[INFO] moved demo" "$work/out" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
cat "$work/out"
grep -qxF "[INFO] moved demo" "$work/out" || fail "the moved zarvel did not run the moved demo"
# The web process of this run maps the moved module, not the build tree's.
loaded=0
for maps in /proc/[0-9]*/maps; do
  grep -qF "$module" "$maps" 2>/dev/null && loaded=1 && break
done
((loaded)) || fail "no process maps $module"
! grep -q "request guard .* was not found" "$work/out" || fail "the request guard was not found"

"$zarvel" create "$work/new" >/dev/null
cmp -s "$work/new/www/zarvel.js" "$prefix/share/zarvel/pagelib/zarvel.js" || fail "create did not copy the moved page library"
echo PASS
