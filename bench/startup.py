"""Start-up of the program against a bare Material window, run alternately.

Usage: startup.py BENCH_BIN STORE_URL ROWS RUNS

Each run starts the process and reads the CLOCK_MONOTONIC time at which its
first frame with rows was drawn (printed by the program, see
startup_probe.h); the start-up time is that minus the time just before the
process was started. Prints key=value figures: medians, ratios and the runs.

BENCH_STARTUP_LAUNCHER (e.g. "wine") runs the programs through a launcher,
BENCH_STARTUP_SUFFIX (e.g. ".exe") names them; a program that reports
clock=realtime is timed against the wall clock.

BENCH_STARTUP_STORE_LOG names the store's log: then the time from the start to
the program's first request in it (its time stamp, in ms) is printed too
(first_request_ms, first_request_runs_ms).
"""
import datetime
import os
import statistics
import subprocess
import sys
import time


def first_request(log, offset, wall_start):
    """The ms from wall_start to the first request logged past offset."""
    with open(log, "rb") as lines:
        lines.seek(offset)
        for line in lines:
            stamp = line.split(b" ", 1)[0].decode(errors="replace")
            try:
                when = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ")
            except ValueError:
                continue
            when = when.replace(tzinfo=datetime.timezone.utc).timestamp()
            return when * 1e3 - wall_start / 1e6
    return None


def run(command, log=None):
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", os.environ.get("BENCH_STARTUP_PLATFORM", "offscreen"))
    if env["QT_QPA_PLATFORM"] == "offscreen":
        env.setdefault("QT_QUICK_BACKEND", "software")
    command = os.environ.get("BENCH_STARTUP_LAUNCHER", "").split() + command
    offset = os.path.getsize(log) if log else 0
    start = time.monotonic_ns()
    wall_start = time.time_ns()
    done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr[-2000:]}")
    fields = dict(part.split("=", 1) for part in done.stdout.split() if "=" in part)
    first_ms = first_request(log, offset, wall_start) if log else None
    if fields.get("clock") == "realtime":
        start = wall_start
    return (int(fields["drawn_ns"]) - start) / 1e6, int(fields["rss_kib"]) / 1024, first_ms


def main():
    bench_bin, url, rows, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    suffix = os.environ.get("BENCH_STARTUP_SUFFIX", "")
    log = os.environ.get("BENCH_STARTUP_STORE_LOG")
    commands = {
        "app": [os.path.join(bench_bin, "bench-startup" + suffix), url],
        "bare": [os.path.join(bench_bin, "bench-startup-bare" + suffix), rows],
    }
    times = {kind: [] for kind in commands}
    rss = {kind: [] for kind in commands}
    first = []
    run(commands["app"])  # warms the disk cache for both
    run(commands["bare"])
    for _ in range(runs):
        for kind, command in commands.items():
            ms, mib, first_ms = run(command, log if kind == "app" else None)
            times[kind].append(ms)
            rss[kind].append(mib)
            if kind == "app" and log:
                if first_ms is None:
                    sys.exit(f"the program drew its rows without a request in {log}")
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
