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
    /script.js          a script that sets self.imported to "hello from HOST"
    /events             an event stream with one message "hello from HOST"
    /service-worker.html?target=URL
                        a page that tells its parent whether it may register a service
                        worker (/sw.js, which would fetch URL), and tries to
    any WebSocket       101, then one text message "hello from HOST", then close
    anything else       404
"""
import base64
import hashlib
import json
import struct
import urllib.parse

from loopback import RecordingHandler, serve

PIXEL = base64.b64decode(
    'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==')
WEBSOCKET_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11'


class Handler(RecordingHandler):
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
        self.await_close_reply()
        self.close_connection = True

    def await_close_reply(self):
        # Closing the socket while the client's close frame is still unread makes the kernel
        # answer with a reset, which the page may see as an error before "close".
        self.connection.settimeout(5)
        frame = b''
        try:
            while len(frame) < 2 or len(frame) < 6 + (frame[1] & 0x7f):
                chunk = self.connection.recv(64)
                if not chunk:
                    break
                frame += chunk
        except OSError:
            pass

    def do_GET(self):
        self.record('%s %s' % (self.command, self.path))
        url = urllib.parse.urlsplit(self.path)
        if self.headers.get('Upgrade', '').lower() == 'websocket':
            self.websocket()
        elif url.path == '/hello.txt':
            self.answer(200, ('hello from %s' % self.server.address).encode())
        elif url.path == '/pixel.png':
            self.answer(200, PIXEL, 'image/png')
        elif url.path == '/script.js':
            self.answer(200, ("self.imported = 'hello from %s';" % self.server.address).encode(), 'text/javascript')
        elif url.path == '/events':
            self.answer(200, ('data: hello from %s\n\n' % self.server.address).encode(), 'text/event-stream')
        elif url.path == '/service-worker.html':
            target = json.dumps(urllib.parse.parse_qs(url.query).get('target', [''])[0])
            page = ("<script>parent.postMessage(navigator.serviceWorker ? 'offered' : 'no service workers', '*');"
                    "if (navigator.serviceWorker) navigator.serviceWorker.register('/sw.js?target=' + "
                    "encodeURIComponent(%s));</script>" % target)
            self.answer(200, page.encode(), 'text/html')
        elif url.path == '/sw.js':
            target = json.dumps(urllib.parse.parse_qs(url.query).get('target', [''])[0])
            self.answer(200, ('fetch(%s);' % target).encode(), 'text/javascript')
        elif url.path == '/redirect':
            target = urllib.parse.parse_qs(url.query).get('to', [''])[0]
            self.answer(302, headers=[('Location', target)])
        else:
            self.answer(404, b'not found')


if __name__ == '__main__':
    serve(Handler)
