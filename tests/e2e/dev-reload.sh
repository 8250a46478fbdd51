#!/usr/bin/env bash
# `zarvel dev` reloads the page when a file under www/ changes: the page's colour comes from
# style.css, which this script changes while the app runs; the picture taken on the page's
# line after the reload must show the new colour.
#   dev-reload.sh ZARVEL BUNDLE
set -uo pipefail
zarvel=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -rL "$2" "$work/bundle"

red='[INFO] E2E COLOR rgb(200, 30, 30)'
"$zarvel" dev "$work/bundle" --headless --data-dir "$work/app" --timeout 60 \
  "--screenshot-on-log=$red=$work/changed.png" >"$work/stdout" 2>"$work/stderr" &
pid=$!

wait_for() {  # FILE LINE SECONDS
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qxF -- "$2" "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: no line '$2' in $(basename "$1")"; cat "$work/stdout" "$work/stderr"; exit 1
}

wait_for "$work/stdout" '[INFO] E2E COLOR rgb(32, 160, 64)' 40
echo 'html, body { margin: 0; height: 100%; background: rgb(200, 30, 30); }' >"$work/bundle/www/style.css"
wait_for "$work/stdout" "$red" 20
wait_for "$work/stderr" "zarvel: screenshot written to $work/changed.png" 10
kill -TERM "$pid"; wait "$pid"; code=$?; pid=
cat "$work/stdout"
[[ $code -eq 0 ]] || { echo "FAIL: exit code $code"; exit 1; }
[[ $(grep -c '^\[INFO\] E2E COLOR' "$work/stdout") -eq 2 ]] || { echo "FAIL: not exactly one reload"; exit 1; }
"$here/check-next-frame-picture.py" "$work" || exit 1
echo PASS
