#!/usr/bin/env bash
# Runs one e2e bundle with the zarvel binary, headless, and judges the run.
#   run-bundle.sh ZARVEL BUNDLE [--expect LINE]... [--exit CODE] [--no-done] [--verify PROGRAM]...
#                 [-- ZARVEL-RUN-ARGS...]
# The bundle's page reports through its console ("E2E PASS name", "E2E FAIL name: why",
# "E2E DONE failures=N"), which `zarvel run --headless` writes to stdout as "[INFO] ...".
# The run passes when the exit code matches, no check failed, the page said it was done
# (unless --no-done), every expected line appeared on stdout, and every --verify PROGRAM,
# run with the run's work folder (where @WORK@ files such as screenshots are), exits with 0.
set -uo pipefail
zarvel=$1
bundle=$2
shift 2

expected_exit=0
need_done=1
expects=()
verifiers=()
extra=()
while (($#)); do
  case $1 in
    --expect) expects+=("$2"); shift 2 ;;
    --exit) expected_exit=$2; shift 2 ;;
    --no-done) need_done=0; shift ;;
    --verify) verifiers+=("$2"); shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "run-bundle.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--headless --data-dir "$work/app" --timeout 60)
# Placeholders a test can use in its arguments.
for arg in "${extra[@]}"; do
  args+=("${arg//@WORK@/$work}")
done

"$zarvel" run "$bundle" "${args[@]}" >"$work/stdout" 2>"$work/stderr"
code=$?

failed=0
report() { echo "FAIL: $*"; failed=1; }
[[ $code -eq $expected_exit ]] || report "exit code $code, expected $expected_exit"
grep -q "E2E FAIL" "$work/stdout" && report "a check in the page failed"
if ((need_done)); then
  grep -q "E2E DONE failures=0" "$work/stdout" || report "the page did not finish its checks"
fi
for line in "${expects[@]}"; do
  grep -qxF -- "$line" "$work/stdout" || report "missing line: $line"
done
for verifier in "${verifiers[@]}"; do
  "$verifier" "$work" || report "$(basename "$verifier") found a fault"
done
for file in "$work"/*.png; do
  [[ -e $file ]] || continue
  size=$(stat -c %s "$file")
  ((size > 2000)) || report "screenshot $file is only $size bytes"
done

echo "--- stdout"
cat "$work/stdout"
if ((failed)); then
  echo "--- stderr"
  tail -n 60 "$work/stderr"
fi
exit $failed
