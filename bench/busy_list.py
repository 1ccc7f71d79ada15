#!/usr/bin/env python3
"""Times small commands through curl while LISTERS clients list a big folder
over and over (and, with TREE, a third deletes a big tree), until the delete
has answered or SECONDS have passed. Prints key=value figures.

Usage: busy_list.py URL BIG_FOLDER [TREE] [--listers N] [--seconds S] [--small FOLDER]

Without --small the probe is a list of the root (part busy). With --small
FOLDER (holding probe.txt) each round is a list of FOLDER, a create_folder,
a rename, a download of probe.txt, an upload, a file's delete and a folder's
delete there (part lanes).
"""
import argparse
import collections
import statistics
import subprocess
import threading
import time
import urllib.error
import urllib.parse
import urllib.request


def post(url, fields):
    data = urllib.parse.urlencode(fields).encode()
    try:
        with urllib.request.urlopen(url, data=data, timeout=600) as answer:
            return answer.status, len(answer.read())
    except urllib.error.HTTPError as refused:
        return refused.code, len(refused.read())


def curl_ms(url, *args):
    out = subprocess.run(['curl', '-sS', '-o', '/dev/null', '-w', '%{http_code} %{time_total}', *args, url],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[0]), float(out[1]) * 1000


def probe_round(url, small, n):
    folder, renamed = f'probe-{n}', f'probe-{n}-r'
    steps = [
        ('list', ['-d', f'action=list&path={small}']),
        ('create_folder', ['-d', f'action=create_folder&path={small}&folder_name={folder}']),
        ('rename', ['-d', f'action=rename&path={small}/{folder}&new_name={renamed}']),
        ('download', ['-d', f'action=download&path={small}/probe.txt']),
        ('upload', ['-F', 'action=upload', '-F', f'path={small}', '-F', f'file=@-;filename=up-{n}.txt']),
        ('delete_file', ['-d', f'action=delete&path={small}/up-{n}.txt']),
        ('delete_folder', ['-d', f'action=delete&path={small}/{renamed}']),
    ]
    for name, args in steps:
        if name == 'upload':
            out = subprocess.run(['curl', '-sS', '-o', '/dev/null', '-w', '%{http_code} %{time_total}', *args, url],
                                 input='probe', capture_output=True, text=True, check=True).stdout.split()
            yield name, int(out[0]), float(out[1]) * 1000
        else:
            yield (name, *curl_ms(url, *args))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('url')
    parser.add_argument('big')
    parser.add_argument('tree', nargs='?')
    parser.add_argument('--listers', type=int, default=2)
    parser.add_argument('--seconds', type=float, default=20)
    parser.add_argument('--small')
    a = parser.parse_args()
    done = threading.Event()
    lists = collections.Counter()
    delete_result = {}

    def lister():
        while not done.is_set():
            status, _ = post(a.url, {'action': 'list', 'path': a.big})
            if status not in (200, 503):
                raise SystemExit(f'list of {a.big} answered {status}')
            lists[status] += 1

    def deleter():
        start = time.monotonic()
        delete_result['status'], _ = post(a.url, {'action': 'delete', 'path': a.tree})
        delete_result['seconds'] = time.monotonic() - start
        done.set()

    threads = [threading.Thread(target=lister) for _ in range(a.listers)]
    if a.tree:
        threads.append(threading.Thread(target=deleter))
    for t in threads:
        t.start()
    time.sleep(0.5)  # all under way
    end = time.monotonic() + a.seconds
    times, worst_by, failed, rounds = [], collections.defaultdict(float), [], 0
    while not done.is_set():
        if a.small:
            for name, status, ms in probe_round(a.url, a.small, rounds):
                times.append(ms)
                worst_by[name] = max(worst_by[name], ms)
                if status != 200:
                    failed.append(f'{name}:{status}')
            rounds += 1
            if not a.tree and time.monotonic() >= end:
                done.set()
        else:
            status, ms = curl_ms(a.url, '-d', 'action=list&path=')
            if status != 200:
                failed.append(f'list:{status}')
            times.append(ms)
            time.sleep(0.05)
    for t in threads:
        t.join()
    if not times:
        raise SystemExit('the delete ended before a small command could be timed')
    times.sort()
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    line = (f"median_ms={statistics.median(times):.1f} p99_ms={p99:.1f} worst_ms={times[-1]:.1f}"
            f" lists={len(times)} big_lists={lists[200]} big_lists_503={lists[503]} failed={len(failed)}")
    if a.tree:
        line += f" delete_status={delete_result['status']} delete_s={delete_result['seconds']:.1f}"
    if a.small:
        line += ' worst_by_command=' + ','.join(f'{k}:{v:.1f}' for k, v in worst_by.items())
    if failed:
        line += ' failures=' + ','.join(failed[:10])
    print(line)


if __name__ == '__main__':
    main()
