#!/usr/bin/env python3
"""Opens COUNT connections to the store that send nothing, then times lists of
the root through curl while they stay open. Prints key=value figures.

Usage: idle_list.py URL COUNT RUNS
"""
import socket
import statistics
import subprocess
import sys
import time
import urllib.parse


def main():
    url, count, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    parts = urllib.parse.urlsplit(url)
    held = [socket.create_connection((parts.hostname, parts.port)) for _ in range(count)]
    time.sleep(0.5)  # every one accepted by now
    times = []
    for _ in range(max(runs, 5)):
        seconds = subprocess.run(
            ['curl', '-sS', '-f', '-o', '/dev/null', '-w', '%{time_total}', '-d', 'action=list&path=', url],
            capture_output=True, text=True, check=True).stdout
        times.append(float(seconds) * 1000)
    still_open = 0
    for s in held:
        s.setblocking(False)
        try:
            still_open += 1 if s.recv(1) else 0
        except BlockingIOError:
            still_open += 1
        s.close()
    print(f"median_ms={statistics.median(times):.1f} worst_ms={max(times):.1f} still_open={still_open}")


if __name__ == '__main__':
    main()
