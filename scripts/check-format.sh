#!/usr/bin/env bash
# Checks that the C++ lines changed since a base commit follow .clang-format, without touching
# the rest of the tree (old code is reformatted only when someone changes it).
#
#   scripts/check-format.sh [BASE]        report the changed lines that need formatting; exit 1 if any
#   scripts/check-format.sh --fix [BASE]  format those lines in the working tree
#
# BASE defaults to $ZARVEL_FORMAT_BASE, else the merge base with origin/main, else HEAD~1 (in
# CI, a fresh clone of main, that is the last landing: a merge commit's whole branch).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fix=false
if [[ ${1:-} == --fix ]]; then
  fix=true
  shift
fi

base=${1:-${ZARVEL_FORMAT_BASE:-}}
if [[ -z $base ]]; then
  if git rev-parse -q --verify origin/main >/dev/null && [[ $(git merge-base HEAD origin/main) != $(git rev-parse HEAD) ]]; then
    base=$(git merge-base HEAD origin/main)
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    echo "check-format: no base commit to compare with; nothing checked"
    exit 0
  fi
fi

clang_format=$(command -v clang-format || true)
if [[ -z $clang_format ]]; then
  echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
extensions=cpp,h

if $fix; then
  git clang-format --binary "$clang_format" --extensions "$extensions" "$base" -- src tests bench fuzz || true
  exit 0
fi

# git clang-format prints the changes it would make to the changed lines, or a line saying
# there are none.
diff=$(git clang-format --binary "$clang_format" --extensions "$extensions" --diff "$base" -- src tests bench fuzz || true)
if [[ -z $diff || $diff == "no modified files to format" || $diff == *"did not modify any files"* ]]; then
  echo "format: OK (lines changed since $(git rev-parse --short "$base"))"
  exit 0
fi
echo "$diff"
echo "format: the lines above, changed since $(git rev-parse --short "$base"), do not follow .clang-format;" \
  "scripts/check-format.sh --fix $base formats them" >&2
exit 1
