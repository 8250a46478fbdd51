"""What the e2e servers share: they listen on a loopback address only, tell their port
through a file once they listen, and log every connection and request, so that a run can
tell exactly what reached them.

    SCRIPT ADDRESS PORT_FILE LOG_FILE
"""
import http.server
import ipaddress
import os
import sys
import threading


class RecordingHandler(http.server.BaseHTTPRequestHandler):
    # WebSocket handshakes need 1.1; every answer carries its length.
    protocol_version = 'HTTP/1.1'
    log_lock = threading.Lock()

    def record(self, line):
        with self.log_lock, open(self.server.log_file, 'a') as log:
            log.write(line + '\n')

    def setup(self):
        # Every connection is logged, also one that never makes a request (a TLS
        # handshake, say): a refused server's log must stay empty.
        super().setup()
        self.record('connection')

    def log_message(self, *args):
        pass


def serve(handler):
    name = os.path.basename(sys.argv[0])
    if len(sys.argv) != 4:
        sys.exit('usage: %s ADDRESS PORT_FILE LOG_FILE' % name)
    address, port_file, log_file = sys.argv[1:4]
    if not ipaddress.ip_address(address).is_loopback:
        sys.exit('%s: %s is not a loopback address' % (name, address))
    server = http.server.ThreadingHTTPServer((address, 0), handler)
    server.daemon_threads = True
    server.address = address
    server.log_file = log_file
    open(log_file, 'a').close()
    with open(port_file + '.tmp', 'w') as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + '.tmp', port_file)
    server.serve_forever()
