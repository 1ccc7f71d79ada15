#!/usr/bin/env bash
# Builds the client for Windows (build.sh) and runs its test suite under wine,
# headless (offscreen platform, software Qt Quick), in a wine prefix of its own.
# Extra arguments go to ctest (e.g. -R tst_safe_name).
set -euo pipefail
source "$(dirname "$0")/env.sh"
find_windows_qt
"$windows_scripts/build.sh"
windows_wine_env
trap 'wineserver -k 2>/dev/null || true' EXIT
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j"$jobs" "$@"
