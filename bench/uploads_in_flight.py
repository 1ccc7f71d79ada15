#!/usr/bin/env python3
"""Opens COUNT uploads to the store that each send their head and the first
PART bytes of a bigger file, then pause: the store holds them all in flight.
Prints the store's resident memory before and with them, and a list's time
meanwhile, as key=value figures.

Usage: uploads_in_flight.py URL PID ROOT COUNT PART
"""
import os
import socket
import stat
import subprocess
import sys
import time
import urllib.parse

BOUNDARY = b'bench-boundary-7d0c'


def rss_kib(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    raise SystemExit('no VmRSS')


def temp_files(pid, root):
    # The uploads' temporary files, open in the store: one each in flight.
    count = 0
    for fd in os.listdir(f'/proc/{pid}/fd'):
        try:
            path = f'/proc/{pid}/fd/{fd}'
            if os.readlink(path).startswith(root + '/') and stat.S_ISREG(os.stat(path).st_mode):
                count += 1
        except OSError:
            pass
    return count


def main():
    url, pid, root = sys.argv[1], int(sys.argv[2]), os.path.realpath(sys.argv[3])
    count, part = int(sys.argv[4]), int(sys.argv[5])
    parts = urllib.parse.urlsplit(url)
    before = rss_kib(pid)
    body_head = (b'--' + BOUNDARY + b'\r\ncontent-disposition: form-data; name="action"\r\n\r\nupload\r\n'
                 + b'--' + BOUNDARY + b'\r\ncontent-disposition: form-data; name="path"\r\n'
                 + b'content-type: text/plain; charset=utf-8\r\n\r\n\r\n'
                 + b'--' + BOUNDARY + b'\r\ncontent-disposition: form-data; name="file"; filename="%s"\r\n'
                 + b'content-type: application/octet-stream\r\n\r\n')
    held = []
    for i in range(count):
        head_of_body = body_head.replace(b'%s', f'in-flight-{i}.bin'.encode())
        length = len(head_of_body) + 64 * part + len(b'\r\n--' + BOUNDARY + b'--\r\n')
        s = socket.create_connection((parts.hostname, parts.port))
        s.sendall(b'POST ' + parts.path.encode() + b' HTTP/1.1\r\nHost: ' + parts.netloc.encode()
                  + b'\r\nContent-Type: multipart/form-data; boundary=' + BOUNDARY
                  + b'\r\nContent-Length: ' + str(length).encode() + b'\r\n\r\n' + head_of_body + b'u' * part)
        held.append(s)
    deadline = time.monotonic() + 30
    while temp_files(pid, root) < count and time.monotonic() < deadline:
        time.sleep(0.2)
    time.sleep(1)  # the last pieces read
    in_flight = temp_files(pid, root)
    during = rss_kib(pid)
    seconds = subprocess.run(
        ['curl', '-sS', '-f', '-o', '/dev/null', '-w', '%{time_total}', '-d', 'action=list&path=', url],
        capture_output=True, text=True, check=True).stdout
    for s in held:
        s.close()
    growth = (during - before) / 1024
    print(f"in_flight={in_flight} rss_before_mib={before / 1024:.1f} rss_mib={during / 1024:.1f}"
          f" growth_mib={growth:.1f} per_upload_kib={(during - before) / max(in_flight, 1):.0f}"
          f" list_ms={float(seconds) * 1000:.1f}")


if __name__ == '__main__':
    main()
