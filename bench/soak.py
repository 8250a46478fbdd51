#!/usr/bin/env python3
"""Soak run of the bridge in the real web view, with memory samples.

    soak.py ZARVEL OUT [SOAK_SECONDS]

Runs `zarvel run --headless --device sim` on bench/bundles/soak (a real WebKit web view on
the simulated device): commands without pause for SOAK_SECONDS (default 600), then a
burst of 2,000 dialogs, answered by scripted presses of the simulated device, then a
burst of 100,000 commands. Samples the resident memory of the UI process and of WebKit's
web and network processes every 10 s, and at each mark the page logs. Writes
OUT/soak-log.txt (the app's output), OUT/soak-memory.csv and OUT/soak-report.txt.
"""
import io
import json
import os
import pty
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DIALOGS = 2000
BURST = 100000


def rss_kib(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(root):
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                stat = f.read()
            name = stat[stat.index('(') + 1:stat.rindex(')')]
            ppid = int(stat[stat.rindex(')') + 2:].split()[1])
        except (OSError, ValueError):
            continue
        children.setdefault(ppid, []).append((int(entry), name))
    found, todo = [], [root]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            found.append((pid, name))
            todo.append(pid)
    return found


def sample(ui_pid):
    web = network = 0
    for pid, name in descendants(ui_pid):
        if name.startswith('WebKitWebProces'):
            web += rss_kib(pid)
        elif name.startswith('WebKitNetworkPr'):
            network += rss_kib(pid)
    return rss_kib(ui_pid), web, network


def write_settings(path, soak_seconds):
    entries = {'SoakSeconds': soak_seconds, 'DialogsAtSeconds': soak_seconds + 5,
               'Dialogs': DIALOGS, 'BurstCommands': BURST}
    body = ''.join(f'\t<key>{k}</key>\n\t<integer>{v}</integer>\n' for k, v in entries.items())
    with open(path, 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n' + body + '</dict>\n</plist>\n')


def main():
    zarvel, out = sys.argv[1], sys.argv[2]
    soak_seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 600
    os.makedirs(out, exist_ok=True)
    bundle = os.path.join(out, 'bundle')
    shutil.rmtree(bundle, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, 'bundles', 'soak'), bundle)
    for name in ('zarvel.js', 'file.js', 'notification.js'):
        shutil.copy(os.path.join(HERE, '..', 'pagelib', name), os.path.join(bundle, 'www', name))
    write_settings(os.path.join(bundle, 'Settings.plist'), soak_seconds)
    # The presses come well after the page has opened all its dialogs, 5 ms apart.
    events = os.path.join(out, 'events.jsonl')
    with open(events, 'w') as f:
        first = (soak_seconds + 20) * 1000
        for i in range(DIALOGS):
            f.write(json.dumps({'at': first + 5 * i, 'event': 'dialog', 'button': 1}) + '\n')

    env = dict(os.environ)
    for key, sub in (('XDG_DATA_HOME', 'data'), ('XDG_CACHE_HOME', 'cache'), ('XDG_CONFIG_HOME', 'config'),
                     ('XDG_RUNTIME_DIR', 'runtime')):
        env[key] = os.path.join(out, 'xdg', sub)
        os.makedirs(env[key], mode=0o700, exist_ok=True)
    for key in ('DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS'):
        env.pop(key, None)
    args = [zarvel, 'run', '--headless', '--device', 'sim', '--sim-events', events,
            '--data-dir', os.path.join(out, 'appdata'), '--timeout', str(soak_seconds + 300), bundle]
    # A terminal, so that the app writes each line as it comes (into a pipe it would keep
    # them until its buffer fills) and each mark reaches the runner when the page logs it.
    primary, secondary = pty.openpty()
    app = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=secondary, stderr=secondary, env=env)
    os.close(secondary)
    output = io.TextIOWrapper(io.FileIO(primary, 'r', closefd=True), errors='replace')
    samples, lock, begun = [], threading.Lock(), time.time()

    def take(label):
        ui, web, network = sample(app.pid)
        with lock:
            samples.append((round(time.time() - begun, 1), label, ui, web, network))

    stop = threading.Event()

    def sampler():
        while not stop.wait(10):
            take('')
    threading.Thread(target=sampler, daemon=True).start()

    soak_lines, marks, failed = [], {}, None
    with open(os.path.join(out, 'soak-log.txt'), 'w') as log:
        while True:
            try:
                line = output.readline()
            except OSError:  # the terminal closes when the app is gone
                break
            if not line:
                break
            log.write(line)
            log.flush()
            text = line.strip()
            at = text.find('SOAK')
            if at < 0:
                continue
            text = text[at:]
            if text.startswith('SOAK-MARK '):
                parts = text.split(' ', 2)
                marks[parts[1]] = json.loads(parts[2]) if len(parts) > 2 else {}
                take(parts[1])
            elif text.startswith('SOAK-FAILED'):
                failed = text
            elif text.startswith('SOAK {'):
                soak_lines.append(json.loads(text[5:]))
    code = app.wait()
    stop.set()

    with open(os.path.join(out, 'soak-memory.csv'), 'w') as f:
        f.write('seconds,mark,ui_kib,web_kib,network_kib\n')
        for row in samples:
            f.write(','.join(str(v) for v in row) + '\n')

    report = [f'exit code {code}' + (f'; {failed}' if failed else '')]
    steady = [w for w in soak_lines if w['t'] > 60 and w['t'] <= soak_seconds]
    if steady:
        rates = sorted(w['perSecond'] for w in steady)
        report.append(f'commands per second (10 s windows after the first minute): median {rates[len(rates) // 2]}, '
                      f'lowest {rates[0]}, highest {rates[-1]}')
        report.append('p99 per window (ms): median {}, highest {}'.format(
            sorted(w['p99'] for w in steady)[len(steady) // 2], max(w['p99'] for w in steady)))
    if 'soak-done' in marks:
        report.append('whole soak: ' + json.dumps(marks['soak-done']))
    for name in ('dialogs-done', 'commands-done'):
        if name in marks:
            report.append(f'{name}: ' + json.dumps(marks[name]))
    labelled = {row[1]: row for row in samples if row[1]}
    periodic = [row for row in samples if not row[1]]
    warm = [row for row in periodic if row[0] >= 60]
    if warm:
        first, last = warm[0], [row for row in warm if row[0] <= soak_seconds + 2][-1]
        report.append(f'memory after warm-up (t={first[0]} s) -> end of soak (t={last[0]} s), KiB: '
                      f'UI {first[2]} -> {last[2]}, web {first[3]} -> {last[3]}, network {first[4]} -> {last[4]}')
    if 'dialogs-begin' in labelled and 'end' in labelled:
        before, after = labelled['dialogs-begin'], labelled['end']
        report.append('bursts: before -> after, KiB: UI {} -> {} ({:.2f}x), web {} -> {} ({:.2f}x)'.format(
            before[2], after[2], after[2] / max(before[2], 1), before[3], after[3], after[3] / max(before[3], 1)))
    with open(os.path.join(out, 'soak-report.txt'), 'w') as f:
        f.write('\n'.join(report) + '\n')
    print('\n'.join(report))
    return 0 if code == 0 and not failed else 1


if __name__ == '__main__':
    sys.exit(main())
