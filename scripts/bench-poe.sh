#!/usr/bin/env bash
# The PoE subsystem where users meet it, measured side by side in one run
# (ratios: the machine is shared and noisy), on the default build:
#  - `ubus call poe info` against a trivial call of rpcd (`session list`),
#    100 calls of each in rounds of 20, each call a `ubus` process as a
#    script or a shell user makes it; with BEFORE, also the `poe` object of
#    that checkout (its own bus-env.sh and build/default) in the same rounds;
#  - `info` while another program keeps the device and a `set` waits for it,
#    against `info` when the device is free, in the same rounds (with BEFORE,
#    that checkout's too, in fewer calls: each may wait for the device);
#  - views of the PoE page (scripts/web-env.sh: uhttpd, the handler, the
#    bus), 200 in a row with curl, as views per second; with BEFORE, that
#    checkout's page in the same rounds;
#  - poed's cost at the default interval (2 seconds): instructions of one
#    reading of the controller (callgrind, the exchange sequence inclusive, the
#    simulator's work taken out), and the CPU time poed takes while it
#    reads the controller every second, from the kernel's count (with the
#    simulator's work, which a real controller does in the kernel), scaled
#    to an hour at the default interval.
# Needs root (bus-env.sh). Usage: scripts/bench-poe.sh [BEFORE_CHECKOUT]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. scripts/need.sh
need curl awk flock valgrind callgrind_annotate
before=${1:-}
build=build/default
prefix=build/realdeps/native/prefix
ubus=$prefix/bin/ubus
for f in "$build/poed/poed" "$build/sim/libpoesim.so" "$ubus"; do
  [ -e "$f" ] || { echo "bench-poe: $f is not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/bench-poe.XXXXXX)
buses=() webs=()
# env_script TREE NAME: the checkout's bus-env.sh or web-env.sh (checkouts from before they moved
# to scripts/ keep them under tests/).
env_script() {
  local tree=$1 name=$2
  if [ -f "$tree/scripts/$name" ]; then echo "$tree/scripts/$name"
  elif [ "$name" = bus-env.sh ]; then echo "$tree/tests/bus/$name"
  else echo "$tree/tests/webui/$name"; fi
}
cleanup() {
  for b in "${buses[@]}"; do bash "$(env_script "${b%%|*}" bus-env.sh)" stop "${b#*|}" || true; done
  for w in "${webs[@]}"; do bash "$(env_script "${w%%|*}" web-env.sh)" stop "${w#*|}" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# bus TREE DIR INTERVAL: a private bus of that checkout on the 8-port board.
bus() {
  local tree=$1 dir=$2
  mkdir -p "$dir/sim/tmp/sysinfo" "$dir/sim/etc/config"
  echo mikrotik,rb5009upr >"$dir/sim/tmp/sysinfo/board_name"
  echo board=2 >"$dir/sim/sim.conf"
  printf "config daemon\n\toption interval '%s'\n" "$3" >"$dir/sim/etc/config/poe"
  (cd "$tree" && bash "$(env_script "$tree" bus-env.sh)" start "$dir")
  buses+=("$tree|$dir")
}
# calls SOCKET N OBJECT METHOD: seconds for N calls in a row.
calls() {
  local start=$EPOCHREALTIME i
  for ((i = 0; i < $2; i++)); do "$ubus" -s "$1" -S call "$3" "$4" >/dev/null; done
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a + b }'; }
# held_calls DIR N: seconds for N `poe info` calls in a row while another program keeps the
# device of DIR's bus and a `set` waits for it (sets are asked for again as they end).
held_calls() {
  local dir=$1 lock setter seconds
  exec {lock}>"$dir/sim/device.dev.spidev2.0"
  flock -x "$lock"
  (while :; do "$ubus" -s "$dir/ubus.sock" -S call poe set '{"port":7,"mode":"auto"}'; done) >/dev/null 2>&1 &
  setter=$!
  sleep 0.3
  seconds=$(calls "$dir/ubus.sock" "$2" poe info)
  kill "$setter"
  wait "$setter" 2>/dev/null || true
  exec {lock}>&-
  echo "$seconds"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

bus "$PWD" "$work/now" 2
[ -z "$before" ] || bus "$(cd "$before" && pwd)" "$work/before" 2
now=0 trivial=0 old=0 held=0 old_held=0
for _ in 1 2 3 4 5; do
  now=$(sum "$now" "$(calls "$work/now/ubus.sock" 20 poe info)")
  trivial=$(sum "$trivial" "$(calls "$work/now/ubus.sock" 20 session list)")
  [ -z "$before" ] || old=$(sum "$old" "$(calls "$work/before/ubus.sock" 20 poe info)")
done
# Then with the device kept: a set still waiting for it afterwards would hold up the calls
# above in the checkout before.
for _ in 1 2 3 4 5; do
  held=$(sum "$held" "$(held_calls "$work/now" 20)")
  [ -z "$before" ] || old_held=$(sum "$old_held" "$(held_calls "$work/before" 2)")
done
# Page views: the German page of the 4-port board.
web() {
  local tree=$1 dir=$2
  mkdir -p "$dir"
  (cd "$tree" && BUS_BOARD=1 bash "$(env_script "$tree" web-env.sh)" start "$dir" >/dev/null)
  webs+=("$tree|$dir")
}
views() {
  local start=$EPOCHREALTIME i
  for ((i = 0; i < $2; i++)); do curl -sf -o /dev/null -H 'Accept-Language: de' "$1" || return 1; done
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }'
}
for b in "${buses[@]}"; do bash "$(env_script "${b%%|*}" bus-env.sh)" stop "${b#*|}"; done
buses=()
web "$PWD" "$work/web-now"
page_now=$(cat "$work/web-now/url")
if [ -n "$before" ]; then
  web "$(cd "$before" && pwd)" "$work/web-before"
  page_old=$(cat "$work/web-before/url")
fi
view_now=0 view_old=0
for _ in 1 2 3 4 5; do
  view_now=$(sum "$view_now" "$(views "$page_now" 40)")
  [ -z "$before" ] || view_old=$(sum "$view_old" "$(views "$page_old" 40)")
done
for w in "${webs[@]}"; do bash "$(env_script "${w%%|*}" web-env.sh)" stop "${w#*|}"; done

echo "=== 100 bus calls in a row (seconds; ratio to rpcd's session list)"
printf '%-32s %8s %7s\n' call seconds ratio
printf '%-32s %8s %7s\n' "poe info (poed)" "$now" "$(ratio "$now" "$trivial")"
[ -z "$before" ] || printf '%-32s %8s %7s\n' "poe info (before)" "$old" "$(ratio "$old" "$trivial")"
printf '%-32s %8s %7s\n' "session list (rpcd)" "$trivial" 1.00
echo "=== poe info while another program keeps the device and a set waits (seconds per 100 calls;"
echo "    ratio to poe info with the device free)"
printf '%-32s %8s %7s\n' "poe info, device kept (poed)" "$held" "$(ratio "$held" "$now")"
[ -z "$before" ] || printf '%-32s %8s %7s\n' "poe info, device kept (before)" \
  "$(awk -v t="$old_held" 'BEGIN { printf "%.4f", t * 10 }')" "$(ratio "$(awk -v t="$old_held" 'BEGIN { print t * 10 }')" "$old")"
echo "=== 200 views of the PoE page in a row"
printf '%-32s %8s %9s\n' page seconds "views/s"
printf '%-32s %8s %9s\n' "now (poed)" "$view_now" "$(awk -v t="$view_now" 'BEGIN { printf "%.1f", 200 / t }')"
[ -z "$before" ] || printf '%-32s %8s %9s\n' before "$view_old" \
  "$(awk -v t="$view_old" 'BEGIN { printf "%.1f", 200 / t }')"

# poed alone on a bus of its own, reading the controller every second.
own=$work/own
mkdir -p "$own/sim/tmp/sysinfo" "$own/sim/etc/config"
echo mikrotik,rb5009upr >"$own/sim/tmp/sysinfo/board_name"
echo board=2 >"$own/sim/sim.conf"
printf "config daemon\n\toption interval '1'\n" >"$own/sim/etc/config/poe"
"$prefix/sbin/ubusd" -s "$own/ubus.sock" &
ubusd=$!
sleep 0.3
# run_poed SECONDS [PREFIX...]: poed for that long, ended with SIGTERM; prints its CPU
# nanoseconds (the kernel's schedstat) and the readings it made.
run_poed() {
  local seconds=$1 pid cpu
  shift
  rm -f "$own/sim/sim.log"
  POESIM_ROOT=$own/sim LD_PRELOAD=$PWD/$build/sim/libpoesim.so \
    "$@" "$build/poed/poed" -s "$own/ubus.sock" 2>/dev/null &
  pid=$!
  sleep "$seconds"
  cpu=$(awk '{ print $1 }' "/proc/$pid/schedstat" 2>/dev/null || echo 0)
  kill -TERM "$pid"
  wait "$pid" || true
  echo "$cpu $(grep -c ' tx=4100009A' "$own/sim/sim.log")"
}
read -r cpu_ns readings < <(run_poed 20)
read -r _ cg_readings < <(run_poed 12 valgrind --tool=callgrind --toggle-collect='run_sequence(*' \
  --callgrind-out-file="$work/poed.cg")
kill "$ubusd"
total=$(sed -n 's/^summary: *//p' "$work/poed.cg")
simulated=$(callgrind_annotate --inclusive=yes --threshold=100 "$work/poed.cg" 2>/dev/null |
  awk '/:(ioctl|open|open64|close) \[.*libpoesim/ { gsub(",", "", $1); s += $1 } END { print s + 0 }')
per_reading=$(( (total - simulated) / cg_readings ))
per_hour=$(awk -v ns="$cpu_ns" -v n="$readings" 'BEGIN { printf "%.3f", ns / n * 1800 / 1e9 }')
echo "=== poed's cost, 8-port board (11 frames a reading)"
printf '%-58s %12s\n' "instructions of one reading, poed's own (callgrind)" "$per_reading"
printf '%-58s %12s\n' "  the simulator's, taken out" "$(( simulated / cg_readings ))"
printf '%-58s %12s\n' "CPU time of one reading, with the simulator (microseconds)" \
  "$(awk -v ns="$cpu_ns" -v n="$readings" 'BEGIN { printf "%.0f", ns / n / 1000 }')"
printf '%-58s %12s\n' "CPU seconds an hour at the default interval (2 s), at most" "$per_hour"
