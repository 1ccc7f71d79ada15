#!/usr/bin/env bash
# Installs what is missing, builds, starts the companion store on a sample
# folder and opens the client on it. The store stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
state_dir=.run
store_root=$state_dir/store
mkdir -p "$state_dir"
if [[ ! -d $store_root ]]; then
  ./scripts/make-sample-store.sh "$store_root"
fi

# A free loopback port; the client is built for exactly that address.
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=18080
while port_in_use "$port"; do
  port=$((port + 1))
done
endpoint="http://127.0.0.1:$port/kestrova/api.php"

build_dir=build-run
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DFILE_MANAGER_BUILD_TESTS=OFF \
  -DSTORE_ENDPOINT="$endpoint" >/dev/null
cmake --build "$build_dir" -j"$jobs" --target store-server file-manager

"$build_dir/server/store-server" --root "$store_root" --host 127.0.0.1 --port "$port" \
  2>>"$state_dir/store.log" &
store_pid=$!
trap 'kill "$store_pid" 2>/dev/null || true; wait "$store_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 50); do
  port_in_use "$port" && break
  if ! kill -0 "$store_pid" 2>/dev/null; then
    echo "run.sh: the store did not start; see $state_dir/store.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "run.sh: store on $endpoint serving $store_root (log: $state_dir/store.log)"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display (DISPLAY / WAYLAND_DISPLAY unset); start it from a desktop session," >&2
  echo "        or under Xvfb: Xvfb :99 & DISPLAY=:99 ./run.sh" >&2
  exit 1
fi
"$build_dir/src/file-manager"
