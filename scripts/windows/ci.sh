#!/usr/bin/env bash
# The Windows part of CI: fails in one line when no Qt for Windows is at hand,
# else builds, runs the suite under wine, packages, and checks the zip and the
# installer end to end under wine.
set -euo pipefail
source "$(dirname "$0")/env.sh"
if ! find_windows_qt 2>/tmp/windows-qt-error.$$; then
  echo "CI: no Qt for Windows, the Windows suite cannot run: $(tail -n1 /tmp/windows-qt-error.$$)" >&2
  rm -f /tmp/windows-qt-error.$$
  exit 1
fi
rm -f /tmp/windows-qt-error.$$
export WINDOWS_QT
"$windows_scripts/test.sh"
"$windows_scripts/e2e.sh"
