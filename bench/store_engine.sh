# Sourced by bench/run.sh: the store server itself, against nginx, under idle
# connections, beside big disk work, small commands beside many big listings,
# big answers held by slow readers and with many uploads in flight. Uses run.sh's helpers (say, fail, goal, median, field,
# make_file, port_in_use) and its variables (work, store, transfer_url, runs,
# py, server_pids).

# nginx serves the same file statically (sendfile) and stores PUTs with its
# dav module: the reference for each direction, both driven by curl.
start_nginx() {
  local prefix=$work/nginx port=18280 user_line=""
  while port_in_use "$port"; do port=$((port + 1)); done
  mkdir -p "$prefix/logs" "$prefix/tmp" "$prefix/html/up"
  if (($(id -u) == 0)); then user_line="user root;"; fi
  cat >"$prefix/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$port;
    root $prefix/html;
    client_body_temp_path $prefix/tmp;
    client_max_body_size 0;
    location /up/ { dav_methods PUT; create_full_put_path on; }
  }
}
CONF
  nginx -c "$prefix/nginx.conf" -p "$prefix" -g 'daemon off;' 2>"$prefix/logs/stderr.log" &
  server_pids+=($!)
  wait_for_port "$port" nginx "$prefix/logs"
  nginx_url="http://127.0.0.1:$port"
  nginx_root=$prefix/html
}

# curl's seconds for BYTES, as MB/s.
mb_per_s() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / 1e6 / s }'; }

# One direction: DIRECTION NGINX-WAY STORE-ARRAY NGINX-ARRAY (names of the run arrays).
nginx_row() {
  local -n mine=$3 theirs=$4
  local a b ratio
  a=$(median "${mine[@]}")
  b=$(median "${theirs[@]}")
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a / b }')
  printf '%-40s %11s %12s %7s\n' "$1 (nginx: $2)" "$a" "$b" "$ratio"
  say "    runs: store ${mine[*]} MB/s; nginx ${theirs[*]} MB/s"
  goal "store $1 $nginx_mib MiB, store/nginx" "$ratio" "" ge 0.9
}

nginx_bench() {
  local name=nginx-$nginx_mib.bin bytes run secs
  local store_down=() nginx_down=() store_up=() nginx_up=()
  command -v nginx >/dev/null || fail "nginx is needed (nginx-light)"
  start_nginx
  make_file "$store/$name" "$nginx_mib"
  ln "$store/$name" "$nginx_root/$name" 2>/dev/null || cp "$store/$name" "$nginx_root/$name"
  bytes=$(stat -c %s "$store/$name")
  for run in $(seq 1 "$runs"); do
    secs=$(curl -sS -f -d "action=download&path=$name" "$transfer_url" -o "$work/down/$name" -w '%{time_total}')
    [[ $(stat -c %s "$work/down/$name") == "$bytes" ]] || fail "store download: wrong size"
    if ((run == 1)); then cmp -s "$store/$name" "$work/down/$name" || fail "store download: the copy differs"; fi
    rm -f "$work/down/$name"
    store_down+=("$(mb_per_s "$bytes" "$secs")")

    secs=$(curl -sS -f "$nginx_url/$name" -o "$work/down/$name" -w '%{time_total}')
    [[ $(stat -c %s "$work/down/$name") == "$bytes" ]] || fail "nginx download: wrong size"
    rm -f "$work/down/$name"
    nginx_down+=("$(mb_per_s "$bytes" "$secs")")

    secs=$(curl -sS -f -F action=upload -F path=up -F "file=@$store/$name" "$transfer_url" -o /dev/null \
      -w '%{time_total}')
    [[ $(stat -c %s "$store/up/$name") == "$bytes" ]] || fail "store upload: wrong size"
    if ((run == 1)); then cmp -s "$store/$name" "$store/up/$name" || fail "store upload: the copy differs"; fi
    rm -f "$store/up/$name"
    store_up+=("$(mb_per_s "$bytes" "$secs")")

    secs=$(curl -sS -f -T "$store/$name" "$nginx_url/up/$name" -o /dev/null -w '%{time_total}')
    [[ $(stat -c %s "$nginx_root/up/$name") == "$bytes" ]] || fail "nginx upload: wrong size"
    rm -f "$nginx_root/up/$name"
    nginx_up+=("$(mb_per_s "$bytes" "$secs")")
  done
  say ""
  say "Store against nginx ($nginx_mib MiB, curl)   store MB/s   nginx MB/s   ratio"
  nginx_row download "static, sendfile" store_down nginx_down
  nginx_row upload "dav PUT" store_up nginx_up
  rm -f "$store/$name" "$nginx_root/$name"
}

# Connections that send nothing hold a socket each, never a thread: a list
# is answered as fast as ever meanwhile.
idle_bench() {
  local out
  out=$("$py" bench/idle_list.py "$transfer_url" "$idle_count" "$runs") || fail "idle: $out"
  say ""
  say "List of the root with $idle_count idle connections open: $out"
  goal "list with $idle_count idle connections open" "$(field "$out" median_ms)" ms le 50
}

# Disk work off the I/O threads: a list of the root while two clients list a
# big folder over and over and a third deletes a big tree.
busy_bench() {
  local root=$work/busy-root out
  make_big_folder "$root/big" "$busy_rows"
  "$py" - "$root/tree" "$busy_delete" <<'PY'
import os, sys
tree, entries = sys.argv[1], int(sys.argv[2])
per_folder = 1000
for f in range(max(1, entries // per_folder)):
    folder = f'{tree}/folder-{f:05d}'
    os.makedirs(folder)
    for i in range(per_folder - 1):
        open(f'{folder}/file-{i:04d}', 'wb').close()
PY
  start_store "$root" "$work/busy-server.log"
  out=$("$py" bench/busy_list.py "$url" big tree) || fail "busy: $out"
  say ""
  say "List of the root while 2 clients list $busy_rows entries and one deletes a $busy_delete-entry tree: $out"
  say "    the store's start-up sweep of this root, before it serves: $store_start_ms ms"
  goal "root list during big lists and a delete, worst" "$(field "$out" worst_ms)" ms le 50
  goal "the big delete answered" "$(field "$out" delete_status)" "" eq 200
}

# The quick lane: small commands while many clients list a big folder over
# and over; each figure with the machine's load, which they depend on.
lanes_bench() {
  local root=$work/lanes-root out load
  make_big_folder "$root/big" "$busy_rows"
  mkdir -p "$root/small"
  printf 'probe' >"$root/small/probe.txt"
  start_store "$root" "$work/lanes-server.log"
  out=$("$py" bench/busy_list.py "$url" big --listers "$lane_listers" --seconds "$lane_seconds" --small small) ||
    fail "lanes: $out"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  say ""
  say "Small commands while $lane_listers clients list $busy_rows entries for ${lane_seconds} s (load $load): $out"
  goal "small command p99 while $lane_listers clients list $busy_rows entries" "$(field "$out" p99_ms)" ms le 50
  goal "small commands answered 200 beside big listings" "$(field "$out" failed)" "" eq 0
}

# The answer budget: slow readers of big listings hold what the socket can't
# take; the store's memory stays bounded and a small list is answered.
slow_bench() {
  local root=$work/slow-root out
  make_big_folder "$root/big" "$busy_rows"
  start_store "$root" "$work/slow-server.log"
  out=$("$py" bench/slow_readers.py "$url" "${server_pids[-1]}" big "$slow_readers") || fail "slow: $out"
  say ""
  say "$slow_readers slow readers of a $busy_rows-entry listing (load $(cut -d' ' -f1-3 /proc/loadavg)): $out"
  # The answer budget (256 MiB) and the connections' own memory bound it.
  goal "store RSS growth, $slow_readers slow readers of big listings" "$(field "$out" growth_mib)" MiB le 320
  goal "small list beside $slow_readers slow readers, worst" "$(field "$out" small_list_worst_ms)" ms le 50
}

# Memory of uploads in flight: each sends its head and a first piece, then
# pauses; the README's bound is about 100 MiB above the store's own for 512.
uploads_bench() {
  local root=$work/uploads-root out
  mkdir -p "$root"
  start_store "$root" "$work/uploads-server.log"
  out=$("$py" bench/uploads_in_flight.py "$url" "${server_pids[-1]}" "$root" "$upload_count" $((256 * 1024))) ||
    fail "uploads: $out"
  say ""
  say "$upload_count uploads in flight, each paused after 256 KiB: $out"
  say "    store: $(grep -m1 'connections at once' "$work/uploads-server.log" | sed 's/^store-server: //')"
  goal "uploads in flight of $upload_count" "$(field "$out" in_flight)" "" eq "$upload_count"
  goal "store RSS growth, $upload_count uploads in flight" "$(field "$out" growth_mib)" MiB le 100
  goal "list with $upload_count uploads in flight" "$(field "$out" list_ms)" ms le 50
}
