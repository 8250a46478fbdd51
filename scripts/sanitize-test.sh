#!/usr/bin/env bash
# Builds Zarvel with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ (or
# $ZARVEL_ASAN_BUILD_DIR) and runs the unit and integration suites under them. Any report
# fails the run: undefined behaviour aborts like a memory error does. The end-to-end suite
# stays out: it runs WebKit's own processes, which are not built for the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
build=${ZARVEL_ASAN_BUILD_DIR:-$root/build-asan}
jobs=${ZARVEL_JOBS:-2}

cd "$root"
cmake --preset asan-ubsan -B "$build" >/dev/null
cmake --build "$build" -j"$jobs"

# Leaks count as findings too; what GLib, GTK and fontconfig keep for the life of the
# process on purpose is listed in the suppressions.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/ubsan.supp"
cd "$build"
# Out too: the packaging tests (they pack and install this build's binaries and check no
# memory behaviour) and the embedding tests that compile a program of their own against the
# installed library, without the sanitizers, which the sanitizer runtime refuses to start
# under. The library's own embedding tests run.
ctest --output-on-failure -j"$jobs" --timeout 600 -L 'unit|integration' \
  -E '^integration[.](packaging|embed[.](consumer|example))'
