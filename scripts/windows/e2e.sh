#!/usr/bin/env bash
# End to end under wine, on Xvfb, with nothing but what ships: the zip,
# unpacked alone into an empty folder with a fresh wine prefix (no WINEPATH:
# only the zip's own DLLs), starts, writes its console line as UTF-8 and lists
# a companion store on 127.0.0.1; the installer installs silently into another
# fresh prefix, the installed program starts and lists, and the uninstaller
# leaves nothing behind. The unpacked program's picture is checked too (the
# blue top bar and the listed rows, light and dark, at 100 and 150 %;
# check-shot.py); E2E_SHOTS keeps the screenshots in a folder of one's own.
#
# The client's address is fixed when it is built, so the package checked here
# is built (build-windows-e2e/) for the test store's port.
set -euo pipefail
source "$(dirname "$0")/env.sh"
find_windows_qt

if [[ -z ${DISPLAY:-} && -z ${E2E_UNDER_XVFB:-} ]]; then
  exec env E2E_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/file-manager-e2e.XXXXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  for prefix in "$work"/prefix-*; do
    [[ -d $prefix ]] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  done
  [[ -n ${E2E_KEEP:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e: FAIL: $*" >&2
  exit 1
}

# The Linux store server, built by the normal build.
store_server=$repo/build/server/store-server
if [[ ! -x $store_server ]]; then
  cmake --preset release -S "$repo" >/dev/null
  nice -n 5 cmake --build --preset release --target store-server
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The package, built for that port.
WINDOWS_BUILD=$repo/build-windows-e2e DIST=$work/dist "$windows_scripts/package.sh" \
  -DSTORE_ENDPOINT="http://127.0.0.1:$port/kestrova/api.php" -DFILE_MANAGER_BUILD_TESTS=OFF >/dev/null
zip=$(ls "$work"/dist/*.zip)
setup=$(ls "$work"/dist/*-setup.exe)

# A clean wine run: its own prefix, no Qt or mingw folders on the path.
unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR WINEQT_QUICK_BACKEND WINEQML_IMPORT_PATH WINEQT_PLUGIN_PATH
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
new_prefix() {
  export WINEPREFIX=$work/prefix-$1
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
}

# Starts `exe` (a unix path), waits until `log` holds one more line matching
# `pattern` than before (at most `seconds`), then ends the program.
matches() {
  local n
  n=$(grep -c -- "$1" "$2" 2>/dev/null)
  echo "${n:-0}"
}
run_until() {
  local exe=$1 out=$2 log=$3 pattern=$4 seconds=$5 before
  before=$(matches "$pattern" "$log")
  (cd "$(dirname "$exe")" && exec wine "$exe" >"$out" 2>&1) &
  local pid=$! waited=0
  while (($(matches "$pattern" "$log") <= before)); do
    if ((waited >= seconds * 2)) || ! kill -0 "$pid" 2>/dev/null; then
      wineserver -k 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# 1. The zip alone.
new_prefix zip
mkdir "$work/portable"
unzip -q "$zip" -d "$work/portable"
exe=$(ls "$work"/portable/*/file-manager.exe)

# No store yet: the console line comes out as UTF-8, Turkish letters intact.
run_until "$exe" "$work/console.txt" "$work/console.txt" "Listeleme hata" 120 ||
  fail "the unpacked program printed no listing error without a store: $(head -c 400 "$work/console.txt")"
grep -q "$(printf 'Listeleme hatas\xc4\xb1: ')" "$work/console.txt" ||
  fail "the console line is not UTF-8: $(grep -a Listeleme "$work/console.txt" | od -c | head -3)"
echo "e2e: the unpacked program writes its console lines as UTF-8"

# A store with Turkish names: the program lists its root.
mkdir "$work/store"
"$repo/scripts/make-sample-store.sh" "$work/store"
"$store_server" --root "$work/store" --port "$port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 50); do grep -q "serving" "$work/server.log" && break; sleep 0.1; done
run_until "$exe" "$work/portable.txt" "$work/server.log" 'list "" 200' 120 ||
  fail "the unpacked program did not list the store: $(tail -3 "$work/server.log")"
echo "e2e: the unpacked program lists the store on 127.0.0.1:$port"

# What it draws, light and dark at 100 and 150 %: through OpenGL (Mesa), as
# wine's Direct3D draws nothing on Xvfb; the basic render loop, as with the
# threaded one the program never ends under wine once its window has closed.
shots=${E2E_SHOTS:-$work/shots}
mkdir -p "$shots"
for theme in light dark; do
  for dpi in 96 144; do
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme \
      /t REG_DWORD /d "$([[ $theme == light ]] && echo 1 || echo 0)" /f >/dev/null 2>&1
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true
    wineserver -w
    before=$(matches 'list "" 200' "$work/server.log")
    (cd "$(dirname "$exe")" && QSG_RHI_BACKEND=opengl QSG_RENDER_LOOP=basic exec wine "$exe" >"$work/shot.txt" 2>&1) &
    program=$!
    for _ in $(seq 240); do
      (($(matches 'list "" 200' "$work/server.log") > before)) && break
      kill -0 "$program" 2>/dev/null || break
      sleep 0.5
    done
    shot=$shots/$theme-$((dpi * 100 / 96)).png
    photograph_when_still "$shot"
    # The next wine command waits for this server's end: one started while
    # it goes down failed now and then.
    wineserver -k 2>/dev/null || true
    wait "$program" 2>/dev/null || true
    wineserver -w
    "$windows_scripts/check-shot.py" "$shot" "$theme" $((dpi * 100 / 96)) | sed 's/^/e2e: /' ||
      fail "the program's picture is not the listed store ($shot)"
  done
done

# 2. The installer, silently, into a fresh prefix.
new_prefix setup
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path './users/*/Temp' -prune \
    -o -path './users/*/AppData/Local/Temp' -prune -o -print | sort)
  grep -i -A3 'FileManager' "$WINEPREFIX/user.reg" || true
}
snapshot >"$work/before.txt"
wine "$setup" /S
wineserver -w
installed=$(find "$WINEPREFIX/drive_c/users" -type d -path '*/AppData/Local/Programs/FileManager' | head -1)
[[ -n $installed && -f $installed/file-manager.exe && -f $installed/uninstall.exe ]] ||
  fail "the installer put no program under AppData/Local/Programs/FileManager"
shortcut=$(find "$WINEPREFIX/drive_c/users" -name 'Dosya Yöneticisi.lnk' | head -1)
[[ -n $shortcut ]] || fail "no Start menu shortcut named \"Dosya Yöneticisi\""
grep -q 'Uninstall\\\\FileManager' "$WINEPREFIX/user.reg" || fail "no uninstall entry under HKCU"
echo "e2e: installed per user into ${installed#"$WINEPREFIX"/}, shortcut ${shortcut##*/}"

: >"$work/server.log.mark"
lines_before=$(wc -l <"$work/server.log")
run_until "$installed/file-manager.exe" "$work/installed.txt" "$work/server.log" 'list "" 200' 120 ||
  fail "the installed program did not list the store"
echo "e2e: the installed program starts and lists the store"

# The program's own run-time files (Qt's QML cache) are not the installer's;
# the uninstaller takes them too, so the comparison covers them.
wine "$installed/uninstall.exe" /S
wineserver -w
snapshot >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
  fail "the uninstaller left things behind: $(grep '^[+-][^+-]' "$work/left.txt" | head -20)"
fi
echo "e2e: the uninstaller removed everything"
echo "e2e: passed"
