#!/usr/bin/env bash
# Runs every benchmark in one place, from a Release build in build/bench:
#  - the Google Benchmark suites under bench/ (each executable found there);
#  - catalog look-ups where scripts make them: translate and ntranslate
#    called from a script loop in the router's own interpreter
#    (bench/catalog/lookups.uc) against glibc's dgettext and dngettext
#    (gettext_lookups) on the same two catalogs of Debian's packages, glib20
#    and coreutils in German, compiled to our archive by mktcf and read by
#    glibc as they are. Per call: instructions (callgrind) of the module's
#    script function and of the glibc function, each inclusive, counted
#    over repeated passes once the first pass has set up the caches; and
#    time, the script loop less the same loop calling the built-in type()
#    with the same arguments (so making and releasing the result counts),
#    against the glibc function in a C++ loop. A difference at or below the
#    loops' own spread over the rounds is printed as n/r, not resolvable on
#    this machine, never as a figure;
#  - psectl -action info on the 8-port board under the controller simulator,
#    counted by callgrind: instructions of the whole process against a
#    baseline program that only opens and closes the device (linked as
#    psectl is, which the test footprint.psectl_baseline checks; the same
#    simulator preloaded), and instructions of one action cycle
#    (info() inclusive), with the simulator's own share taken out.
#  - with BENCH_PEER_MODULE=DIR, a directory that holds another build of
#    syslang.so (one without some change, say), the look-up table also gives
#    that module's instructions per call and how many more it takes, counted
#    the same way in the same run: what the change buys.
# Usage: scripts/bench.sh [min seconds per Google Benchmark case, default 0.2]
set -euo pipefail
peer=${BENCH_PEER_MODULE:+$(cd "$BENCH_PEER_MODULE" && pwd)}
[ -z "$peer" ] || [ -f "$peer/syslang.so" ] || { echo "no syslang.so in $peer" >&2; exit 1; }
cd "$(dirname "$0")/.."
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
need cmake ninja valgrind callgrind_annotate awk
min_time="${1:-0.2}"
build=build/bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# What the benchmarks run, and nothing else of the tree.
cmake --build "$build" -j2 --target syslang_bench catalog_bench gettext_lookups syslang mktcf \
  psectl psectl_open_close poesim >/dev/null

for exe in $(find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort); do
  case "${exe##*/}" in psectl_open_close | gettext_lookups) continue ;; esac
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

# Catalog look-ups through the interpreter against glibc.
ucode=$(sed -n 's/^UCODE_PROGRAM:FILEPATH=//p' "$build/CMakeCache.txt")
gettext_lookups="$build/bench/catalog/gettext_lookups"
[ -x "$ucode" ] && [ -x "$gettext_lookups" ] && [ -f "$build/syslang/syslang.so" ] ||
  { echo "look-up benchmark not built (no interpreter?)" >&2; exit 1; }
script_lookups() { "$ucode" -L "$build/syslang" bench/catalog/lookups.uc "$@"; }
# per_call OUT PATTERN CALLS_PER_PASS PASSES COMMAND...: instructions per
# call of the functions matching PATTERN, inclusive, over PASSES passes
# after the first (the difference of a run of 1 + PASSES passes and a run
# of one pass).
per_call() {
  local out=$1 pattern=$2 calls=$3 passes=$4 one more
  shift 4
  valgrind --tool=callgrind --toggle-collect="$pattern" --callgrind-out-file="$out.1" \
    "$@" 1 >/dev/null 2>"$out.log"
  valgrind --tool=callgrind --toggle-collect="$pattern" --callgrind-out-file="$out.n" \
    "$@" $((passes + 1)) >/dev/null 2>>"$out.log"
  one=$(sed -n 's/^summary: *//p' "$out.1") more=$(sed -n 's/^summary: *//p' "$out.n")
  awk -v a="$one" -v b="$more" -v n=$((calls * passes)) 'BEGIN { printf "%.0f", (b - a) / n }'
}
# passes_for CALLS_PER_PASS TARGET: passes that make at least TARGET calls.
passes_for() { echo $((($2 + $1 - 1) / $1)); }
field() { sed -n "s/^$1 //p"; }

lookup_rows=()
unresolved=
for catalog in glib20 coreutils; do
  mo=/usr/share/locale/de/LC_MESSAGES/$catalog.mo
  [ -f "$mo" ] || { echo "$mo is not installed" >&2; exit 1; }
  tag=${catalog:0:2}_de domain=bench_$catalog
  mkdir -p "$work/$tag" "$work/locale/de/LC_MESSAGES"
  "$build/tools/mktcf/mktcf" -k -o "$work/$tag/$catalog.$tag.tcf" "$mo" 2>/dev/null
  cp "$mo" "$work/locale/de/LC_MESSAGES/$domain.mo"
  "$gettext_lookups" messages "$mo" >"$work/$tag.json"
  singular=$(sed -n '/^"plural"/q; /^\[/p' "$work/$tag.json" | wc -l)
  plural=$(sed -n '/^"plural"/,$p' "$work/$tag.json" | grep -c '^\[')
  glibc_time=$("$gettext_lookups" time "$work/locale" "$domain" \
    "$(passes_for "$singular" 20000)" 9)
  for kind in translate ntranslate; do
    if [ "$kind" = translate ]; then calls=$singular glibc=dgettext; else calls=$plural glibc=dngettext; fi
    passes=$(passes_for "$calls" 2000)
    module_instr=$(per_call "$work/cg.$tag.$kind" "*fn_$kind(*" "$calls" "$passes" \
      "$ucode" -L "$build/syslang" bench/catalog/lookups.uc count "$kind" "$work/$tag" "$tag" \
      "$work/$tag.json")
    peer_column=""
    if [ -n "$peer" ]; then
      peer_instr=$(per_call "$work/cg.$tag.$kind.peer" "*fn_$kind(*" "$calls" "$passes" \
        "$ucode" -L "$peer" bench/catalog/lookups.uc count "$kind" "$work/$tag" "$tag" \
        "$work/$tag.json")
      peer_column=$(printf ' %8d %+6.1f%%' "$peer_instr" \
        "$(awk -v a="$peer_instr" -v b="$module_instr" 'BEGIN { print 100 * (a - b) / b }')")
    fi
    glibc_instr=$(per_call "$work/cg.$tag.$glibc" "$glibc" "$calls" "$passes" \
      "$gettext_lookups" count "$glibc" "$work/locale" "$domain")
    times=$(script_lookups time "$kind" "$work/$tag" "$tag" "$work/$tag.json" \
      "$(passes_for "$calls" 20000)" 9)
    glibc_ns=$(field "$glibc" <<<"$glibc_time")
    spread=$(field spread <<<"$times")
    # The module's time is a difference of two loops' times: at or below their own spread
    # (or below zero) the machine cannot resolve it, and no figure is printed for it.
    module_ns=$(awk -v a="$(field "$kind" <<<"$times")" -v b="$(field type <<<"$times")" \
      -v s="$spread" 'BEGIN { d = a - b; if (d <= s || d <= 0) print "n/r"; else printf "%.1f", d }')
    time_ratio=n/r
    [ "$module_ns" = n/r ] || time_ratio=$(awk -v a="$module_ns" -v b="$glibc_ns" \
      'BEGIN { printf "%.2fx", a / b }')
    if [ "$module_ns" = n/r ]; then unresolved=1; fi
    lookup_rows+=("$(printf '%-10s %-4s %-11s %8d %8d %7.2fx %9s %9.1f %8s %9.1f %8.1f' \
      "$catalog" de "$kind" "$module_instr" "$glibc_instr" \
      "$(awk -v a="$module_instr" -v b="$glibc_instr" 'BEGIN { print a / b }')" \
      "$module_ns" "$glibc_ns" "$time_ratio" "$(field type <<<"$times")" "$spread")$peer_column")
  done
done
echo "=== catalog look-ups per call: the module from a script in the interpreter vs glibc"
echo "    (glibc: dgettext for translate, dngettext for ntranslate; instructions by callgrind,"
echo "    inclusive; module time: the script loop less the same loop calling type())"
[ -z "$peer" ] || echo "    (peer: $peer/syslang.so, its instructions and how many more than the module's)"
printf '%-10s %-4s %-11s %8s %8s %8s %9s %9s %8s %9s %8s%s\n' catalog lang function \
  "instr" glibc ratio "ns" glibc ratio "type() ns" "spread" "${peer:+     peer   more}"
printf '%s\n' "${lookup_rows[@]}"
echo "    (spread: how far the median of nine rounds lies above the fastest, in whichever of the"
echo "    two script loops moves more; a module time at or below it is no measure)"
[ -z "$unresolved" ] ||
  echo "    n/r: not resolvable on this machine now: the module's time is within the loops' spread"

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
