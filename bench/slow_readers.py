#!/usr/bin/env python3
"""Opens COUNT connections that each ask for the listing of BIG and then read
nothing (a receive buffer of 4 KiB): the store holds what it can't send.
Prints the store's resident memory before and with them, a small list's
time meanwhile, and how the slow ones were answered, as key=value figures.

Usage: slow_readers.py URL PID BIG COUNT
"""
import socket
import subprocess
import sys
import time
import urllib.parse


def rss_kib(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    raise SystemExit('no VmRSS')


def main():
    url, pid, big, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    parts = urllib.parse.urlsplit(url)
    body = f'action=list&path={urllib.parse.quote(big)}'.encode()
    request = (b'POST ' + parts.path.encode() + b' HTTP/1.1\r\nHost: ' + parts.netloc.encode()
               + b'\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: '
               + str(len(body)).encode() + b'\r\n\r\n' + body)
    before = rss_kib(pid)
    held = []
    for _ in range(count):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect((parts.hostname, parts.port))
        s.sendall(request)
        held.append(s)
    # Every one answered or held: the heavy lane works through them.
    peak, list_ms = before, []
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        peak = max(peak, rss_kib(pid))
        out = subprocess.run(['curl', '-sS', '-o', '/dev/null', '-w', '%{http_code} %{time_total}',
                              '-m', '5', '-d', 'action=list&path=', url], capture_output=True, text=True).stdout.split()
        list_ms.append(float(out[1]) * 1000 if out and out[0] == '200' else float('inf'))
        time.sleep(0.2)
    statuses = {}
    for s in held:
        s.settimeout(30)
        head = s.recv(16)
        code = head[9:12].decode() if head.startswith(b'HTTP/1.1 ') else 'none'
        statuses[code] = statuses.get(code, 0) + 1
        s.close()
    print(f"rss_before_mib={before / 1024:.1f} peak_rss_mib={peak / 1024:.1f}"
          f" growth_mib={(peak - before) / 1024:.1f} small_list_worst_ms={max(list_ms):.1f}"
          f" small_lists={len(list_ms)} answered_200={statuses.get('200', 0)} answered_503={statuses.get('503', 0)}"
          f" unanswered={count - statuses.get('200', 0) - statuses.get('503', 0)}")


if __name__ == '__main__':
    main()
