#!/usr/bin/env python3
"""An HTTP server for the transfer e2e run and benchmark, on a loopback address only.

    transfer-server.py ADDRESS PORT_FILE LOG_FILE

Binds ADDRESS (127.0.0.0/8) on a free port, writes the port to PORT_FILE once it
listens, and appends "connection" for every connection and "METHOD PATH" for every
request to LOG_FILE, so the log tells exactly what reached it.

    POST /upload         reads a multipart form; keeps the file part under its file name
                         and answers JSON: fileKey, fileName, contentType, size, fields,
                         cookie, userAgent
    POST /discard        reads the body and throws it away; answers its length
    GET /files/NAME      200 with the file kept under NAME
    GET /zeros/N         200 with N zero bytes, written as they go
    anything else        404
"""
import json
import os
import re
import sys
import threading
import urllib.parse

# The shared server frame lives one folder up.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from loopback import RecordingHandler, serve  # noqa: E402

CHUNK = 1 << 16


class Handler(RecordingHandler):
    lock = threading.Lock()
    files = {}

    def answer(self, status, body=b'', content_type='application/octet-stream'):
        self.send_response(status)
        self.send_header('Content-Type', content_type)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self, sink):
        remaining = int(self.headers.get('Content-Length', '0'))
        while remaining > 0:
            piece = self.rfile.read(min(CHUNK, remaining))
            if not piece:
                break
            sink(piece)
            remaining -= len(piece)

    def upload(self):
        match = re.search(r'boundary=(.+)$', self.headers.get('Content-Type', ''))
        if not match:
            return self.answer(400, b'no boundary')
        parts = []
        self.read_body(parts.append)
        body = b''.join(parts)
        delimiter = b'--' + match.group(1).encode()
        received = {'fields': {}, 'cookie': self.headers.get('Cookie'),
                    'userAgent': self.headers.get('User-Agent')}
        for part in body.split(delimiter)[1:]:
            if part.startswith(b'--'):
                break
            head, _, content = part[2:].partition(b'\r\n\r\n')
            content = content[:-2]  # the line break before the next delimiter
            head = head.decode('utf-8')
            name = re.search(r'name="([^"]*)"', head).group(1)
            file_name = re.search(r'filename="([^"]*)"', head)
            if file_name:
                type_match = re.search(r'Content-Type: (.*)', head)
                received.update(fileKey=name, fileName=file_name.group(1), size=len(content),
                                contentType=type_match.group(1).strip() if type_match else None)
                with self.lock:
                    self.files[file_name.group(1)] = content
            else:
                received['fields'][name] = content.decode('utf-8')
        self.answer(200, json.dumps(received).encode(), 'application/json')

    def do_POST(self):
        self.record('%s %s' % (self.command, self.path))
        if self.path == '/upload':
            return self.upload()
        if self.path == '/discard':
            size = [0]
            self.read_body(lambda piece: size.__setitem__(0, size[0] + len(piece)))
            return self.answer(200, str(size[0]).encode(), 'text/plain')
        self.read_body(lambda piece: None)
        self.answer(404, b'not found')

    def do_GET(self):
        self.record('%s %s' % (self.command, self.path))
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith('/files/'):
            with self.lock:
                content = self.files.get(urllib.parse.unquote(path[7:]))
            return self.answer(200, content) if content is not None else self.answer(404, b'not found')
        if path.startswith('/zeros/'):
            size = int(path[7:])
            self.send_response(200)
            self.send_header('Content-Type', 'application/octet-stream')
            self.send_header('Content-Length', str(size))
            self.end_headers()
            zeros = bytes(CHUNK)
            while size > 0:
                self.wfile.write(zeros[:min(CHUNK, size)])
                size -= CHUNK
            return
        self.answer(404, b'not found')


if __name__ == '__main__':
    serve(Handler)
