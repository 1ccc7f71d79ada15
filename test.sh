#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: first
# the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, then
# a short run of each fuzz target, and last the suite in the normal build,
# whose ctest summary is the closing line.
#
# FUZZ_SECONDS sets the fuzzing time per target (default 60; 0 skips it).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
if ((fuzz_seconds > 0)); then
  fuzz/run.sh "$fuzz_seconds"
fi

ctest --preset release -j"$jobs"
