#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each for a
# while, starting from the seeds in fuzz/corpus/<target>; as many targets run
# at once as there are cores.
#
# Usage: fuzz/run.sh [seconds per target, default 60] [target ...]
#
# A longer run of one target on every core, e.g. an hour:
#   FUZZ_ARGS="-fork=$(nproc)" fuzz/run.sh 3600 multipart_parser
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

cores=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$cores" >/dev/null

build=build-fuzz
mkdir -p "$build/artifacts"

# One target's run; its verdict goes to $build/<target>.result.
fuzz_one() {
  local target=$1 work="$build/corpus/$1" log="$build/$1.log" runs
  mkdir -p "$work"
  # New inputs go to the first folder; the seeds in the repository stay as they are.
  # shellcheck disable=SC2086
  if "$build/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" ${FUZZ_ARGS:-} >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds}s, no finding" >"$build/$target.result"
  else
    echo "fuzz: $target: FINDING (log: $log)" >"$build/$target.result"
  fi
}

# As many targets at once as there are cores: the same fuzzing, less waiting.
for target in "${targets[@]}"; do
  rm -f "$build/$target.result"
  while (($(jobs -rp | wc -l) >= cores)); do wait -n || true; done
  fuzz_one "$target" &
done
wait

status=0
for target in "${targets[@]}"; do
  if [[ -f $build/$target.result ]]; then cat "$build/$target.result"; else echo "fuzz: $target: no verdict"; fi
  if ! grep -q "no finding" "$build/$target.result" 2>/dev/null; then
    status=1
    tail -n 60 "$build/$target.log"
  fi
done
exit "$status"
