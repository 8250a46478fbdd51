#!/usr/bin/env python3
"""Timing and summaries for run-webview-bench.sh (standard library only).

  webview_bench.py startup --runs N --out FILE NAME=READY-REGEX=COMMAND... [NAME=...]
      Starts each command in turn, N + 1 times (the first run of each only warms the caches
      and is dropped), interleaved so that a busy moment of the machine falls on all alike.
      For each run: the time from the start of the process to the first output line that
      matches READY-REGEX (stdout and stderr together), the peak memory of the process at
      that moment (VmHWM in /proc/PID/status), the memory of the WebKit processes it started
      (VmRSS of its descendants whose name begins with "WebKit"), and its exit code. Writes
      every run and the medians as JSON.

  webview_bench.py roundtrip FILE...
      Reads the "BENCH-RESULT {json}" lines of webview_roundtrip runs and prints the table of
      the README: the median of each figure over the runs.

  webview_bench.py startup-summary FILE...
      Pools the runs of startup JSON files (several invocations of the same setup) and prints
      the medians and the ratios of the first program to the second.

  webview_bench.py load FILE
      Summarises /proc/loadavg samples (1-minute average: min, median, max).

  webview_bench.py files PAGE-LOG... -- NATIVE-JSON...
      Reads the "BENCH-RESULT {json}" lines of the file bench page (bench/bundles/files) and the
      JSON reports of file_bench, and prints the table of the README: medians over the runs of
      each run's median, and the ratios to the floors.
"""
import json
import os
import re
import select
import shlex
import statistics
import subprocess
import sys
import time

RUN_TIMEOUT_S = 60


def proc_status(pid):
    fields = {}
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
    except OSError:
        pass
    return fields


def kilobytes(text):
    return int(text.split()[0]) if text else 0


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        # The name is between the first "(" and the last ")"; the parent pid follows.
        after = text[text.rindex(")") + 2:].split()
        children.setdefault(int(after[1]), []).append(int(entry))
    found, pending = [], [root]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def webkit_rss_kb(pid):
    total = 0
    for child in descendants(pid):
        status = proc_status(child)
        if status.get("Name", "").startswith("WebKit"):
            total += kilobytes(status.get("VmRSS"))
    return total


def time_one(command, ready):
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    pattern = re.compile(ready)
    run = {"ready_ms": None, "ui_hwm_kb": None, "webkit_rss_kb": None}
    buffered = b""
    deadline = started + RUN_TIMEOUT_S
    output = []
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            process.kill()
            run["timed_out"] = True
            break
        readable, _, _ = select.select([process.stdout], [], [], left)
        if not readable:
            continue
        chunk = os.read(process.stdout.fileno(), 65536)
        if not chunk:
            break
        buffered += chunk
        *lines, buffered = buffered.split(b"\n")
        for line in lines:
            text = line.decode(errors="replace")
            output.append(text)
            if run["ready_ms"] is None and pattern.search(text):
                run["ready_ms"] = (time.monotonic() - started) * 1000
                run["ui_hwm_kb"] = kilobytes(proc_status(process.pid).get("VmHWM"))
                run["webkit_rss_kb"] = webkit_rss_kb(process.pid)
    run["exit"] = process.wait()
    run["total_ms"] = (time.monotonic() - started) * 1000
    if run["ready_ms"] is None:
        run["output_tail"] = output[-15:]
    return run


def startup(arguments):
    runs, out, programs = 10, None, []
    while arguments:
        argument = arguments.pop(0)
        if argument == "--runs":
            runs = int(arguments.pop(0))
        elif argument == "--out":
            out = arguments.pop(0)
        else:
            name, ready, command = argument.split("=", 2)
            programs.append((name, ready, shlex.split(command)))
    results = {name: [] for name, _, _ in programs}
    for index in range(runs + 1):
        for name, ready, command in programs:
            run = time_one(command, ready)
            if run["ready_ms"] is None:
                print(f"{name}: run {index} never got ready: {run}", file=sys.stderr)
            if index > 0:
                results[name].append(run)
    report = {"runs": results, "medians": {}}
    for name, taken in results.items():
        good = [run for run in taken if run["ready_ms"] is not None]
        report["medians"][name] = {
            key: statistics.median(run[key] for run in good) if good else None
            for key in ("ready_ms", "ui_hwm_kb", "webkit_rss_kb", "total_ms")
        }
        report["medians"][name]["good_runs"] = len(good)
    if out:
        with open(out, "w") as file:
            json.dump(report, file, indent=1)
    for name, medians in report["medians"].items():
        print(f"{name}: " + ", ".join(f"{key} {value:.0f}" if isinstance(value, float) else f"{key} {value}"
                                      for key, value in medians.items()))
    return 0 if all(m["good_runs"] == runs for m in report["medians"].values()) else 1


def startup_summary(files):
    pooled = {}
    for path in files:
        with open(path) as file:
            for name, runs in json.load(file)["runs"].items():
                pooled.setdefault(name, []).extend(run for run in runs if run["ready_ms"] is not None)
    medians = {}
    for name, runs in pooled.items():
        medians[name] = {key: statistics.median(run[key] for run in runs)
                         for key in ("ready_ms", "ui_hwm_kb", "webkit_rss_kb", "total_ms")}
        print(f"{name} ({len(runs)} runs): ready {medians[name]['ready_ms']:.0f} ms, UI peak "
              f"{medians[name]['ui_hwm_kb'] / 1024:.1f} MiB, WebKit processes "
              f"{medians[name]['webkit_rss_kb'] / 1024:.1f} MiB, until exit {medians[name]['total_ms']:.0f} ms")
    names = list(medians)
    if len(names) == 2:
        first, second = (medians[name] for name in names)
        print(f"{names[0]} / {names[1]}: ready {first['ready_ms'] / second['ready_ms']:.2f}, UI peak "
              f"{first['ui_hwm_kb'] / second['ui_hwm_kb']:.2f}, WebKit processes "
              f"{first['webkit_rss_kb'] / second['webkit_rss_kb']:.2f}")
    return 0


def roundtrip(files):
    reports = []
    for path in files:
        with open(path) as file:
            for line in file:
                if "BENCH-RESULT " in line:
                    reports.append(json.loads(line.split("BENCH-RESULT ", 1)[1]))
                    break
    if not reports:
        print("no BENCH-RESULT line found", file=sys.stderr)
        return 1

    def median(*keys):
        values = []
        for report in reports:
            value = report
            for key in keys:
                value = value[key]
            values.append(value)
        return statistics.median(values)

    print(f"runs: {len(reports)}; clock step {median('clockStepMs') * 1000:.0f} us; "
          f"wrong answers {sum(r['wrongAnswers'] for r in reports)}")
    print("| shape | baseline median / p95 (ms) | bridge median / p95 (ms) | bridge / baseline (medians) |")
    print("|---|---|---|---|")
    for shape in ("idle", "callback"):
        base = [median(shape, "baseline", k) for k in ("median", "p95")]
        bridge = [median(shape, "bridge", k) for k in ("median", "p95")]
        print(f"| {shape} | {base[0]:.3f} / {base[1]:.3f} | {bridge[0]:.3f} / {bridge[1]:.3f} | "
              f"{median('ratios', shape):.2f} |")
    base = median("queued", "baseline", "median")
    bridge = median("queued", "bridge", "median")
    print(f"| {reports[0]['queuedCommands']} queued (whole run) | {base:.1f} | {bridge:.1f} | {median('ratios', 'queued'):.2f} |")
    print(f"call from a callback / idle baseline: {median('ratios', 'callbackToIdleBaseline'):.2f}")
    if all("cpuPerCallMs" in r["idle"]["baseline"] for r in reports):
        print("CPU per call, all processes (us), baseline / bridge: " + "; ".join(
            f"{shape} {median(shape, 'baseline', 'cpuPerCallMs') * 1000:.0f} / "
            f"{median(shape, 'bridge', 'cpuPerCallMs') * 1000:.0f}" for shape in ("idle", "callback", "queued")))
    if all("anatomyRatios" in r for r in reports):
        paths = list(reports[0]["anatomyRatios"]["idle"])
        print("anatomy, medians to the baseline's: | shape | " + " | ".join(paths) + " |")
        for shape in ("idle", "callback", "queued"):
            print(f"| {shape} | " + " | ".join(f"{median('anatomyRatios', shape, p):.2f}" for p in paths) + " |")
    print("per run (idle, callback, queued ratios): " + "; ".join(
        f"{r['ratios']['idle']:.2f}, {r['ratios']['callback']:.2f}, {r['ratios']['queued']:.2f}" for r in reports))
    return 0


def files(arguments):
    split = arguments.index("--") if "--" in arguments else len(arguments)
    pages, natives = [], []
    for path in arguments[:split]:
        with open(path) as file:
            for line in file:
                if "BENCH-RESULT " in line:
                    pages.append(json.loads(line.split("BENCH-RESULT ", 1)[1]))
                    break
    for path in arguments[split + 1:]:
        with open(path) as file:
            report = json.load(file)
        natives.append({b["run_name"].split("/")[0]: b["real_time"] for b in report["benchmarks"]
                        if b.get("aggregate_name") == "median"})
    if not pages or not natives:
        print("no BENCH-RESULT line or no file_bench report found", file=sys.stderr)
        return 1
    read = statistics.median(statistics.median(p["readAsDataURLMs"]) for p in pages)
    write = statistics.median(statistics.median(p["writeMs"]) for p in pages)
    native = {key: statistics.median(n[key] for n in natives) for key in natives[0]}
    floor, write_floor = native["BM_Base64Floor"], native["BM_WriteFloor"]
    print(f"runs: {len(pages)} end to end ({len(pages[0]['readAsDataURLMs'])} timed calls each), "
          f"{len(natives)} file_bench; file {pages[0]['fileBytes']} bytes, data URL "
          f"{pages[0]['dataURLLength']} characters, write {pages[0]['writeBytes']} bytes")
    print("| what | median (ms) | floor (ms) | ratio to the floor |")
    print("|---|---|---|---|")
    print(f"| readAsDataURL, end to end | {read:.0f} | {floor:.1f} (Base64 in-process) | **{read / floor:.1f}** |")
    print(f"| readAsDataURL, plugin's native share | {native['BM_ReadAsDataURLNative']:.0f} | {floor:.1f} | "
          f"{native['BM_ReadAsDataURLNative'] / floor:.1f} |")
    print(f"| write 1 MiB, end to end | {write:.1f} | {write_floor:.1f} (write + fsync) | "
          f"**{write / write_floor:.1f}** |")
    print(f"| write 1 MiB, plugin's native share | {native['BM_WriteNative']:.1f} | {write_floor:.1f} | "
          f"{native['BM_WriteNative'] / write_floor:.1f} |")
    print("per run (readAsDataURL, write medians, ms): " + "; ".join(
        f"{statistics.median(p['readAsDataURLMs']):.0f}, {statistics.median(p['writeMs']):.1f}" for p in pages))
    return 0


def load(path):
    with open(path) as file:
        samples = [float(line.split()[0]) for line in file if line.strip()]
    if samples:
        print(f"load average (1 min) during the run: min {min(samples):.2f}, median "
              f"{statistics.median(samples):.2f}, max {max(samples):.2f} ({len(samples)} samples)")
    return 0


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "startup":
        return startup(arguments)
    if command == "startup-summary":
        return startup_summary(arguments)
    if command == "roundtrip":
        return roundtrip(arguments)
    if command == "files":
        return files(arguments)
    if command == "load" and arguments:
        return load(arguments[0])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
