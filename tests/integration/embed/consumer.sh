#!/usr/bin/env bash
# Installs libzarvel from the build tree into a temporary prefix and builds a tiny
# application against it out of tree, once through pkg-config and once through CMake's
# find_package; each must build and run. Also checks that the library exports its public
# API and nothing else.
#   consumer.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component libzarvel >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libzarvel.so' | head -n1)")
[[ -f $libdir/pkgconfig/zarvel.pc ]] || { echo "FAIL: no zarvel.pc beside the library"; exit 1; }

for way in pkg-config cmake; do
  PKG_CONFIG_PATH=$libdir/pkgconfig cmake -S "$here/consumer" -B "$work/$way" -DFIND_WITH=$way \
    -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/$way.log" 2>&1 || { cat "$work/$way.log"; echo "FAIL: configure ($way)"; exit 1; }
  cmake --build "$work/$way" >>"$work/$way.log" 2>&1 || { cat "$work/$way.log"; echo "FAIL: build ($way)"; exit 1; }
  version=$(LD_LIBRARY_PATH=$libdir "$work/$way/consumer") || { echo "FAIL: run ($way)"; exit 1; }
  echo "$way: built and ran against libzarvel $version"
done

# The dynamic symbol table holds the API of include/zarvel and nothing of the layers inside.
exported=$(nm -D --defined-only -C "$libdir/libzarvel.so" | awk '{ $1=""; $2=""; print substr($0, 3) }')
stray=$(grep -vE '^(zarvel::(View|ViewSettings|Plugin|PluginCall|version|runCommandLine)\b|(typeinfo|typeinfo name|vtable) for zarvel::(Plugin|PluginCall)\b|_init$|_fini$)' <<<"$exported" || true)
if [[ -n $stray ]]; then
  echo "FAIL: libzarvel exports more than its API:"
  head -n 20 <<<"$stray"
  exit 1
fi
grep -q '^zarvel::View::View(' <<<"$exported" || { echo "FAIL: zarvel::View is not exported"; exit 1; }
echo "PASS"
