#!/usr/bin/env python3
"""Checks a store tree after the soak: every client's folder holds exactly
the folders and files its client expects (sizes and SHA-256 equal), the
shared folder is unchanged, and no upload temporary file is left anywhere.
Prints one line per problem and a summary; exits 1 on any problem."""
import hashlib
import os
import sys


def sha256(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            digest.update(block)
    return digest.hexdigest()


def main(root, work_dir, clients):
    problems = []
    checked = 0
    for client in range(clients):
        folder = f'soak/c{client}'
        expected = {}
        with open(os.path.join(work_dir, f'expected-c{client}.txt'), encoding='utf-8') as f:
            for line in f.read().splitlines():
                kind, path, *rest = line.split(' ')
                expected[os.path.relpath(path, folder)] = (kind, rest)
        present = set(os.listdir(os.path.join(root, folder)))
        for name in sorted(present - set(expected)):
            problems.append(f'unexpected entry {folder}/{name}')
        for name, (kind, rest) in sorted(expected.items()):
            path = os.path.join(root, folder, name)
            checked += 1
            if name not in present:
                problems.append(f'missing {folder}/{name}')
            elif kind == 'D' and not os.path.isdir(path):
                problems.append(f'{folder}/{name} is not a folder')
            elif kind == 'F' and (os.path.getsize(path) != int(rest[0]) or sha256(path) != rest[1]):
                problems.append(f'{folder}/{name} differs in size or content')
    with open(os.path.join(work_dir, 'shared.txt'), encoding='utf-8') as f:
        for line in f.read().splitlines():
            name, size, digest = line.split(' ')
            checked += 1
            if sha256(os.path.join(root, 'soak/shared', name)) != digest:
                problems.append(f'shared file {name} changed')
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            if name.startswith('.upload-') and name.endswith('.part'):
                problems.append(f'temporary file left: {os.path.join(dirpath, name)}')
    for problem in problems[:20]:
        print(problem)
    print(f'checked={checked} problems={len(problems)}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
