#!/usr/bin/env python3
"""Times lists of the store's root through curl while two clients list a big
folder over and over and a third deletes a big tree, until the delete has
answered. Prints key=value figures.

Usage: busy_list.py URL BIG_FOLDER TREE
"""
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request


def post(url, fields):
    data = urllib.parse.urlencode(fields).encode()
    with urllib.request.urlopen(url, data=data, timeout=600) as answer:
        return answer.status, len(answer.read())


def main():
    url, big, tree = sys.argv[1], sys.argv[2], sys.argv[3]
    done = threading.Event()
    listings = [0, 0]
    delete_result = {}

    def lister(i):
        while not done.is_set():
            status, _ = post(url, {'action': 'list', 'path': big})
            if status != 200:
                raise SystemExit(f'list of {big} answered {status}')
            listings[i] += 1

    def deleter():
        start = time.monotonic()
        delete_result['status'], _ = post(url, {'action': 'delete', 'path': tree})
        delete_result['seconds'] = time.monotonic() - start
        done.set()

    threads = [threading.Thread(target=lister, args=(i,)) for i in range(2)]
    threads.append(threading.Thread(target=deleter))
    for t in threads:
        t.start()
    time.sleep(0.5)  # all three under way
    times = []
    while not done.is_set():
        seconds = subprocess.run(
            ['curl', '-sS', '-f', '-o', '/dev/null', '-w', '%{time_total}', '-d', 'action=list&path=', url],
            capture_output=True, text=True, check=True).stdout
        times.append(float(seconds) * 1000)
        time.sleep(0.05)
    for t in threads:
        t.join()
    if not times:
        raise SystemExit('the delete ended before a root list could be timed')
    print(f"median_ms={statistics.median(times):.1f} worst_ms={max(times):.1f} lists={len(times)}"
          f" big_lists={listings[0] + listings[1]} delete_status={delete_result['status']}"
          f" delete_s={delete_result['seconds']:.1f}")


if __name__ == '__main__':
    main()
