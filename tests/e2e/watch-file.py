#!/usr/bin/env python3
"""Logs every open and read of one file, by any process, until it is stopped.

    watch-file.py FILE LOG_FILE READY_FILE

Uses the kernel's inotify (through ctypes: no package needed); READY_FILE appears once the
watch is in place. A line "open" or "access" in LOG_FILE means something read the file.
"""
import ctypes
import os
import struct
import sys

IN_ACCESS = 0x001
IN_OPEN = 0x020

path, log_file, ready_file = sys.argv[1:4]
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
if fd < 0 or libc.inotify_add_watch(fd, path.encode(), IN_ACCESS | IN_OPEN) < 0:
    sys.exit('watch-file.py: cannot watch %s' % path)
open(ready_file, 'w').close()
while True:
    data = os.read(fd, 4096)
    offset = 0
    with open(log_file, 'a') as log:
        while offset < len(data):
            _, mask, _, length = struct.unpack_from('iIII', data, offset)
            log.write(('open' if mask & IN_OPEN else 'access') + '\n')
            offset += 16 + length
