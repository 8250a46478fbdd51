#!/usr/bin/env bash
# File transfer through the plugin (libsoup behind the whitelist guard) beside curl doing
# the same transfer against the same server in the same run. Figures go to bench/README.md.
#
#   bench/run-transfer-bench.sh [BUILD_DIR]     (default: build-transfer)
#
# Environment: RUNS (default 3), SIZES_MB (default "10 50").
# The server is tests/e2e/transfer/transfer-server.py on 127.0.0.1, started here.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build-transfer}" && pwd)
runs=${RUNS:-3}
sizes=${SIZES_MB:-10 50}
bench=$build/bench/transfer_bench
[[ -x $bench ]] || { echo "missing $bench: cmake --build $build -j2 --target transfer_bench" >&2; exit 2; }

work=$(mktemp -d /tmp/zarvel-transfer-bench-XXXXXX)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && { kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$source_dir/tests/e2e/transfer/transfer-server.py" 127.0.0.1 "$work/port" "$work/server.log" &
server_pid=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.05; done
server="http://127.0.0.1:$(cat "$work/port")"

# Runs a command and prints its own time figure (first line of its output, "seconds=S" or
# a bare number) and the peak resident memory of its process in kB.
measure() {
  /usr/bin/python3 - "$@" <<'PY'
import re, resource, subprocess, sys
out = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, check=True, text=True).stdout
seconds = float(re.search(r'(?:seconds=)?([0-9.]+)', out).group(1))
print('%.4f %d' % (seconds, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
PY
}

export TRANSFER_BENCH_DATA=$work/data
docs=$work/data/Documents
mkdir -p "$docs"
printf '%-9s %-4s %-8s %4s %9s %9s %9s\n' what MB tool run seconds 'MB/s' 'peak kB'
for mb in $sizes; do
  {
  bytes=$((mb * 1024 * 1024))
  head -c "$bytes" /dev/urandom >"$docs/up-$mb.bin"
  for run in $(seq "$runs"); do
    row() {  # WHAT TOOL "SECONDS KB"
      read -r s kb <<<"$3"
      printf '%-9s %-4s %-8s %4s %9s %9.0f %9s\n' "$1" "$mb" "$2" "$run" "$s" "$(echo "$mb / $s" | bc -l)" "$kb"
    }
    row upload zarvel "$(measure "$bench" upload "$docs/up-$mb.bin" "$server/discard")"
    row upload whole "$(measure "$bench" upload-whole "$docs/up-$mb.bin" "$server/discard")"
    row upload curl "$(measure curl -sS -o /dev/null -H 'Expect:' -w '%{time_total}\n' \
      -F "file=@$docs/up-$mb.bin;type=application/octet-stream" "$server/discard")"
    row download zarvel "$(measure "$bench" download "$server/zeros/$bytes" "down-$mb.bin")"
    row download curl "$(measure curl -sS -o "$work/curl-$mb.bin" -w '%{time_total}\n' "$server/zeros/$bytes")"
    rm -f "$docs/down-$mb.bin" "$work/curl-$mb.bin"
  done
  } | tee -a "$work/rows"
done

echo
echo "medians of $runs runs:"
/usr/bin/python3 - "$work/rows" <<'PY'
import collections, statistics, sys
rows = collections.defaultdict(list)
for line in open(sys.argv[1]):
    what, mb, tool, _, seconds, _, kb = line.split()
    rows[(what, int(mb), tool)].append((float(seconds), int(kb)))
for (what, mb, tool), values in sorted(rows.items()):
    seconds = statistics.median(v[0] for v in values)
    print('%-9s %3d MB %-7s %8.4f s %7.0f MB/s  peak %6d kB' % (what, mb, tool, seconds, mb / seconds,
                                                             max(v[1] for v in values)))
PY
