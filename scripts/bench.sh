#!/usr/bin/env bash
# Runs every benchmark in one place, from a Release build in build/bench:
#  - the Google Benchmark suites under bench/ (each executable found there);
#  - psectl -action info on the 8-port board under the controller simulator,
#    counted by callgrind: instructions of the whole process against a
#    baseline program that only opens and closes the device (linked like
#    psectl, same simulator preloaded), and instructions of one action cycle
#    (info() inclusive), with the simulator's own share taken out.
# Usage: scripts/bench.sh [min seconds per Google Benchmark case, default 0.2]
set -euo pipefail
cd "$(dirname "$0")/.."
min_time="${1:-0.2}"
build=build/bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null

for exe in $(find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort); do
  [ "${exe##*/}" = psectl_open_close ] && continue
  echo "=== ${exe#"$build"/}"
  "$exe" --benchmark_min_time="$min_time"
done

psectl="$build/psectl/psectl" baseline="$build/bench/psectl/psectl_open_close"
sim="$build/sim/libpoesim.so"
[ -x "$psectl" ] && [ -x "$baseline" ] && [ -f "$sim" ] || { echo "psectl benchmark not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/tmp/sysinfo"
echo "mikrotik,rb5009upr" >"$work/root/tmp/sysinfo/board_name"
echo "board=2" >"$work/root/sim.conf"

# callgrind OUT COMMAND...: total instructions of the process.
callgrind() {
  local out=$1
  shift
  POESIM_ROOT="$work/root" LD_PRELOAD="$PWD/$sim" \
    valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >"$out.stdout" 2>"$out.log"
  sed -n 's/^summary: *//p' "$out"
}
# inclusive OUT PATTERN: inclusive instructions of the first function matching PATTERN.
inclusive() {
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null |
    awk -v pat="$2" '!found && $0 ~ pat { gsub(",", "", $1); print $1; found = 1 }'
}

total_psectl=$(callgrind "$work/psectl.out" "$PWD/$psectl" -action info)
grep -q 'poe_status' "$work/psectl.out.stdout" || { cat "$work/psectl.out.stdout" >&2; exit 1; }
total_base=$(callgrind "$work/base.out" "$PWD/$baseline" /dev/spidev2.0)
cycle=$(inclusive "$work/psectl.out" ':info\\(\\) ')
simulated=$(inclusive "$work/psectl.out" ':ioctl \\[.*libpoesim')

echo "=== psectl -action info, 8-port board, simulated controller (callgrind, instructions)"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-40s %12s %12s %8s\n' "" psectl open+close ratio
printf '%-40s %12d %12d %8s\n' "whole process" "$total_psectl" "$total_base" \
  "$(ratio "$total_psectl" "$total_base")"
printf '%-40s %12d %12d %8s\n' "whole process, less the simulator" $((total_psectl - simulated)) \
  "$total_base" "$(ratio $((total_psectl - simulated)) "$total_base")"
printf '%-40s %12d\n' "one action cycle: info()" "$cycle"
printf '%-40s %12d\n' "  of it in the simulator (ioctl)" "$simulated"
printf '%-40s %12d\n' "  psectl's own" $((cycle - simulated))
