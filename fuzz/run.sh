#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a
# while, starting from the seeds in fuzz/corpus/<target>.
#
# Usage: fuzz/run.sh [seconds per target, default 60] [target ...]
#
# A longer run, e.g. an hour per target on every core:
#   FUZZ_ARGS="-fork=$(nproc)" fuzz/run.sh 3600
# What a run learns stays in build-fuzz/corpus/<target> and is reused by the
# next run. A finding is written to build-fuzz/artifacts/<target>-crash-*;
# replay it with build-fuzz/fuzz/<target>_fuzzer <file>, and once fixed, copy
# it into fuzz/corpus/<target>/ so that every later run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(answer_decoding http_response_parser store_request multipart_parser)
fi

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed; skipped (scripts/install-deps.sh installs it)"
  exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs" >/dev/null

build=build-fuzz
mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  log="$build/$target.log"
  mkdir -p "$work"
  # New inputs go to the first folder; the seeds in the repository stay as they are.
  # shellcheck disable=SC2086
  if "$build/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" ${FUZZ_ARGS:-} >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds}s, no finding"
  else
    status=1
    echo "fuzz: $target: FINDING (log: $log)"
    tail -n 60 "$log"
  fi
done
exit "$status"
