#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, clang) and runs each one for a
# bounded time from its seed corpus. Usage: scripts/fuzz.sh [seconds per target]
# New inputs go to build/fuzz/corpus/<target>; the seeds in fuzz/corpus are
# only read. A crash leaves its reproducer in build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
need cmake ninja clang-14 clang++-14
seconds="${1:-20}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

declare -A max_len=([key_hash]=256 [plural]=1024 [plural_program]=1024 [archive]=4096 [po_reader]=4096
                    [mo_reader]=4096 [raw_hex]=80 [poed_args]=512)
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  name="${target##*/fuzz_}"
  work="build/fuzz/corpus/${name}" artifacts="build/fuzz/artifacts/${name}/"
  mkdir -p "$work" "$artifacts"
  echo "=== fuzz ${name}: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len="${max_len[$name]:-4096}" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "fuzz/corpus/${name}" \
      >"build/fuzz/${name}.log" 2>&1; then
    tail -n 40 "build/fuzz/${name}.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "build/fuzz/${name}.log" || true
done
exit "$status"
