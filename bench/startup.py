"""Start-up of the program against a bare Material window, run alternately.

Usage: startup.py BENCH_BIN STORE_URL ROWS RUNS

Each run starts the process and reads the CLOCK_MONOTONIC time at which its
first frame with rows was drawn (printed by the program, see
startup_probe.h); the start-up time is that minus the time just before the
process was started. Prints key=value figures: medians, ratios and the runs.

BENCH_STARTUP_LAUNCHER (e.g. "wine") runs the programs through a launcher,
BENCH_STARTUP_SUFFIX (e.g. ".exe") names them; a program that reports
clock=realtime is timed against the wall clock.

BENCH_STARTUP_FIRST_REQUEST=1 puts a relay of its own between the program and
the store and also prints the time from the start to the first request's
first bytes (first_request_ms, first_request_runs_ms).
"""
import os
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse


class Relay:
    """Passes the program's connections on to the store; notes when the
    first bytes of the first one come in."""

    def __init__(self, url):
        parts = urllib.parse.urlsplit(url)
        self.store = (parts.hostname, parts.port)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = urllib.parse.urlunsplit(parts._replace(netloc=f"127.0.0.1:{self.listener.getsockname()[1]}"))
        self.first_ns = None
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            store = socket.create_connection(self.store)
            threading.Thread(target=self.pipe, args=(client, store, True), daemon=True).start()
            threading.Thread(target=self.pipe, args=(store, client, False), daemon=True).start()

    def pipe(self, source, target, from_program):
        try:
            while data := source.recv(65536):
                if from_program and self.first_ns is None:
                    self.first_ns = time.monotonic_ns()
                target.sendall(data)
        except OSError:
            pass
        finally:
            for end in (source, target):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def run(command, relay=None):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", os.environ.get("BENCH_STARTUP_PLATFORM", "offscreen"))
    if env["QT_QPA_PLATFORM"] == "offscreen":
        env.setdefault("QT_QUICK_BACKEND", "software")
    command = os.environ.get("BENCH_STARTUP_LAUNCHER", "").split() + command
    if relay:
        relay.first_ns = None
    start = time.monotonic_ns()
    wall_start = time.time_ns()
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr[-2000:]}")
    fields = dict(part.split("=", 1) for part in done.stdout.split() if "=" in part)
    first_ms = (relay.first_ns - start) / 1e6 if relay and relay.first_ns else None
    if fields.get("clock") == "realtime":
        start = wall_start
    return (int(fields["drawn_ns"]) - start) / 1e6, int(fields["rss_kib"]) / 1024, first_ms


def main():
    bench_bin, url, rows, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    suffix = os.environ.get("BENCH_STARTUP_SUFFIX", "")
    relay = Relay(url) if os.environ.get("BENCH_STARTUP_FIRST_REQUEST") == "1" else None
    commands = {
        "app": [os.path.join(bench_bin, "bench-startup" + suffix), relay.url if relay else url],
        "bare": [os.path.join(bench_bin, "bench-startup-bare" + suffix), rows],
    }
    times = {kind: [] for kind in commands}
    rss = {kind: [] for kind in commands}
    first = []
    run(commands["app"], relay)  # warms the disk cache for both
    run(commands["bare"])
    for _ in range(runs):
        for kind, command in commands.items():
            ms, mib, first_ms = run(command, relay if kind == "app" else None)
            times[kind].append(ms)
            rss[kind].append(mib)
            if kind == "app" and relay:
                if first_ms is None:
                    sys.exit("the program drew its rows without a request through the relay")
                first.append(first_ms)
    out = {}
    if first:
        out["first_request_ms"] = f"{statistics.median(first):.0f}"
        out["first_request_runs_ms"] = ",".join(f"{t:.0f}" for t in first)
    for kind in commands:
        out[f"{kind}_ms"] = f"{statistics.median(times[kind]):.0f}"
        out[f"{kind}_rss_mib"] = f"{statistics.median(rss[kind]):.1f}"
        out[f"{kind}_runs_ms"] = ",".join(f"{t:.0f}" for t in times[kind])
    out["time_ratio"] = f"{statistics.median(times['app']) / statistics.median(times['bare']):.2f}"
    out["rss_ratio"] = f"{statistics.median(rss['app']) / statistics.median(rss['bare']):.2f}"
    print(" ".join(f"{k}={v}" for k, v in out.items()))


if __name__ == "__main__":
    main()
