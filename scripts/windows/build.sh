#!/usr/bin/env bash
# Builds the client and its tests for Windows (x86-64, mingw-w64) from this
# checkout into build-windows/ (WINDOWS_BUILD). The store server stays Linux-only.
# Qt for Windows: see env.sh (WINDOWS_QT, WINDOWS_QT_ARCHIVE, WINDOWS_QT_SOURCES).
# Extra arguments go to cmake's configure step (e.g. -DSTORE_ENDPOINT=...);
# WINDOWS_TARGETS names the targets to build (default: all).
set -euo pipefail
source "$(dirname "$0")/env.sh"
find_windows_qt

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout: the e2e and bench builds (other build
  # folders, same sources) then hit the cache of this one.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
fi
# The SDK remembers the toolchain path it was built with; ours is in the repo.
"$WINDOWS_QT/bin/qt-cmake" -G Ninja -S "$repo" -B "$WINDOWS_BUILD" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$windows_scripts/mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DFILE_MANAGER_BUILD_SERVER=OFF \
  "${launcher[@]}" "$@" >/dev/null
targets=()
for target in ${WINDOWS_TARGETS:-}; do targets+=(--target "$target"); done
nice -n 5 cmake --build "$WINDOWS_BUILD" -j"$jobs" "${targets[@]}"
