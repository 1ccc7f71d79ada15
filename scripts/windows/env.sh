# Sourced by the scripts in this folder: finds (or unpacks) the Qt for Windows
# and sets the variables a build and a wine run need.
#
#   WINDOWS_QT          a Qt 6.4 for Windows (mingw-w64) prefix; when unset, the
#                       ready archive is unpacked into a cache folder
#   WINDOWS_QT_ARCHIVE  that archive (default: the first of
#                       ../shared/windows/qt-6.4.2-mingw-x64.tar.xz next to the
#                       checkout, /work/shared/windows/qt-6.4.2-mingw-x64.tar.xz)
#   WINDOWS_QT_SOURCES  without an archive, build Qt from the sources there
#                       (scripts/windows/build-qt.sh; 1-1.5 h on 2 cores)
#   WINDOWS_CACHE       cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/file-manager)

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
windows_scripts="$repo/scripts/windows"
WINDOWS_CACHE=${WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/file-manager}
WINDOWS_BUILD=${WINDOWS_BUILD:-$repo/build-windows}
mingw_gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_dlls=/usr/x86_64-w64-mingw32/lib

# Prints the archive to unpack, or nothing.
windows_qt_archive() {
  local candidate
  for candidate in "${WINDOWS_QT_ARCHIVE:-}" "$repo/../shared/windows/qt-6.4.2-mingw-x64.tar.xz" \
    /work/shared/windows/qt-6.4.2-mingw-x64.tar.xz; do
    if [[ -n $candidate && -f $candidate ]]; then
      echo "$candidate"
      return
    fi
  done
}

# Sets WINDOWS_QT to a usable prefix or fails with one line saying why.
find_windows_qt() {
  if [[ -n ${WINDOWS_QT:-} ]]; then
    [[ -x $WINDOWS_QT/bin/qt-cmake ]] || {
      echo "windows: WINDOWS_QT=$WINDOWS_QT has no bin/qt-cmake" >&2
      return 1
    }
    return 0
  fi
  local archive unpacked=$WINDOWS_CACHE/qt-mingw
  archive=$(windows_qt_archive)
  if [[ -n $archive ]]; then
    # Unpacked once per archive: a stamp names the archive and its size/time.
    local stamp
    stamp=$(stat -c '%n %s %Y' "$archive")
    if [[ ! -f $unpacked/.unpacked-from || $(cat "$unpacked/.unpacked-from") != "$stamp" ]]; then
      echo "windows: unpacking $archive into $WINDOWS_CACHE" >&2
      rm -rf "$unpacked" "$WINDOWS_CACHE/qt-mingw.partial"
      mkdir -p "$WINDOWS_CACHE/qt-mingw.partial"
      tar -C "$WINDOWS_CACHE/qt-mingw.partial" -xJf "$archive"
      mv "$WINDOWS_CACHE/qt-mingw.partial/qt-mingw" "$unpacked"
      rmdir "$WINDOWS_CACHE/qt-mingw.partial"
      echo "$stamp" >"$unpacked/.unpacked-from"
    fi
    WINDOWS_QT=$unpacked
  elif [[ -n ${WINDOWS_QT_SOURCES:-} ]]; then
    WINDOWS_QT=$WINDOWS_CACHE/qt-mingw-built
    if [[ ! -x $WINDOWS_QT/bin/qt-cmake ]]; then
      "$windows_scripts/build-qt.sh" "$WINDOWS_QT_SOURCES" "$WINDOWS_QT" || return 1
    fi
  else
    echo "windows: no Qt for Windows: set WINDOWS_QT, WINDOWS_QT_ARCHIVE or WINDOWS_QT_SOURCES" \
      "(no qt-6.4.2-mingw-x64.tar.xz in ../shared/windows or /work/shared/windows)" >&2
    return 1
  fi
}

# The wine side: a prefix of our own, no debug chatter, Qt's and mingw's DLLs.
windows_wine_env() {
  export WINEPREFIX=${WINEPREFIX:-$WINDOWS_CACHE/wineprefix}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  export WINEPATH="$(winepath -w "$WINDOWS_QT/bin" 2>/dev/null || echo "Z:$WINDOWS_QT/bin");Z:$mingw_dlls;Z:$mingw_gcc_dlls"
  # Wine hides the host's QT_* variables from Windows programs; WINEQT_* reach
  # them as QT_*. Tests set their own platform (tests/CMakeLists.txt).
  export WINEQT_QPA_PLATFORM=${WINEQT_QPA_PLATFORM:-offscreen}
  export WINEQT_QUICK_BACKEND=${WINEQT_QUICK_BACKEND:-software}
  export WINEQT_QPA_FONTDIR=${WINEQT_QPA_FONTDIR:-Z:/usr/share/fonts/truetype/dejavu}
  mkdir -p "$WINEPREFIX"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "windows: new wine prefix $WINEPREFIX" >&2
    wineboot -i >/dev/null 2>&1 || true
  fi
}

# Photographs the screen (import on $DISPLAY) into $1 once the picture holds
# still: two shots half a second apart alike, at most 20 s.
photograph_when_still() {
  local shot=$1 previous= current
  for _ in $(seq 40); do
    sleep 0.5
    import -display "$DISPLAY" -window root "$shot.now.png"
    current=$(md5sum <"$shot.now.png")
    [[ $current == "$previous" ]] && break
    previous=$current
  done
  mv "$shot.now.png" "$shot"
}
