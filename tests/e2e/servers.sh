# Sourced by the e2e runs that need HTTP servers of their own on loopback.
#   start_server SCRIPT ADDRESS NAME   start SCRIPT (a loopback.py server) on ADDRESS; its port
#                                      lands in $work/NAME.port, its log in $work/NAME.log
#   wait_for_servers NAME...           wait until each has told its port (exit 1 if one never does)
# Needs $work; the servers are stopped and $work removed when the run ends.
server_pids=()

stop_servers() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop_servers EXIT

start_server() {
  /usr/bin/python3 "$1" "$2" "$work/$3.port" "$work/$3.log" &
  server_pids+=($!)
}

wait_for_servers() {
  local name
  for name in "$@"; do
    for _ in $(seq 100); do [[ -s $work/$name.port ]] && break; sleep 0.05; done
    [[ -s $work/$name.port ]] || { echo "FAIL: the $name server did not start"; exit 1; }
  done
}
