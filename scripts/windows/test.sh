#!/usr/bin/env bash
# Builds the client for Windows (build.sh) and runs its test suite under wine,
# headless (offscreen platform, software Qt Quick), in a wine prefix of its own.
# The one test on the Windows platform plugin (the system's dialogs) needs a
# display: without one, the run goes under Xvfb.
# Extra arguments go to ctest (e.g. -R tst_safe_name).
set -euo pipefail
source "$(dirname "$0")/env.sh"
find_windows_qt
"$windows_scripts/build.sh"
windows_wine_env
trap 'wineserver -k 2>/dev/null || true' EXIT

xvfb=()
if [[ -z ${DISPLAY:-} ]]; then
  xvfb=(xvfb-run -a -s "-screen 0 1280x800x24")
fi
# One test at a time: two at once share one wineserver, and view tests timed
# out waiting under that load.
"${xvfb[@]}" ctest --test-dir "$WINDOWS_BUILD" --output-on-failure "$@"
