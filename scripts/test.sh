#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, checks the formatting of the lines changed by the last
# landing (scripts/check-format.sh), builds Zarvel with the "default" preset (warnings are
# errors) and runs every test suite: the page library's tests with Node's test runner and a
# type check of its typings, a short run of the fuzz targets and the C++ suites through CTest
# (unit, integration, e2e), then the unit and integration suites again built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (scripts/sanitize-test.sh,
# which also runs alone; ZARVEL_SANITIZERS=0 leaves that part out, for a quick local run).
# Both builds go through ccache, so a fresh clone of a built commit mostly reuses the
# objects; the sanitizer build's first, cold run takes an hour or more on two cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZARVEL_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
echo "== formatting of changed lines"
"$root/scripts/check-format.sh"
"$root/scripts/build.sh"

echo "== page library (node --test)"
node --test "$root"/pagelib/test/
"$root/scripts/check-typings.sh"

echo "== fuzz smoke run of every target"
"$root/scripts/fuzz-smoke.sh"

echo "== C++ suites (ctest)"
cd "$build"
ctest --output-on-failure -j2 --timeout 300

if [[ "${ZARVEL_SANITIZERS:-1}" != 0 ]]; then
  echo "== unit and integration suites under AddressSanitizer and UndefinedBehaviorSanitizer"
  "$root/scripts/sanitize-test.sh"
fi
