#!/usr/bin/env bash
# `zarvel create` makes a bundle whose page library sits in www/, its typings in types/ beside
# it with a tsconfig.json, and whose hint to run it can be pasted into a shell as it stands.
#   create.sh ZARVEL [TSC]
set -euo pipefail
zarvel=$1
tsc=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bundle="$work/My Notes"
hint=$("$zarvel" create "$bundle")
echo "$hint"
# The hint's command, read back by the shell, names the folder exactly.
command=${hint#*Run it with: }
eval "set -- $command"
[[ $# -eq 3 && $1 == zarvel && $2 == run && $3 == "$bundle" ]] || fail "the hint does not read back: $command"

[[ -f $bundle/www/zarvel.js && -f $bundle/www/zarvel.mjs ]] || fail "no page library in www/"
[[ -f $bundle/types/zarvel.d.ts ]] || fail "no typings in types/"
! ls "$bundle"/www/*.d.ts "$bundle"/www/*.d.mts >/dev/null 2>&1 || fail "typings in www/"
grep -q '"types/\*.d.ts"' "$bundle/tsconfig.json" || fail "tsconfig.json does not read the typings"
grep -q 'www/zarvel.js' "$bundle/tsconfig.json" || fail "tsconfig.json checks the page library itself"
# A new bundle is ready to ship as it is: no faults, no warnings (it has an icon).
"$zarvel" bundle --check "$bundle" 2>"$work/check" || fail "the new bundle fails the check: $(cat "$work/check")"
[[ ! -s $work/check ]] || fail "the new bundle has warnings: $(cat "$work/check")"
if [[ -n $tsc && -x $tsc ]]; then
  (cd "$bundle" && node "$tsc" -p .) || fail "tsc finds faults in the new app"
fi
echo PASS
