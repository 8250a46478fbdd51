#!/usr/bin/env bash
# Type-checks the page library's typings against pagelib/test/typings-usage.ts with the
# TypeScript compiler (never run, only compiled). The compiler comes from the npm registry as
# one pinned tarball, checked against its published SHA-512 before it runs, and is kept in
# the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZARVEL_BUILD_DIR:-$root/build}
version=5.9.3
# The registry's "integrity" of this version, written as hex.
sha512=8e5d6f6733c38a72ebf5e52ddc9feded5e8580d130f508ef04f772b33f4a7d00c3e357d0ac2d98e2f290762694a454f86d795bd511e12e9a7cc2d9ba3394e04b
tool=$build/typescript-$version

if [[ ! -x $tool/bin/tsc ]]; then
  download=$(mktemp)
  trap 'rm -f "$download"' EXIT
  curl -sfL -o "$download" "https://registry.npmjs.org/typescript/-/typescript-$version.tgz"
  actual=$(sha512sum "$download" | cut -d" " -f1)
  if [[ $actual != "$sha512" ]]; then
    echo "check-typings.sh: typescript-$version.tgz does not match its pinned SHA-512" >&2
    exit 1
  fi
  mkdir -p "$tool"
  tar -xzf "$download" -C "$tool" --strip-components=1
fi

node "$tool/bin/tsc" --noEmit --strict --target es2020 --lib es2020,dom "$root/pagelib/test/typings-usage.ts"
echo "typings: OK"
