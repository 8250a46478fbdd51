#!/usr/bin/env python3
"""A small HTTP and WebSocket server for e2e runs, on a loopback address only.

    loopback-server.py ADDRESS PORT_FILE LOG_FILE

Binds ADDRESS (127.0.0.0/8) on a free port, writes the port to PORT_FILE once it
listens, and appends one line per request ("METHOD PATH") to LOG_FILE before
answering, and a line "connection" for every connection it accepts, so the log tells
exactly what reached it.

    /hello.txt          200 "hello from HOST"
    /pixel.png          200, a 1x1 PNG
    /redirect?to=URL    302 to URL
    any WebSocket       101, then one text message "hello from HOST", then close
    anything else       404
"""
import base64
import hashlib
import http.server
import ipaddress
import os
import struct
import sys
import threading
import urllib.parse

PIXEL = base64.b64decode(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==')
WEBSOCKET_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11'


class Handler(http.server.BaseHTTPRequestHandler):
    # WebSocket handshakes need 1.1; every answer carries its length.
    protocol_version = 'HTTP/1.1'
    log_lock = threading.Lock()

    def record(self, line):
        with self.log_lock, open(self.server.log_file, 'a') as log:
            log.write(line + '\n')

    def setup(self):
        # Every connection is logged, also one that never makes a request (a TLS
        # handshake, say): the refused server's log must stay empty.
        super().setup()
        self.record('connection')

    def answer(self, status, body=b'', content_type='text/plain', headers=()):
        self.send_response(status)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-store')
        self.send_header('Access-Control-Allow-Origin', '*')
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def websocket(self):
        key = self.headers.get('Sec-WebSocket-Key', '')
        accept = base64.b64encode(hashlib.sha1((key + WEBSOCKET_GUID).encode()).digest()).decode()
        self.send_response(101)
        self.send_header('Upgrade', 'websocket')
        self.send_header('Connection', 'Upgrade')
        self.send_header('Sec-WebSocket-Accept', accept)
        self.end_headers()
        payload = ('hello from %s' % self.server.address).encode()
        self.wfile.write(struct.pack('!BB', 0x81, len(payload)) + payload)
        self.wfile.write(struct.pack('!BBH', 0x88, 2, 1000))
        self.wfile.flush()
        self.close_connection = True

    def do_GET(self):
        self.record('%s %s' % (self.command, self.path))
        url = urllib.parse.urlsplit(self.path)
        if self.headers.get('Upgrade', '').lower() == 'websocket':
            self.websocket()
        elif url.path == '/hello.txt':
            self.answer(200, ('hello from %s' % self.server.address).encode())
        elif url.path == '/pixel.png':
            self.answer(200, PIXEL, 'image/png')
        elif url.path == '/redirect':
            target = urllib.parse.parse_qs(url.query).get('to', [''])[0]
            self.answer(302, headers=[('Location', target)])
        else:
            self.answer(404, b'not found')

    def log_message(self, *args):
        pass


def main():
    address, port_file, log_file = sys.argv[1:4]
    if not ipaddress.ip_address(address).is_loopback:
        sys.exit('loopback-server.py: %s is not a loopback address' % address)
    server = http.server.ThreadingHTTPServer((address, 0), Handler)
    server.daemon_threads = True
    server.address = address
    server.log_file = log_file
    open(log_file, 'a').close()
    with open(port_file + '.tmp', 'w') as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + '.tmp', port_file)
    server.serve_forever()


if __name__ == '__main__':
    main()
