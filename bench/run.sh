#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and prints every figure
# beside its goal, each a ratio or a measurement taken in this same run:
#   transfer   ApiService download/upload against curl on the same store-server
#   memory     peak RSS growth of the client process during each transfer
#   UI gaps    longest stall of a 5 ms timer on the client's event loop
#   listing    100,000 entries into the real view against curl + a JSON parse;
#              then 1,000,000 entries served canned: peak RSS growth over the
#              answer's bytes, and time against curl + a JSON parse
#   soak       8 concurrent clients x 1,000 mixed commands, then a tree check
#   nginx      the store against nginx (static download, dav PUT), both via curl
#   idle       a list while 500 idle connections are open
#   busy       a list of the root while 2 clients list 100,000 entries and one
#              deletes a 600,000-entry tree
#   lanes      small commands (list, create_folder, rename, download, upload,
#              delete) while 24 clients list 100,000 entries over and over: p99
#   slow       the store's memory while 480 slow readers hold big listings,
#              and a small list meanwhile
#   uploads    the store's memory with 500 uploads in flight (each paused)
#   startup    process start to the root's rows drawn, and resident memory once
#              idle, against a bare Material window with one list (bench/startup.py)
#   panel      transfers through the real window with the transfers panel on
#              show: speed against curl, UI gaps, cancel latency, and many
#              files at once against curl sending them one after another
#   selection  Ctrl+A and Escape on a folder of 100,000 rows in the real window:
#              key press to the selection and the selection bar's figures, and
#              to the next frame drawn with them
#   preview    Space on a ~10 MB PNG's row and on a 1 MB text's in the real window:
#              key press to the first frame drawn with the preview, and the peak
#              memory growth against the file's size
#   folders    a folder of 2,000 files (1 KiB-4 MiB, 50 folders) uploaded through
#              the window and downloaded back, against curl making the same
#              requests one after another; UI gaps and memory growth
#   walk       a store walk (folder download, "Boyutu hesapla") of a generated hostile
#              tree, wide and deep (bench/serve_tree.py): peak RSS growth over the
#              listings' bytes received; for the wide tree also with the download's plan
#   windows    the Windows build under wine (Windows platform, OpenGL, on Xvfb
#              when no DISPLAY): the start-up against a bare Material window
#              built the same way, the program's first request, and the
#              portable zip's size (scripts/windows/, build-windows-bench/)
# Settings: BENCH_PARTS ("transfer listing soak nginx idle busy lanes slow uploads startup panel selection preview folders walk windows"), BENCH_RUNS (5),
# BENCH_SIZES_MIB ("1024 4096"), BENCH_NGINX_MIB (1024), BENCH_ROWS (100000),
# BENCH_MILLION_ROWS (1000000, 0 skips), BENCH_TINY_ROWS (0; 8100000 is a 251 MiB
# answer of the smallest entries, memory only),
# BENCH_SOAK_CLIENTS (8), BENCH_SOAK_COMMANDS (1000), BENCH_IDLE (500), BENCH_BUSY_ROWS (100000),
# BENCH_BUSY_DELETE (600000), BENCH_LANE_LISTERS (24), BENCH_LANE_SECONDS (20), BENCH_SLOW_READERS (480),
# BENCH_UPLOADS (500),
# BENCH_STARTUP_RUNS (9), BENCH_PANEL_MIB (1024), BENCH_CANCEL_MIB (4096),
# BENCH_MANY_FILES (20), BENCH_MANY_MIB (50, each), BENCH_SETTLE (3 s before each
# timed transfer), BENCH_FOLDER_FILES (2000), BENCH_FOLDER_FOLDERS (50), BENCH_WALK_ENTRIES (900000),
# BENCH_KEEP=1 keeps the data.
set -euo pipefail
cd "$(dirname "$0")/.."

parts=" ${BENCH_PARTS:-transfer listing soak nginx idle busy lanes slow uploads startup panel selection preview folders walk windows} "
runs=${BENCH_RUNS:-5}
sizes_mib=${BENCH_SIZES_MIB:-"1024 4096"}
rows=${BENCH_ROWS:-100000}
million_rows=${BENCH_MILLION_ROWS:-1000000}
tiny_rows=${BENCH_TINY_ROWS:-0}
soak_clients=${BENCH_SOAK_CLIENTS:-8}
soak_commands=${BENCH_SOAK_COMMANDS:-1000}
nginx_mib=${BENCH_NGINX_MIB:-1024}
idle_count=${BENCH_IDLE:-500}
busy_rows=${BENCH_BUSY_ROWS:-100000}
busy_delete=${BENCH_BUSY_DELETE:-600000}
lane_listers=${BENCH_LANE_LISTERS:-24}
lane_seconds=${BENCH_LANE_SECONDS:-20}
slow_readers=${BENCH_SLOW_READERS:-480}
upload_count=${BENCH_UPLOADS:-500}
startup_runs=${BENCH_STARTUP_RUNS:-9}
panel_mib=${BENCH_PANEL_MIB:-1024}
cancel_mib=${BENCH_CANCEL_MIB:-4096}
many_files=${BENCH_MANY_FILES:-20}
many_mib=${BENCH_MANY_MIB:-50}
folder_files=${BENCH_FOLDER_FILES:-2000}
folder_folders=${BENCH_FOLDER_FOLDERS:-50}
walk_entries=${BENCH_WALK_ENTRIES:-900000}
build_dir=build-bench
bench_bin=$build_dir/bench
server_bin=$build_dir/server/store-server

say() { printf '%s\n' "$*"; }
fail() {
  say "bench: $*" >&2
  exit 1
}
if [[ $parts == *" nginx "* ]]; then
  INSTALL_BENCH_DEPS=1 INSTALL_FUZZ_DEPS=0 scripts/install-deps.sh
fi
for tool in curl python3 cmake; do
  command -v "$tool" >/dev/null || fail "$tool is needed"
done
# The interpreter itself: a version manager's shim costs up to a second a start.
py=$(python3 -c 'import sys; print(sys.executable)')

say "bench: building in $build_dir (Release)"
mkdir -p "$build_dir"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DFILE_MANAGER_BUILD_BENCH=ON \
  -DFILE_MANAGER_BUILD_TESTS=OFF >"$build_dir/bench-configure.log" 2>&1 || {
  cat "$build_dir/bench-configure.log" >&2
  fail "configure failed"
}
# Only what the chosen parts run.
targets=(store-server)
if [[ $parts == *" transfer "* ]]; then targets+=(bench-transfer); fi
if [[ $parts == *" listing "* ]]; then targets+=(bench-listing); fi
if [[ $parts == *" soak "* ]]; then targets+=(bench-soak-client); fi
if [[ $parts == *" startup "* ]]; then targets+=(bench-startup bench-startup-bare); fi
if [[ $parts == *" panel "* ]]; then targets+=(bench-panel); fi
if [[ $parts == *" selection "* ]]; then targets+=(bench-selection); fi
if [[ $parts == *" preview "* ]]; then targets+=(bench-preview); fi
if [[ $parts == *" folders "* ]]; then targets+=(bench-folder); fi
if [[ $parts == *" walk "* ]]; then targets+=(bench-walk); fi
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}" >"$build_dir/bench-build.log" 2>&1 || {
  tail -40 "$build_dir/bench-build.log" >&2
  fail "build failed"
}

# --- where the data lives: tmpfs if one has room -------------------------
largest_mib=0
[[ $parts == *" transfer "* ]] || sizes_mib=0
room_sizes=$sizes_mib
if [[ $parts == *" nginx "* ]]; then room_sizes="$room_sizes $nginx_mib"; fi
if [[ $parts == *" panel "* ]]; then room_sizes="$room_sizes $panel_mib $cancel_mib"; fi
# The folder part: ~1 GB of files, held three times (source, store, copy).
if [[ $parts == *" folders "* ]]; then room_sizes="$room_sizes 1536"; fi
for s in $room_sizes; do
  if ((s > largest_mib)); then largest_mib=$s; fi
done
# The source, one copy (downloaded or uploaded) and ~1 GiB for the rest.
need_mib=$((2 * largest_mib + 1024))
avail_mib() { df -Pm "$1" 2>/dev/null | awk 'NR == 2 { print $4 }'; }
mem_avail_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
data_note=""
data_parent=""
for candidate in /dev/shm /tmp; do
  [[ -d $candidate && -w $candidate ]] || continue
  [[ $(stat -f -c %T "$candidate") == tmpfs ]] || continue
  room=$(avail_mib "$candidate")
  if ((room >= need_mib && mem_avail_mib >= need_mib + 2048)); then
    data_parent=$candidate
    data_note="tmpfs $candidate (${room} MiB free, ${need_mib} MiB needed)"
    break
  fi
done
if [[ -z $data_parent ]]; then
  data_parent=$PWD/$build_dir
  data_note="DISK folder $data_parent: no tmpfs with ${need_mib} MiB free (and RAM for it); figures include the disk"
fi
work=$(mktemp -d "$data_parent/file-manager-bench.XXXXXX")

server_pids=()
cleanup() {
  for pid in "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [[ ${BENCH_KEEP:-0} == 1 ]]; then
    say "bench: data kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Waits until the server started last listens on PORT; NAME and LOG for the failure.
wait_for_port() {
  local port=$1 name=$2 log=$3
  for _ in $(seq 1 100); do
    port_in_use "$port" && return
    kill -0 "${server_pids[-1]}" 2>/dev/null || fail "$name did not start; see $log"
    sleep 0.05
  done
}
# Starts store-server on `root` and waits until it serves; sets `url` and
# `store_start_ms`.
start_store() {
  local root=$1 log=$2 port=18180 start
  while port_in_use "$port"; do port=$((port + 1)); done
  start=$(now_ns)
  "$server_bin" --root "$root" --host 127.0.0.1 --port "$port" 2>"$log" &
  server_pids+=($!)
  wait_for_port "$port" store-server "$log"
  # The port takes connections before the store serves them: the sweep for
  # leftover uploads walks the whole root first (seconds for the busy part's
  # 700,000 entries), and the first requests timed would wait for it.
  until grep -q '^store-server: serving ' "$log"; do
    kill -0 "${server_pids[-1]}" 2>/dev/null || fail "store-server did not start; see $log"
    sleep 0.05
  done
  store_start_ms=$((($(now_ns) - start) / 1000000))
  url="http://127.0.0.1:$port/kestrova/api.php"
}

# key=value output of the bench programs
field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k { print $2 }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }
now_ns() { date +%s%N; }

goals=0
met=0
goal_lines=()
# goal LABEL MEASURED UNIT OP LIMIT: OP is ge, le or eq
goal() {
  local label=$1 value=$2 unit=$3 op=$4 limit=$5 sign verdict
  case $op in
  ge) sign=">=" ;;
  le) sign="<=" ;;
  eq) sign="=" ;;
  esac
  goals=$((goals + 1))
  if awk -v v="$value" -v l="$limit" -v op="$op" \
    'BEGIN { exit !(v != "" && ((op == "ge" && v >= l) || (op == "le" && v <= l) || (op == "eq" && v == l))) }'; then
    met=$((met + 1))
    verdict=met
  else
    verdict=MISSED
  fi
  goal_lines+=("$(printf '%-46s %12s %-4s %-3s %8s %-4s %s' "$label" "$value" "$unit" "$sign" "$limit" "$unit" "$verdict")")
}

# --- data makers ------------------------------------------------------------
make_file() { # PATH MIB: a 1 MiB random block, repeated
  "$py" - "$1" "$2" <<'EOF'
import os, sys
block = os.urandom(1 << 20)
with open(sys.argv[1], 'wb') as f:
    for _ in range(int(sys.argv[2])):
        f.write(block)
EOF
}

make_big_folder() { # PATH ROWS: one folder per 20 entries, the rest small files
  "$py" - "$1" "$2" <<'EOF'
import os, sys
folder, rows = sys.argv[1], int(sys.argv[2])
folders = rows // 20
os.makedirs(folder)
for i in range(folders):
    os.mkdir(f'{folder}/folder-{i:06d}')
for i in range(rows - folders):
    with open(f'{folder}/file-{i:06d}.txt', 'wb') as f:
        f.write(b'x' * (i % 1000))
EOF
}

make_tree() { # PATH FILES FOLDERS: sizes spread evenly on a log scale, 1 KiB to 4 MiB
  "$py" - "$1" "$2" "$3" <<'EOF'
import os, random, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(18)
block = os.urandom(4 << 20)
dirs = [root]
os.makedirs(root)
for i in range(folders):
    # Some nesting: a folder goes under the root or under one made before it.
    parent = dirs[rng.randrange(len(dirs))] if i % 3 else root
    path = f'{parent}/klasor-{i:02d}'
    os.mkdir(path)
    dirs.append(path)
for i in range(files):
    size = int(1024 * 4096 ** rng.random())
    start = rng.randrange(len(block) - size + 1)
    with open(f'{dirs[i % len(dirs)]}/dosya-{i:04d}.bin', 'wb') as f:
        f.write(block[start:start + size])
EOF
}

make_shared_files() { # FOLDER MANIFEST: files every soak client reads, with their hashes
  "$py" - "$1" "$2" <<'EOF'
import hashlib, os, sys
lines = []
for i in range(16):
    data = os.urandom(1024 * (i * 7 + 1))
    name = f'shared-{i:02d}.bin'
    with open(os.path.join(sys.argv[1], name), 'wb') as f:
        f.write(data)
    lines.append(f'{name} {len(data)} {hashlib.sha256(data).hexdigest()}')
open(sys.argv[2], 'w').write('\n'.join(lines) + '\n')
EOF
}

# --- transfers ----------------------------------------------------------------
# Every timed transfer starts from the same memory state. On a virtual machine
# the pages a removed copy freed go back to the host after a moment, and the
# next transfer into tmpfs pays to fault them in again; without a pause,
# whichever side started sooner after a removal looked faster.
settle() { sleep "${BENCH_SETTLE:-3}"; }

# One client run: DIRECTION NAME BYTES RUN; appends to the run arrays.
client_transfer() {
  local direction=$1 name=$2 bytes=$3 run=$4 out copy
  settle
  if [[ $direction == download ]]; then
    copy=$work/down/$name
    out=$("$bench_bin/bench-transfer" download "$transfer_url" "$name" "$copy") || fail "client download: $out"
  else
    copy=$store/up/$name
    out=$("$bench_bin/bench-transfer" upload "$transfer_url" up "$store/$name") || fail "client upload: $out"
  fi
  [[ $(stat -c %s "$copy") == "$bytes" ]] || fail "client $direction: wrong size"
  if ((run == 1)); then cmp -s "$store/$name" "$copy" || fail "client $direction: the copy differs"; fi
  rm -f "$copy"
  client_speeds+=("$(field "$out" mbps)")
  gaps+=("$(field "$out" max_gap_ms)")
  gap_cpu+=("$(field "$out" max_gap_cpu_ms)")
  growths+=("$(awk -v k="$(field "$out" growth_kib)" 'BEGIN { printf "%.1f", k / 1024 }')")
}

# One curl run: DIRECTION NAME BYTES; appends to curl_speeds.
curl_transfer() {
  local direction=$1 name=$2 bytes=$3 secs copy
  settle
  if [[ $direction == download ]]; then
    copy=$work/down/$name
    secs=$(curl -sS -f -d "action=download&path=$name" "$transfer_url" -o "$copy" -w '%{time_total}')
  else
    copy=$store/up/$name
    secs=$(curl -sS -f -F action=upload -F path=up -F "file=@$store/$name" "$transfer_url" -o /dev/null \
      -w '%{time_total}')
  fi
  [[ $(stat -c %s "$copy") == "$bytes" ]] || fail "curl $direction: wrong size"
  rm -f "$copy"
  curl_speeds+=("$(awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "%.1f", b / 1e6 / s }')")
}

transfer_bench() {
  local mib label name bytes direction run client reference ratio growth gap worst worst_cpu i diff
  local -A growth_of=()
  say ""
  say "Transfers                  client MB/s   curl MB/s   ratio   RSS growth   UI gap: median (worst, its CPU)"
  for mib in $sizes_mib; do
    label="$mib MiB"
    if ((mib % 1024 == 0)); then label="$((mib / 1024)) GiB"; fi
    name=big-$mib.bin
    make_file "$store/$name" "$mib"
    bytes=$(stat -c %s "$store/$name")
    for direction in download upload; do
      client_speeds=() curl_speeds=() gaps=() gap_cpu=() growths=()
      for run in $(seq 1 "$runs"); do
        client_transfer "$direction" "$name" "$bytes" "$run"
        curl_transfer "$direction" "$name" "$bytes"
      done
      client=$(median "${client_speeds[@]}")
      reference=$(median "${curl_speeds[@]}")
      ratio=$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')
      growth=$(maximum "${growths[@]}")
      gap=$(median "${gaps[@]}")
      worst=$(maximum "${gaps[@]}")
      for i in "${!gaps[@]}"; do
        if [[ ${gaps[$i]} == "$worst" ]]; then worst_cpu=${gap_cpu[$i]}; fi
      done
      growth_of[$direction-$mib]=$growth
      printf '%-26s %11s %11s %7s %8s MiB %8s ms (%s ms, %s ms)\n' "$direction $label" "$client" "$reference" \
        "$ratio" "$growth" "$gap" "$worst" "$worst_cpu"
      say "    runs: client ${client_speeds[*]} MB/s; curl ${curl_speeds[*]} MB/s; UI gaps ${gaps[*]} ms"
      goal "$direction $label speed, client/curl" "$ratio" "" ge 0.9
      goal "$direction $label peak RSS growth" "$growth" MiB le 64
      goal "$direction $label longest UI gap" "$gap" ms le 50
    done
    rm -f "$store/$name"
  done
  local first=${sizes_mib%% *} last=${sizes_mib##* }
  if [[ $first != "$last" ]]; then
    for direction in download upload; do
      diff=$(awk -v a="${growth_of[$direction-$last]}" -v b="${growth_of[$direction-$first]}" \
        'BEGIN { printf "%+.1f", a - b }')
      goal "$direction RSS growth, $last MiB minus $first MiB" "$diff" MiB le 8
    done
  fi
}

# --- listing ------------------------------------------------------------------
listing_bench() {
  local run out start client reference ratio
  local client_secs=() reference_secs=() list_gaps=() row_items=() scroll_gaps=()
  make_big_folder "$store/big" "$rows"
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  for run in $(seq 1 "$runs"); do
    out=$(QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
      "$bench_bin/bench-listing" "$transfer_url" big "$rows" 2>"$work/listing.log") ||
      fail "listing: $out $(tail -5 "$work/listing.log")"
    client_secs+=("$(field "$out" seconds)")
    list_gaps+=("$(field "$out" max_gap_ms)")
    row_items+=("$(field "$out" row_items_max)")
    scroll_gaps+=("$(field "$out" scroll_max_gap_ms)")
    start=$(now_ns)
    curl -sS -f -d 'action=list&path=big' "$transfer_url" | "$py" -c 'import json, sys; json.load(sys.stdin)'
    reference_secs+=("$(awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
  done
  client=$(median "${client_secs[@]}")
  reference=$(median "${reference_secs[@]}")
  ratio=$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')
  say ""
  say "Listing of $rows entries: client $client s (request to rows in the real view, offscreen)," \
    "reference $reference s (curl + $(basename "$py") json.load)"
  say "    runs: client ${client_secs[*]} s; reference ${reference_secs[*]} s; UI gaps ${list_gaps[*]} ms;" \
    "row items ${row_items[*]}; UI gaps while scrolling ${scroll_gaps[*]} ms"
  goal "listing $rows entries, client/reference time" "$ratio" "" le 1.5
  goal "listing longest UI gap" "$(median "${list_gaps[@]}")" ms le 50
  goal "row items alive while scrolling $rows rows" "$(maximum "${row_items[@]}")" "" le 100
  rm -rf "$store/big"
}

# --- selection ----------------------------------------------------------------
selection_bench() {
  local run out select_ms=() drawn_ms=() clear_ms=() worst=()
  make_big_folder "$store/big" "$rows"
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  for run in $(seq 1 "$runs"); do
    out=$(QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
      "$bench_bin/bench-selection" "$transfer_url" big "$rows" 2>"$work/selection.log") ||
      fail "selection: $out $(tail -5 "$work/selection.log")"
    select_ms+=("$(field "$out" select_all_ms)")
    drawn_ms+=("$(field "$out" select_all_drawn_ms)")
    clear_ms+=("$(field "$out" clear_drawn_ms)")
    worst+=("$(field "$out" worst_select_all_drawn_ms)")
  done
  say ""
  say "Selection of $rows rows (real window, offscreen): Ctrl+A to the bar's figures" \
    "$(median "${select_ms[@]}") ms, to the frame drawn $(median "${drawn_ms[@]}") ms;" \
    "Escape to the frame drawn $(median "${clear_ms[@]}") ms"
  say "    runs (medians of 7 presses each): Ctrl+A ${select_ms[*]} ms; drawn ${drawn_ms[*]} ms;" \
    "Escape drawn ${clear_ms[*]} ms; slowest Ctrl+A drawn ${worst[*]} ms"
  goal "Ctrl+A on $rows rows to the selection bar's figures" "$(median "${select_ms[@]}")" ms le 50
  goal "Ctrl+A on $rows rows to the frame drawn" "$(median "${drawn_ms[@]}")" ms le 50
  rm -rf "$store/big"
}

preview_bench() {
  local run out kind image_ms=() text_ms=() image_kib=() text_kib=() image_bytes text_bytes
  mkdir -p "$store/preview"
  "$bench_bin/bench-preview" make "$store/preview" || fail "preview: could not make the files"
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  say ""
  say "preview: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for run in $(seq 1 "$runs"); do
    out=$(QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
      "$bench_bin/bench-preview" run "$transfer_url" preview 2>"$work/preview.log") ||
      fail "preview: $out $(tail -5 "$work/preview.log")"
    image_ms+=("$(field "$out" image_first_frame_ms)")
    text_ms+=("$(field "$out" text_first_frame_ms)")
    image_kib+=("$(field "$out" image_peak_growth_kib)")
    text_kib+=("$(field "$out" text_peak_growth_kib)")
    image_bytes=$(field "$out" image_bytes)
    text_bytes=$(field "$out" text_bytes)
  done
  local image_peak text_peak image_ratio text_ratio
  image_peak=$(maximum "${image_kib[@]}")
  text_peak=$(maximum "${text_kib[@]}")
  image_ratio=$(awk -v k="$image_peak" -v b="$image_bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')
  text_ratio=$(awk -v k="$text_peak" -v b="$text_bytes" 'BEGIN { printf "%.2f", k * 1024 / b }')
  say "Preview (real window, offscreen): Space to the first frame drawn: a $((image_bytes / 1000000)) MB PNG" \
    "$(median "${image_ms[@]}") ms, a $((text_bytes / 1024)) KiB text $(median "${text_ms[@]}") ms"
  say "    peak memory growth: image ${image_peak} KiB (${image_ratio}x the file), text ${text_peak} KiB" \
    "(${text_ratio}x the file)"
  say "    runs (medians of 5 presses each): image ${image_ms[*]} ms; text ${text_ms[*]} ms"
  say "preview: load average $(cut -d' ' -f1-3 /proc/loadavg)"
  goal "Space to a 10 MB image's preview drawn" "$(median "${image_ms[@]}")" ms le 500
  goal "Space to a 1 MB text's preview drawn" "$(median "${text_ms[@]}")" ms le 500
  goal "preview peak memory over a 10 MB image's size" "$image_ratio" x le 5
  rm -rf "$store/preview"
}

# A listing far bigger than a store folder holds, served as one canned answer
# (bench/serve_listing.py) to the client and to curl alike: peak memory over
# the answer's bytes, and time against curl + json.load.
listing_million_bench() {
  local entries=$1 style=$2 label=$3 port pid url out run start bytes client reference ratio
  local client_secs=() reference_secs=() growths=()
  "$py" bench/serve_listing.py "$entries" "$style" >"$work/listing-port" 2>"$work/listing-server.log" &
  pid=$!
  server_pids+=("$pid")
  for _ in $(seq 1 600); do
    [[ -s $work/listing-port ]] && break
    sleep 0.1
  done
  port=$(cat "$work/listing-port")
  [[ -n $port ]] || fail "listing server did not start: $(cat "$work/listing-server.log")"
  url="http://127.0.0.1:$port/kestrova/api.php"
  bytes=$(curl -sS -f -d 'action=list&path=big' "$url" | wc -c)
  for run in $(seq 1 "$runs"); do
    out=$(QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
      "$bench_bin/bench-listing" "$url" big "$entries" 2>"$work/listing.log") ||
      fail "listing $label: $out $(tail -5 "$work/listing.log")"
    client_secs+=("$(field "$out" seconds)")
    growths+=("$(awk -v p="$(field "$out" peak_rss_kib)" -v i="$(field "$out" idle_rss_kib)" -v b="$bytes" \
      'BEGIN { printf "%.2f", (p - i) * 1024 / b }')")
    [[ $style == store ]] || continue # json.load of the smallest entries needs gigabytes
    start=$(now_ns)
    curl -sS -f -d 'action=list&path=big' "$url" | "$py" -c 'import json, sys; json.load(sys.stdin)'
    reference_secs+=("$(awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
  done
  [[ $style == store ]] || reference_secs=(0)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  client=$(median "${client_secs[@]}")
  reference=$(median "${reference_secs[@]}")
  ratio=$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')
  say ""
  say "Listing of $label entries ($bytes answer bytes, canned): client $client s, reference $reference s" \
    "(curl + $(basename "$py") json.load)"
  say "    runs: client ${client_secs[*]} s; reference ${reference_secs[*]} s;" \
    "peak RSS growth / answer bytes ${growths[*]}"
  goal "listing of $label entries, peak RSS growth / answer bytes" "$(maximum "${growths[@]}")" "" le 3
  if [[ $style == store ]]; then
    goal "listing of $label entries, client/reference time" "$ratio" "" le 1.5
  fi
}

# --- soak ---------------------------------------------------------------------
soak_bench() {
  local soak_root=$work/soak-root soak_work=$work/soak-work client pid start secs out check consistent
  local pids=() failed=0 commands=0 errors=0 not_ok
  mkdir -p "$soak_root/soak/shared" "$soak_work"
  make_shared_files "$soak_root/soak/shared" "$soak_work/shared.txt"
  start_store "$soak_root" "$work/soak-server.log"
  start=$(now_ns)
  for client in $(seq 0 $((soak_clients - 1))); do
    "$bench_bin/bench-soak-client" "$url" "$client" "$soak_commands" "$soak_work" "$soak_work/shared.txt" \
      >"$soak_work/out-$client.txt" 2>"$soak_work/err-$client.txt" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=$((failed + 1))
  done
  secs=$(awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
  for client in $(seq 0 $((soak_clients - 1))); do
    out=$(cat "$soak_work/out-$client.txt")
    if [[ -z $out ]]; then continue; fi # a failed client, counted above
    commands=$((commands + $(field "$out" commands)))
    errors=$((errors + $(field "$out" errors)))
  done
  # Request lines: time action "path" status in= out= duration. The store's
  # own lines (caps, "serving") start with "store-server:"; counting those
  # too once made the "serving" line look like an answer other than 200.
  not_ok_lines=$(grep -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}T' "$work/soak-server.log" |
    awk 'BEGIN { split("400 Bad Request|403 Forbidden|404 Not Found|409 Conflict|413 Content Too Large|500 Internal Server Error|503 Service Unavailable|507 Insufficient Storage", r, "|")
                 for (i in r) reason[substr(r[i], 1, 3)] = substr(r[i], 5) }
         $(NF - 3) != 200 { path = $3; for (i = 4; i <= NF - 4; i++) path = path " " $i
                            print "    " $(NF - 3), reason[$(NF - 3)] ":", $2, path, "(" $(NF - 2), $(NF - 1), $NF ")" }' || true)
  not_ok=$(grep -c . <<<"$not_ok_lines" || true)
  if check=$("$py" bench/check_soak_tree.py "$soak_root" "$soak_work" "$soak_clients"); then
    consistent=yes
  else
    consistent=no
  fi
  say ""
  say "Soak: $soak_clients clients x $soak_commands commands: $commands commands in $secs s," \
    "$(awk -v n="$commands" -v s="$secs" 'BEGIN { printf "%.0f", n / s }') requests/s;" \
    "client errors $errors, clients failed $failed, answers other than 200 in the store log $not_ok"
  say "    tree check: $(tail -1 <<<"$check")"
  if [[ $consistent != yes ]]; then sed '$d' <<<"$check" | sed 's/^/    /'; fi
  if ((errors + failed > 0)); then cat "$soak_work"/err-*.txt | head -10 | sed 's/^/    /'; fi
  if ((not_ok > 0)); then
    say "    answers other than 200 (status and reason, command, path; the log's in=, out= and time):"
    say "$not_ok_lines"
  fi
  goal "soak errors ($soak_clients x $soak_commands commands)" "$((errors + failed + not_ok))" "" eq 0
  goal "soak final tree consistent" "$consistent" "" eq yes
}

# --- the store against nginx, and under idle connections ---------------------
source bench/store_engine.sh
# --- start-up -------------------------------------------------------------------
startup_bench() {
  local root=$work/startup-root entries out
  ./scripts/make-sample-store.sh "$root"
  entries=$(find "$root" -mindepth 1 -maxdepth 1 | wc -l)
  start_store "$root" "$work/startup-server.log"
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  out=$("$py" bench/startup.py "$bench_bin" "$url" "$entries" "$startup_runs") || fail "startup: $out"
  say ""
  say "Start-up to the root's $entries rows drawn (${BENCH_STARTUP_PLATFORM:-offscreen}), $startup_runs runs each, alternating:"
  say "    program $(field "$out" app_ms) ms, $(field "$out" app_rss_mib) MiB;" \
    "bare Material window $(field "$out" bare_ms) ms, $(field "$out" bare_rss_mib) MiB"
  say "    runs: program $(field "$out" app_runs_ms) ms; bare $(field "$out" bare_runs_ms) ms"
  goal "start-up time, program/bare window" "$(field "$out" time_ratio)" "" le 1.3
  goal "resident memory once idle, program/bare window" "$(field "$out" rss_ratio)" "" le 1.2
}

# --- the Windows build under wine ------------------------------------------------
windows_bench() {
  local root=$work/windows-root build=$PWD/build-windows-bench entries out zip
  ./scripts/make-sample-store.sh "$root"
  entries=$(find "$root" -mindepth 1 -maxdepth 1 | wc -l)
  start_store "$root" "$work/windows-server.log"
  # The zip from the same build: the program alone, as it ships.
  WINDOWS_BUILD=$build DIST=$work/windows-dist WINDOWS_TARGETS="file-manager bench-startup bench-startup-bare" \
    scripts/windows/package.sh -DFILE_MANAGER_BUILD_BENCH=ON -DFILE_MANAGER_BUILD_TESTS=OFF \
    >"$work/windows-build.log" 2>&1 || fail "windows: build failed: $(tail -5 "$work/windows-build.log")"
  zip=$(ls "$work"/windows-dist/*.zip)
  out=$(
    source scripts/windows/env.sh
    find_windows_qt
    windows_wine_env
    # A real window drawn through OpenGL (Mesa on the X display), as wine's
    # Direct3D draws nothing on Xvfb; the basic loop, as with the threaded one
    # a Qt Quick program under wine never ends.
    export WINEQT_QPA_PLATFORM=windows QSG_RHI_BACKEND=opengl QSG_RENDER_LOOP=basic
    unset WINEQT_QUICK_BACKEND
    xvfb=()
    [[ -n ${DISPLAY:-} ]] || xvfb=(xvfb-run -a -s "-screen 0 1280x800x24")
    status=0
    BENCH_STARTUP_LAUNCHER=wine BENCH_STARTUP_SUFFIX=.exe BENCH_STARTUP_STORE_LOG=$work/windows-server.log \
      "${xvfb[@]}" "$py" bench/startup.py "$build" "$url" "$entries" "$startup_runs" || status=$?
    wineserver -k 2>/dev/null || true
    exit "$status"
  ) || fail "windows: $out"
  say ""
  say "Windows build under wine 8 (Windows platform, OpenGL): start-up to the root's $entries rows drawn," \
    "$startup_runs runs each, alternating, process start (wine's own start included) to the frame:"
  say "    program $(field "$out" app_ms) ms; bare Material window $(field "$out" bare_ms) ms"
  say "    program's first request (the store log's time stamp, ms):" \
    "$(field "$out" first_request_ms) ms; runs: $(field "$out" first_request_runs_ms) ms"
  say "    runs: program $(field "$out" app_runs_ms) ms; bare $(field "$out" bare_runs_ms) ms"
  say "    portable zip: ${zip##*/} $(du -k "$zip" | cut -f1) KiB," \
    "$(unzip -l "$zip" | tail -1 | awk '{ printf "%.1f MiB unpacked, %d files", $1 / 1048576, $2 }')"
  goal "Windows start-up under wine, program/bare" "$(field "$out" time_ratio)" "" le 1.3
}

# --- transfers through the window, with the panel -------------------------------
# One bench-panel run, offscreen; prints its key=value line.
panel_run() {
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bench_bin/bench-panel" "$@" 2>>"$work/panel.log" ||
    fail "bench-panel $1 $2: $(tail -3 "$work/panel.log")"
}

panel_bench() {
  local name bytes direction run out client reference ratio label i start secs
  local cancels=() many_client=() many_curl=() many_gaps=() files=()
  export XDG_RUNTIME_DIR=$work/xdg
  mkdir -p "$XDG_RUNTIME_DIR" "$work/panel-down"
  chmod 700 "$XDG_RUNTIME_DIR"
  say ""
  say "Through the window, transfers panel on show (offscreen)"

  label="$panel_mib MiB"
  if ((panel_mib % 1024 == 0)); then label="$((panel_mib / 1024)) GiB"; fi
  name=panel-$panel_mib.bin
  make_file "$store/$name" "$panel_mib"
  bytes=$(stat -c %s "$store/$name")
  for direction in download upload; do
    client_speeds=() curl_speeds=() gaps=()
    for run in $(seq 1 "$runs"); do
      settle
      if [[ $direction == download ]]; then
        out=$(panel_run speed download "$transfer_url" "$name" "$work/panel-down")
        cmp -s "$store/$name" "$work/panel-down/$name" || fail "panel download: the copy differs"
        rm -f "$work/panel-down/$name"
      else
        out=$(panel_run speed upload "$transfer_url" up "$store/$name")
        cmp -s "$store/$name" "$store/up/$name" || fail "panel upload: the copy differs"
        rm -f "$store/up/$name"
      fi
      [[ $(field "$out" panel_rows) -ge 1 ]] || fail "panel $direction: the panel showed no row"
      client_speeds+=("$(field "$out" mbps)")
      gaps+=("$(field "$out" max_gap_ms)")
      curl_transfer "$direction" "$name" "$bytes"
    done
    client=$(median "${client_speeds[@]}")
    reference=$(median "${curl_speeds[@]}")
    ratio=$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')
    say "    $direction $label: client ${client_speeds[*]} MB/s; curl ${curl_speeds[*]} MB/s; UI gaps ${gaps[*]} ms"
    goal "panel on show: $direction $label, client/curl" "$ratio" "" ge 0.9
    goal "panel on show: $direction $label longest UI gap" "$(median "${gaps[@]}")" ms le 50
  done
  rm -f "$store/$name"

  label="$cancel_mib MiB"
  if ((cancel_mib % 1024 == 0)); then label="$((cancel_mib / 1024)) GiB"; fi
  name=cancel-$cancel_mib.bin
  make_file "$store/$name" "$cancel_mib"
  for direction in download upload; do
    cancels=()
    for run in $(seq 1 "$runs"); do
      if [[ $direction == download ]]; then
        out=$(panel_run cancel download "$transfer_url" "$name" "$work/panel-down")
        [[ -z $(ls -A "$work/panel-down") ]] || fail "cancelled download left $(ls -A "$work/panel-down")"
      else
        out=$(panel_run cancel upload "$transfer_url" up "$store/$name" "$store")
        [[ ! -e $store/up/$name ]] || fail "cancelled upload left the file in the store"
      fi
      cancels+=("$(field "$out" cancel_ms)")
    done
    say "    cancel $direction $label (a tenth in): ${cancels[*]} ms, click to connection closed, temporary file gone"       "and the message shown"
    goal "cancel $direction $label, latency" "$(median "${cancels[@]}")" ms le 100
  done
  rm -f "$store/$name"

  mkdir -p "$work/many"
  for i in $(seq -w 1 "$many_files"); do
    make_file "$work/many/file-$i.bin" "$many_mib"
    files+=("$work/many/file-$i.bin")
  done
  for run in $(seq 1 "$runs"); do
    settle
    out=$(panel_run many "$transfer_url" up "${files[@]}")
    many_client+=("$(field "$out" seconds)")
    many_gaps+=("$(field "$out" max_gap_ms)")
    rm -f "$store/up"/file-*.bin
    settle
    start=$(now_ns)
    for i in "${files[@]}"; do
      curl -sS -f -F action=upload -F path=up -F "file=@$i" "$transfer_url" -o /dev/null
    done
    many_curl+=("$(awk -v a="$start" -v b="$(now_ns)" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
    rm -f "$store/up"/file-*.bin
  done
  client=$(median "${many_client[@]}")
  reference=$(median "${many_curl[@]}")
  ratio=$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')
  say "    $many_files files x $many_mib MiB at once: client ${many_client[*]} s; curl one after another" \
    "${many_curl[*]} s; UI gaps ${many_gaps[*]} ms"
  goal "$many_files files at once, client/curl sequential time" "$ratio" "" le 1.1
  goal "$many_files files at once, longest UI gap" "$(median "${many_gaps[@]}")" ms le 50
  rm -rf "$work/many"

  # A folder job's row: what one progress tick costs with 2,000 files, figures only.
  out=$(panel_run job "$transfer_url" 2000)
  say "    job of 2,000 files, one progress tick (thread time, median): row closed $(field "$out" tick_us_closed) µs," \
    "opened to its files $(field "$out" tick_us_open) µs; a job of 20 files $(field "$out" small_tick_us) µs"
}

# --- a folder through the window, both ways -----------------------------------
# One bench-folder run, offscreen; prints its key=value line.
folder_run() {
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$bench_bin/bench-folder" "$@" 2>>"$work/folder.log" ||
    fail "bench-folder $1: $(tail -3 "$work/folder.log")"
}

# Seconds since START_NS.
seconds_since() { awk -v a="$1" -v b="$(now_ns)" 'BEGIN { printf "%.4f", (b - a) / 1e9 }'; }

# curl making a job's requests one after another in one process (a config
# file of requests joined by "next"), so 2,000 process starts are not counted.
write_folder_requests() { # SOURCE UP_CONFIG DOWN_CONFIG DOWN_FOLDER
  local source=$1 up=$2 down=$3 into=$4 rel parent
  : >"$up"
  : >"$down"
  while read -r rel; do
    parent=$(dirname "$rel")
    if [[ $parent == . ]]; then parent=up; else parent=up/$parent; fi
    printf 'url = "%s"\ndata-urlencode = "action=create_folder"\ndata-urlencode = "path=%s"\ndata-urlencode = "folder_name=%s"\nnext\n' \
      "$transfer_url" "$parent" "$(basename "$rel")" >>"$up"
  done < <(cd "$source" && find Fotograflar -type d | sort)
  while read -r rel; do
    printf 'url = "%s"\nform = "action=upload"\nform = "path=up/%s"\nform = "file=@%s"\nnext\n' \
      "$transfer_url" "$(dirname "$rel")" "$source/$rel" >>"$up"
    printf 'url = "%s"\ndata = "action=download&path=up/%s"\noutput = "%s"\nnext\n' \
      "$transfer_url" "$rel" "$into/$rel" >>"$down"
  done < <(cd "$source" && find Fotograflar -type f | sort)
  sed -i '$ d' "$up" "$down" # no "next" after the last request
}

folder_bench() {
  local source=$work/folder-source tree_bytes out run start client reference
  local up_client=() up_curl=() up_gaps=() up_growth=() down_client=() down_curl=() down_gaps=() down_growth=()
  say ""
  say "A folder both ways through the window (offscreen): $folder_files files in $folder_folders folders"
  make_tree "$source/Fotograflar" "$folder_files" "$folder_folders"
  tree_bytes=$(du -sb --apparent-size "$source/Fotograflar" | cut -f1)
  write_folder_requests "$source" "$work/folder-up.curl" "$work/folder-down.curl" "$work/folder-curl"
  for run in $(seq 1 "$runs"); do
    rm -rf "$store/up/Fotograflar" "$work/folder-down" "$work/folder-curl"
    mkdir -p "$work/folder-down"
    settle
    out=$(folder_run upload "$transfer_url" up "$source/Fotograflar")
    up_client+=("$(field "$out" seconds)")
    up_gaps+=("$(field "$out" max_gap_ms)")
    up_growth+=("$(field "$out" growth_kib)")
    diff -r "$source/Fotograflar" "$store/up/Fotograflar" >/dev/null || fail "folder upload: the store's copy differs"
    settle
    out=$(folder_run download "$transfer_url" up Fotograflar "$work/folder-down")
    down_client+=("$(field "$out" seconds)")
    down_gaps+=("$(field "$out" max_gap_ms)")
    down_growth+=("$(field "$out" growth_kib)")
    diff -r "$source/Fotograflar" "$work/folder-down/Fotograflar" >/dev/null || fail "folder download: the copy differs"
    rm -rf "$store/up/Fotograflar" "$work/folder-down"
    settle
    start=$(now_ns)
    curl -sS -f -K "$work/folder-up.curl" -o /dev/null >/dev/null
    up_curl+=("$(seconds_since "$start")")
    while read -r rel; do mkdir -p "$work/folder-curl/$rel"; done < <(cd "$source" && find Fotograflar -type d)
    settle
    start=$(now_ns)
    curl -sS -f -K "$work/folder-down.curl"
    down_curl+=("$(seconds_since "$start")")
    diff -r "$source/Fotograflar" "$work/folder-curl/Fotograflar" >/dev/null || fail "curl's folder download differs"
  done
  rm -rf "$store/up/Fotograflar" "$work/folder-curl" "$source"
  say "    upload $(awk -v b="$tree_bytes" 'BEGIN { printf "%.2f GB", b / 1e9 }'): client ${up_client[*]} s;" \
    "curl one after another ${up_curl[*]} s; UI gaps ${up_gaps[*]} ms; RSS growth ${up_growth[*]} KiB"
  say "    download: client ${down_client[*]} s; curl one after another ${down_curl[*]} s;" \
    "UI gaps ${down_gaps[*]} ms; RSS growth ${down_growth[*]} KiB"
  client=$(median "${up_client[@]}") reference=$(median "${up_curl[@]}")
  goal "folder upload, client/curl sequential time" "$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')" "" le 0.6
  goal "folder upload, longest UI gap" "$(median "${up_gaps[@]}")" ms le 50
  goal "folder upload, RSS growth" "$(($(maximum "${up_growth[@]}") / 1024))" MiB le 64
  client=$(median "${down_client[@]}") reference=$(median "${down_curl[@]}")
  goal "folder download, client/curl sequential time" "$(awk -v c="$client" -v r="$reference" 'BEGIN { printf "%.2f", c / r }')" "" le 0.6
  goal "folder download, longest UI gap" "$(median "${down_gaps[@]}")" ms le 50
  goal "folder download, RSS growth" "$(($(maximum "${down_growth[@]}") / 1024))" MiB le 64
}

# --- walk ---------------------------------------------------------------------
# A store walk of a tree a hostile store generates (bench/serve_tree.py): every
# entry's "path" short, so paths built per entry would cost far more than the
# answers did. Peak RSS growth of the walking process over the listings' bytes.
walk_bench() {
  local style port pid url out run growths plan_growths bytes
  for style in wide deep; do
    "$py" bench/serve_tree.py "$style" "$walk_entries" >"$work/tree-port" 2>"$work/tree-server.log" &
    pid=$!
    server_pids+=("$pid")
    for _ in $(seq 1 600); do
      [[ -s $work/tree-port ]] && break
      sleep 0.1
    done
    port=$(cat "$work/tree-port")
    rm -f "$work/tree-port"
    [[ -n $port ]] || fail "tree server did not start: $(cat "$work/tree-server.log")"
    url="http://127.0.0.1:$port/kestrova/api.php"
    growths=() plan_growths=()
    for run in $(seq 1 "$runs"); do
      curl -sS -f "http://127.0.0.1:$port/served" >/dev/null # the count starts here
      # The walk, then the folder download's plan made from it (files keep
      # their place in the tree; a tree of paths too long is refused).
      out=$("$bench_bin/bench-walk" "$url" big plan 2>"$work/walk.log") ||
        fail "walk $style: $out $(tail -5 "$work/walk.log")"
      bytes=$(curl -sS -f "http://127.0.0.1:$port/served")
      growths+=("$(awk -v p="$(field "$out" peak_rss_kib)" -v i="$(field "$out" idle_rss_kib)" -v b="$bytes" \
        'BEGIN { printf "%.2f", (p - i) * 1024 / b }')")
      plan_growths+=("$(awk -v p="$(field "$out" plan_peak_rss_kib)" -v i="$(field "$out" idle_rss_kib)" -v b="$bytes" \
        'BEGIN { printf "%.2f", (p - i) * 1024 / b }')")
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    say ""
    say "Store walk, $style tree: $(field "$out" folders) folders, $(field "$out" files) files," \
      "$bytes listing bytes received, $(field "$out" seconds) s; the tree holds $(field "$out" held_bytes) bytes"
    say "    runs: peak RSS growth / bytes received ${growths[*]}; with the download's plan ${plan_growths[*]}" \
      "(plan refused: $(field "$out" plan_refused))"
    say "    load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    goal "store walk, $style tree, peak RSS growth / bytes" "$(maximum "${growths[@]}")" "" le 3
    goal "store walk and its plan, $style tree, peak RSS growth / bytes" "$(maximum "${plan_growths[@]}")" "" le 3
  done
}

# --- the run ------------------------------------------------------------------
say ""
say "file-manager benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC')"
say "machine: $(nproc) cores, $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)," \
  "$(awk '/^MemTotal:/ { printf "%.1f GiB RAM", $2 / 1048576 }' /proc/meminfo), Linux $(uname -r)"
say "data: $data_note"
say "load average before: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews the figures)"
say "store: store-server (its own process) on 127.0.0.1; $runs runs a figure: median speeds, times and UI gaps;" \
  "largest memory growth"

store=$work/store
mkdir -p "$store/up" "$work/down"
start_store "$store" "$work/store-server.log"
transfer_url=$url
if [[ $parts == *" transfer "* ]]; then transfer_bench; fi
if [[ $parts == *" listing "* ]]; then
  listing_bench
  if ((million_rows > 0)); then listing_million_bench "$million_rows" store "$(printf "%'d" "$million_rows")"; fi
  if ((tiny_rows > 0)); then listing_million_bench "$tiny_rows" tiny "$(printf "%'d" "$tiny_rows") smallest"; fi
fi
if [[ $parts == *" soak "* ]]; then soak_bench; fi
if [[ $parts == *" nginx "* ]]; then nginx_bench; fi
if [[ $parts == *" idle "* ]]; then idle_bench; fi
if [[ $parts == *" busy "* ]]; then busy_bench; fi
if [[ $parts == *" lanes "* ]]; then lanes_bench; fi
if [[ $parts == *" slow "* ]]; then slow_bench; fi
if [[ $parts == *" uploads "* ]]; then uploads_bench; fi
if [[ $parts == *" startup "* ]]; then startup_bench; fi
if [[ $parts == *" panel "* ]]; then panel_bench; fi
if [[ $parts == *" selection "* ]]; then selection_bench; fi
if [[ $parts == *" preview "* ]]; then preview_bench; fi
if [[ $parts == *" folders "* ]]; then folder_bench; fi
if [[ $parts == *" walk "* ]]; then walk_bench; fi
if [[ $parts == *" windows "* ]]; then windows_bench; fi

say ""
say "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-46s %12s %-4s %-3s %8s %-4s %s\n' "figure" "measured" "" "" "goal" "" ""
printf '%s\n' "${goal_lines[@]}"
say "goals met: $met of $goals"
