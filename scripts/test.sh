#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, checks the formatting of the lines changed by the last
# landing (scripts/check-format.sh), builds Zarvel with the "default" preset (warnings are
# errors) and runs every test suite: the page library's tests with Node's test runner and a
# type check of its typings, a short run of the fuzz targets and the C++ suites through CTest
# (unit, integration, e2e). ZARVEL_SANITIZERS=1 adds the unit and integration suites again, built
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (scripts/sanitize-test.sh,
# which also runs alone). That part stays out of the default run until it has passed a whole run
# on this kind of machine: its first build takes hours on two busy cores, and an untried gate
# would stop every landing. Both builds go through ccache, so a fresh clone of a built commit
# mostly reuses the objects.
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

if [[ "${ZARVEL_SANITIZERS:-0}" == 1 ]]; then
  echo "== unit and integration suites under AddressSanitizer and UndefinedBehaviorSanitizer"
  "$root/scripts/sanitize-test.sh"
fi
