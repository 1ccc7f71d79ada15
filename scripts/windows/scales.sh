#!/usr/bin/env bash
# The first window at 100, 125, 150 and 200 % under wine on a 1280x800
# screen: for each scale the LogPixels of the wine prefix is set, tst_first_window
# checks the window against the work area, and the program itself (built for
# a companion store with Turkish names, build-windows-scales/) is shown and
# photographed into $SCALES_OUT (default build-windows-scales/shots) to look at.
# The prefix's LogPixels goes back to 96 at the end.
#
# Wine's Direct3D draws nothing on Xvfb: the program draws with OpenGL here,
# on the basic render loop (with the threaded one under wine, a Qt Quick
# program never ends once its window has closed).
set -euo pipefail
source "$(dirname "$0")/env.sh"
find_windows_qt

if [[ -z ${DISPLAY:-} && -z ${SCALES_UNDER_XVFB:-} ]]; then
  exec env SCALES_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

out=${SCALES_OUT:-$repo/build-windows-scales/shots}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/file-manager-scales.XXXXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  if [[ -n ${WINEPREFIX:-} ]]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1 || true
    wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The store, and the program and the test built for its port.
store_server=$repo/build/server/store-server
if [[ ! -x $store_server ]]; then
  cmake --preset release -S "$repo" >/dev/null
  nice -n 5 cmake --build --preset release --target store-server
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
WINDOWS_BUILD=$repo/build-windows-scales WINDOWS_TARGETS="file-manager tst_first_window" "$windows_scripts/build.sh" \
  -DSTORE_ENDPOINT="http://127.0.0.1:$port/kestrova/api.php" >/dev/null
build=$repo/build-windows-scales
mkdir "$work/store"
"$repo/scripts/make-sample-store.sh" "$work/store"
"$store_server" --root "$work/store" --port "$port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 50); do grep -q "serving" "$work/server.log" && break; sleep 0.1; done

windows_wine_env
export WINEQT_QPA_PLATFORM=windows
unset WINEQT_QUICK_BACKEND
export QSG_RHI_BACKEND=opengl QSG_RENDER_LOOP=basic

lists() { grep -c 'list "" 200' "$work/server.log" || true; }
for dpi in 96 120 144 192; do
  percent=$((dpi * 100 / 96))
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true

  (cd "$build" && timeout 300 wine tst_first_window.exe -o "$work/test-$dpi.txt,txt" >/dev/null 2>&1) || {
    cat "$work/test-$dpi.txt" >&2
    echo "scales: $percent %: tst_first_window failed" >&2
    exit 1
  }
  line=$(grep -o 'scale .*' "$work/test-$dpi.txt" || grep -o 'SKIP.*' "$work/test-$dpi.txt")

  # The program, until it has listed the store and its picture holds still.
  before=$(lists)
  (cd "$build" && exec wine file-manager.exe >"$work/program-$dpi.txt" 2>&1) &
  program=$!
  for _ in $(seq 120); do (($(lists) > before)) && break; sleep 0.5; done
  shot=$out/window-$percent.png
  photograph_when_still "$shot"
  wineserver -k 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  echo "scales: $percent % (LogPixels $dpi): $line; $shot"
done
