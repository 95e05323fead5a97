#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build of the same suite, the
# 64-bit Arm cross build with the whole suite under qemu user emulation, the
# routers' own target (64-bit Arm with musl: the deliverables and the
# simulator, tested under qemu by the normal build's drivers and in the musl
# interpreter), the same for 32-bit Arm with musl and for 32-bit big-endian
# MIPS with glibc, a valgrind memcheck pass over the psectl black-box tests and
# the module tests, the footprint checks of the deliverables of every target,
# and a short run of every fuzz target. Each stage reports how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
# The stages' own tools; each script they run asks for its own too.
need cmake ctest ninja awk

log=$(mktemp)
trap 'rm -f "$log"' EXIT

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== ${name}"
  "$@" 2>&1 | tee -a "$log"
  echo "=== ${name}: done in $((SECONDS - start))s"
}

preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
  skip_reasons "build/$1"
}

# The reason of every check that the last ctest run in a build skipped: the
# GoogleTest skip messages and the scripts' SKIP lines.
skip_reasons() {
  awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
       reason { print "skipped: " test ": " $0; reason = 0 }
       /: Skipped$/ { reason = 1 }
       /^SKIP / { print "skipped: " test ": " substr($0, 6) }' "$1/Testing/Temporary/LastTest.log"
}

footprint() {
  bash scripts/footprint.sh build/default
  bash scripts/footprint.sh build/aarch64
  bash scripts/footprint.sh build/aarch64-musl
  bash scripts/footprint.sh build/armhf
  bash scripts/footprint.sh build/mips
}

# aarch64-musl, armhf and mips run the default build's test drivers and
# tools: after default.
for p in default asan aarch64 aarch64-musl armhf mips; do
  stage "$p: configure, build, test" preset "$p"
done
# The sources as .clang-format and .clang-tidy want them (lint reads the
# compile database of the default build above).
stage "format (clang-format)" bash scripts/format.sh
stage "lint (clang-tidy, default build's compile database)" bash scripts/lint.sh build/default
stage "memcheck (valgrind)" bash scripts/memcheck.sh
stage "footprint" footprint
stage "fuzz: 20s per target" bash scripts/fuzz.sh 20

# One closing line over every ctest run above (a failure has ended the script already).
awk '/tests passed, [0-9]+ tests failed out of/ { total += $NF; failed += $4 }
     END { printf "all stages: %d passed, %d failed\n", total - failed, failed }' "$log"
