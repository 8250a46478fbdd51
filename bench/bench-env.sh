# Shared set-up of the whole-program benchmarks (run-webview-bench.sh, run-file-bench.sh);
# sourced, with $out set to the folder that keeps the raw results.

# Every program gets fresh, private XDG folders, so that nothing of the user's is read or
# written and every run finds the same state. The programs with --headless make their own
# display and session bus.
export XDG_DATA_HOME=$out/xdg/data XDG_CACHE_HOME=$out/xdg/cache XDG_CONFIG_HOME=$out/xdg/config
export XDG_RUNTIME_DIR=$out/xdg/runtime
mkdir -p "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

{
  echo "date: $(date -u +%FT%TZ)"
  echo "nproc: $(nproc)"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
  echo "webkitgtk: $(pkg-config --modversion webkitgtk-6.0 2>/dev/null || echo unknown)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee "$out/machine.txt"

# The load average every 5 seconds while the benchmarks run.
( while :; do cat /proc/loadavg; sleep 5; done ) >"$out/loadavg" &
sampler=$!
trap 'kill "$sampler" 2>/dev/null || true' EXIT
