#!/usr/bin/env bash
# The test loop. Installs what is missing, builds the release preset and runs
# the normal suite through ctest (a few minutes once the first build is done).
#
#   ./test.sh          build + the normal suite
#   ./test.sh --full   also the whole suite under AddressSanitizer and
#                      UndefinedBehaviorSanitizer (preset asan) and a short run
#                      of each fuzz target; the normal suite's ctest summary
#                      stays the closing line
#
# FUZZ_SECONDS sets the fuzzing time per target with --full (default 60; 0 skips it).
set -euo pipefail
cd "$(dirname "$0")"

full=false
for arg in "$@"; do
  case $arg in
  --full) full=true ;;
  -h | --help)
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "test.sh: unknown option $arg (try --help)" >&2
    exit 2
    ;;
  esac
done

# The fuzz targets need clang; the quick loop does not.
if $full; then
  ./scripts/install-deps.sh
else
  INSTALL_FUZZ_DEPS=0 ./scripts/install-deps.sh
fi

jobs=$(nproc 2>/dev/null || echo 2)
# ccache, when installed, makes rebuilds after a pull mostly cache hits.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j"$jobs"

if $full; then
  cmake --preset asan "${launcher[@]}" >/dev/null
  cmake --build --preset asan -j"$jobs"
  ctest --preset asan -j"$jobs"

  fuzz_seconds=${FUZZ_SECONDS:-60}
  if ((fuzz_seconds > 0)); then
    fuzz/run.sh "$fuzz_seconds"
  fi
fi

ctest --preset release -j"$jobs"
