#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Zarvel and runs the demo app.
# Without a display (no $DISPLAY or $WAYLAND_DISPLAY) it runs headless: the app gets its own
# virtual display, the page's console goes to stdout, and a screenshot is written to
# build/demo.png. Extra arguments go to `zarvel run`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZARVEL_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

args=("$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running the demo headless for 15 seconds (screenshot: $build/demo.png)."
  # The picture is taken once the demo says it is ready, so it shows the demo and not its start.
  args=(--headless --timeout 15 "--screenshot-on-log=[INFO] demo: ready=$build/demo.png" "${args[@]}")
fi
exec "$build/src/cli/zarvel" run "$root/examples/demo" "${args[@]}"
