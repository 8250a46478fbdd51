#!/usr/bin/env bash
# Runs one e2e bundle with the zarvel binary, headless, and judges the run.
#   run-bundle.sh ZARVEL BUNDLE [--expect LINE]... [--expect-re REGEX]... [--unexpected REGEX]...
#                 [--exit CODE] [--no-done] [--verify PROGRAM]... [-- ZARVEL-RUN-ARGS...]
# The bundle's page reports through its console ("E2E PASS name", "E2E FAIL name: why",
# "E2E DONE failures=N"), which `zarvel run --headless` writes to stdout as "[INFO] ..."; the
# shell's own lines go to stderr (all of them: the run is --verbose). No line may be on both.
# The run passes when the exit code matches, no check failed, the page said it was done
# (unless --no-done), every expected line appeared in the output (--expect-re: a line matching the
# extended regular expression), no line matched an --unexpected one, and every --verify PROGRAM,
# run with the run's work folder (where @WORK@ files such as screenshots are), exits with 0.
set -uo pipefail
zarvel=$1
bundle=$2
shift 2

expected_exit=0
need_done=1
expects=()
expect_res=()
unexpected=()
verifiers=()
extra=()
while (($#)); do
  case $1 in
    --expect) expects+=("$2"); shift 2 ;;
    --expect-re) expect_res+=("$2"); shift 2 ;;
    --unexpected) unexpected+=("$2"); shift 2 ;;
    --exit) expected_exit=$2; shift 2 ;;
    --no-done) need_done=0; shift ;;
    --verify) verifiers+=("$2"); shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "run-bundle.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(--headless --verbose --data-dir "$work/app" --timeout 60)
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
  grep -qxF -- "$line" "$work/stdout" "$work/stderr" || report "missing line: $line"
done
for pattern in "${expect_res[@]}"; do
  grep -qE -- "$pattern" "$work/stdout" "$work/stderr" || report "no line matches: $pattern"
done
for pattern in "${unexpected[@]}"; do
  grep -qhE -- "$pattern" "$work/stdout" "$work/stderr" &&
    report "unexpected line: $(grep -hm1 -E -- "$pattern" "$work/stdout" "$work/stderr")"
done
doubled=$(comm -12 <(sort -u "$work/stdout") <(sort -u "$work/stderr") | head -3)
[[ -z $doubled ]] || report "lines both on stdout and stderr: $doubled"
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
echo "--- stderr"
cat "$work/stderr"
exit $failed
