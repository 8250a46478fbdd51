#!/usr/bin/env python3
"""Crash injection: kill -9 the file work of the file plugins at random moments.

    crash_injection.py CRASH_DRIVER [KILLS_PER_KIND]

For each kind of work (write, copy, move, download) it starts crash_driver again and
again, kills it after a random delay, and checks the folders: every file must hold one of
the complete contents the work flips between, and no temporary file may be left where
the page can see it. Documents live below /tmp and the temporary folder below /dev/shm,
so moves and copies between them cross volumes when those are different file systems.
Downloads come from a server on 127.0.0.1 that this script starts. Prints one line per
kind and a total; exits non-zero when anything was lost.
"""
import http.server
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PAYLOAD = 4 * 1024 * 1024
A = b'A' * PAYLOAD
B = b'B' * PAYLOAD


def serve(folder):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass
    class Server(http.server.ThreadingHTTPServer):
        def handle_error(self, request, client_address):
            pass  # the killed child drops its connection: expected, not worth a trace
    server = Server(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def contents(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def leftovers(*folders):
    """Names a page would see that the work never makes: temporary files."""
    found = []
    for folder in folders:
        for name in os.listdir(folder):
            if name.startswith('.'):
                found.append(os.path.join(folder, name))
    return found


def check(kind, docs, temp):
    """Problems found in the folders after a kill, as texts."""
    problems = [f'left behind: {path}' for path in leftovers(docs, temp)]
    if kind == 'write':
        if contents(f'{docs}/file') not in (A, B):
            problems.append('file holds neither the old nor the new content')
    elif kind == 'copy':
        if contents(f'{docs}/source') != A:
            problems.append('source damaged')
        if contents(f'{temp}/copy') not in (None, A):
            problems.append('copy holds a part of the source')
    elif kind == 'move':
        held = [contents(f'{docs}/moving'), contents(f'{temp}/moving')]
        if all(c is None for c in held):
            problems.append('moved file lost')
        if any(c not in (None, A) for c in held):
            problems.append('moved file damaged')
    elif kind == 'download':
        if contents(f'{docs}/fetched') not in (None, A, B):
            problems.append('downloaded file holds a part of a download')
    return problems


def prepare(kind, docs, temp):
    for folder in (docs, temp):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    if kind == 'write':
        with open(f'{docs}/file', 'wb') as f:
            f.write(A)
    if kind in ('copy', 'move'):
        with open(f'{docs}/{"source" if kind == "copy" else "moving"}', 'wb') as f:
            f.write(A)


def main():
    driver = sys.argv[1]
    kills = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    base = tempfile.mkdtemp(prefix='zarvel-crash-')
    shm = tempfile.mkdtemp(prefix='zarvel-crash-', dir='/dev/shm' if os.path.isdir('/dev/shm') else None)
    served = os.path.join(base, 'served')
    os.makedirs(served)
    for name, data in (('a', A), ('b', B)):
        with open(os.path.join(served, name), 'wb') as f:
            f.write(data)
    server = serve(served)
    port = server.server_address[1]
    urls = [f'http://127.0.0.1:{port}/a', f'http://127.0.0.1:{port}/b']
    docs, temp = os.path.join(base, 'Documents'), os.path.join(shm, 'tmp')
    same_volume = os.stat(base).st_dev == os.stat(shm).st_dev
    rng = random.Random(int(os.environ.get('CRASH_SEED', '1')))
    total_kills = total_losses = 0
    try:
        for kind in ('write', 'copy', 'move', 'download'):
            losses = []
            for round_ in range(kills):
                prepare(kind, docs, temp)
                args = [driver, kind, docs, temp] + (urls if kind == 'download' else [])
                child = subprocess.Popen(args, stderr=subprocess.PIPE)
                time.sleep(rng.uniform(0.02, 0.6))
                if child.poll() is not None:
                    sys.exit(f'{kind}: the driver ended on its own: {child.stderr.read().decode()}')
                child.kill()
                child.wait()
                problems = check(kind, docs, temp)
                if problems:
                    losses.append((round_, problems))
            total_kills += kills
            total_losses += len(losses)
            print(f'{kind:9} kills {kills:4}  losses {len(losses)}')
            for round_, problems in losses:
                print(f'          round {round_}: ' + '; '.join(problems))
        print(f'total     kills {total_kills:4}  losses {total_losses}'
              f'  (temporary folder on {"the same" if same_volume else "another"} volume)')
    finally:
        server.shutdown()
        shutil.rmtree(base, ignore_errors=True)
        shutil.rmtree(shm, ignore_errors=True)
    return 1 if total_losses else 0


if __name__ == '__main__':
    sys.exit(main())
