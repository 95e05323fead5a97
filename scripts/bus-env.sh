#!/usr/bin/env bash
# A private system bus with the PoE object on it, for the bus tests, the demo and web tests:
# ubusd and rpcd (the router's own, from the native build of its libraries) on a socket in a
# directory of your choice, with the ACL file poed/acl.json, and poed, the owner of the
# controller, publishing `poe` with the controller simulator preloaded.
#
#   scripts/bus-env.sh start DIR   start the daemons; returns once `poe` and rpcd's own objects
#                                    answer on the bus
#   scripts/bus-env.sh stop DIR    stop them and everything they started
#   scripts/bus-env.sh run DIR CMD [ARG]...
#                                    start, run CMD with BUS_SOCKET set, stop whatever happens
#                                    (trap on exit; INT or TERM also end CMD); CMD's status
#   scripts/bus-env.sh kill DIR NAME [SIGNAL]
#                                    end one daemon (ubusd, rpcd or poed) with SIGNAL (default
#                                    TERM; KILL after 2 s), as a crash or procd's stop would
#   scripts/bus-env.sh launch DIR NAME
#                                    start that daemon again, as procd would; returns once it
#                                    answers (poed: once `poe` is on the bus)
#
# Needs root: rpcd runs in a private mount namespace. Ends with status 77 (the tests' "skip")
# when it cannot run here: not root, no mount namespace, daemons or psectl not built.
# Settings, from the environment:
#   BUS_PREFIX    the daemons' prefix (default: build/realdeps/native/prefix of this checkout)
#   BUS_BUILD     build directory with psectl, poed and the simulator (default: build/default)
#   BUS_BOARD     simulated board when DIR/sim/sim.conf is missing, a row of the board table:
#                 0 (4 ports, protocol 2), 1 (4 ports, protocol 3; default), 2 (8 ports); the
#                 simulator names it in the board-name file
#   BUS_POED_NETNS  a network namespace to run poed in (ip netns exec), for tests of what
#                 poed reaches over the network
#   BUS_LAUNCHER  a command the built programs (poed, DIR/psectl) run under, words split at
#                 spaces: the emulator of another target's build
#   BUS_POED_LAUNCHER  a command poed alone runs under instead, e.g. valgrind's
#   BUS_LIFETIME  seconds after which the daemons stop on their own (default 600), so that
#                 nothing outlives a test that was killed
#
# DIR (created if missing; prepare the inputs before `start`):
#   ubus.sock            the bus:  ubus -s DIR/ubus.sock -S call poe info
#   sim/                 the simulator's root (POESIM_ROOT): tmp/sysinfo/board_name, sim.conf,
#                        etc/config/network, etc/config/poe (poed's settings; without it poed
#                        reads the controller every BUS_INTERVAL seconds, default 1)
#                        (sim/README.md); sim.log is its frame log
#   rpcd.config          rpcd's logins, as /etc/config/rpcd (empty when missing)
#   acl.d/*.json         ACL files for rpcd besides poed/acl.json
#   psectl               the built psectl under the simulator, for trying it beside poed
#   ubusd.log, rpcd.log, poed.log  the daemons' output, appended (poed's log lines);
#                        pids: their process groups, a line "PGID NAME" each
#
# rpcd loads plugins and ACL files from PREFIX/share and reads /etc/config/rpcd; in its mount
# namespace PREFIX/share is DIR/share (a copy of the prefix's share with rpcd/acl.d/poe.json),
# /etc is an overlay with its own config/rpcd, and /run is empty. Nothing outside DIR is
# written, and the shared prefix stays as it is.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
prefix=${BUS_PREFIX:-$root/build/realdeps/native/prefix}
build=${BUS_BUILD:-$root/build/default}
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. "$here/need.sh"

skip() {
  echo "bus-env: $*: skipped" >&2
  exit 77
}

# Inside the new mount namespace, as the last step before rpcd (see start).
rpcd_in_namespace() {
  local dir=$1 ns=$1/ns
  mount -t tmpfs tmpfs "$ns"
  mkdir "$ns/etc" "$ns/work"
  mount -t overlay overlay -o "lowerdir=/etc,upperdir=$ns/etc,workdir=$ns/work" /etc
  mkdir -p /etc/config
  cp "$dir/rpcd.config" /etc/config/rpcd
  mount --bind "$dir/share" "$prefix/share"
  mount -t tmpfs tmpfs /run
  exec "$prefix/sbin/rpcd" -s "$dir/ubus.sock"
}

# daemon DIR NAME CMD...: runs CMD as the leader of a new process group, bounded in time, with
# its output appended to DIR/NAME.log, and records the group as NAME's in DIR/pids.
daemon() {
  local dir=$1 name=$2
  shift 2
  setsid timeout -k 2 "${BUS_LIFETIME:-600}" "$@" >>"$dir/$name.log" 2>&1 </dev/null &
  { grep -v " $name\$" "$dir/pids" 2>/dev/null || true; echo "$! $name"; } >"$dir/pids.new"
  mv "$dir/pids.new" "$dir/pids"
}

ubus() { "$prefix/bin/ubus" -s "$1/ubus.sock" -t 1 "${@:2}" >/dev/null 2>&1; }

# Whether daemon NAME of DIR answers: ubusd its socket, rpcd its own objects, poed `poe`.
answers() {
  case $2 in
    ubusd) ubus "$1" list ;;
    rpcd) ubus "$1" call session list && ubus "$1" list uci ;;
    poed) ubus "$1" list poe ;;
  esac
}

# Starts daemon NAME of DIR (ubusd, rpcd or poed) and waits up to 10 s for it to answer.
launch() {
  local dir=$1 name=$2 i
  case $name in
    ubusd)
      rm -f "$dir/ubus.sock"
      daemon "$dir" ubusd "$prefix/sbin/ubusd" -s "$dir/ubus.sock"
      ;;
    rpcd) daemon "$dir" rpcd unshare -m --propagation private "$here/bus-env.sh" _rpcd "$dir" ;;
    poed) poed_start "$dir" ;;
    *)
      echo "bus-env: no daemon $name (ubusd, rpcd or poed)" >&2
      return 2
      ;;
  esac
  for ((i = 0; i < 200; i++)); do
    answers "$dir" "$name" && return 0
    sleep 0.05
  done
  echo "bus-env: $name did not come up; it said:" >&2
  cat "$dir/$name.log" >&2 || true
  return 1
}

# The process group of daemon NAME of DIR, from DIR/pids.
group_of() { awk -v n="$2" '$2 == n { print $1 }' "$1/pids" 2>/dev/null; }

# What start and launch run: rpcd's namespace, the daemons' process groups, poed's network
# namespace when one is asked for.
need_for_start() {
  need mount ps awk
  [ -z "${BUS_POED_NETNS:-}" ] || need ip
}

start() {
  local dir=$1 f i
  [ "$(id -u)" = 0 ] || skip "rpcd's mount namespace needs root"
  need_for_start
  for f in "$prefix/sbin/ubusd" "$prefix/sbin/rpcd" "$prefix/bin/ubus" "$build/psectl/psectl" \
    "$build/poed/poed" "$build/sim/libpoesim.so"; do
    [ -e "$f" ] || skip "$f is not built"
  done
  unshare -m true 2>/dev/null || skip "no private mount namespace here"

  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if ((${#dir} > 97)); then
    echo "bus-env: $dir is too long a path for the bus socket in it (at most 97 bytes)" >&2
    return 1
  fi
  if [ -f "$dir/pids" ]; then
    echo "bus-env: $dir is already running (stop it first)" >&2
    return 1
  fi

  mkdir -p "$dir/sim/var/run"  # poed's record of the ports a cycle has cut
  if [ ! -f "$dir/sim/sim.conf" ]; then
    mkdir -p "$dir/sim/tmp/sysinfo" "$dir/sim/etc/config"
    printf 'board=%s\nboard_name=auto\n' "${BUS_BOARD:-1}" >"$dir/sim/sim.conf"
  fi
  if [ ! -f "$dir/sim/etc/config/poe" ]; then
    mkdir -p "$dir/sim/etc/config"
    printf "config daemon\n\toption interval '%s'\n" "${BUS_INTERVAL:-1}" >"$dir/sim/etc/config/poe"
  fi
  cat >"$dir/psectl" <<EOF
#!/bin/sh
POESIM_ROOT='$dir/sim' LD_PRELOAD='$build/sim/libpoesim.so' exec ${BUS_LAUNCHER:-} '$build/psectl/psectl' "\$@"
EOF
  chmod 755 "$dir/psectl"
  [ -f "$dir/rpcd.config" ] || : >"$dir/rpcd.config"

  rm -rf "$dir/share"
  mkdir -p "$dir/share/rpcd/acl.d" "$dir/ns"
  cp -R "$prefix/share/." "$dir/share/"
  install -m 644 "$root/poed/acl.json" "$dir/share/rpcd/acl.d/poe.json"
  for f in "$dir"/acl.d/*.json; do
    [ -e "$f" ] && install -m 644 "$f" "$dir/share/rpcd/acl.d/"
  done

  rm -f "$dir"/ubusd.log "$dir"/rpcd.log "$dir"/poed.log
  # poed last: the bus and rpcd answer before it starts, as at a router's boot.
  for name in ubusd rpcd poed; do
    launch "$dir" "$name" || {
      stop "$dir"
      return 1
    }
  done
}

# Starts poed on the bus with the simulator preloaded, as a daemon of its own.
poed_start() {
  local dir=$1
  local netns=() launcher=()
  [ -z "${BUS_POED_NETNS:-}" ] || netns=(ip netns exec "$BUS_POED_NETNS")
  read -r -a launcher <<<"${BUS_POED_LAUNCHER:-${BUS_LAUNCHER:-}}"
  daemon "$dir" poed "${netns[@]}" env POESIM_ROOT="$dir/sim" \
    LD_PRELOAD="$build/sim/libpoesim.so" "${launcher[@]}" "$build/poed/poed" -s "$dir/ubus.sock" -e
}

# Whether process group $1 has a member that is not a zombie (an ended process whose parent,
# here the system's init, has not collected it yet).
alive() {
  ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

# end_group PGID [SIGNAL]: signals the group (TERM by default), then KILL after 2 s.
end_group() {
  local pid=$1 i
  kill "-${2:-TERM}" -- "-$pid" 2>/dev/null || return 0
  for ((i = 0; i < 40; i++)); do
    alive "$pid" || return 0
    sleep 0.05
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
}

stop() {
  local dir=$1 pid _
  [ -f "$dir/pids" ] || return 0
  need ps awk
  tac "$dir/pids" | while read -r pid _; do end_group "$pid"; done
  rm -f "$dir/pids" "$dir/ubus.sock"
}

# Ends daemon NAME of DIR: SIGNAL to its process group, then waits for the group to end.
kill_daemon() {
  local dir=$1 name=$2 sig=${3:-TERM} pid
  need ps awk
  pid=$(group_of "$dir" "$name")
  [ -n "$pid" ] || {
    echo "bus-env: $name is not running in $dir" >&2
    return 1
  }
  end_group "$pid" "$sig"
  grep -v " $name\$" "$dir/pids" >"$dir/pids.new" || true
  mv "$dir/pids.new" "$dir/pids"
}

case "${1:-}" in
  start) start "${2:?usage: bus-env.sh start DIR}" ;;
  stop) stop "${2:?usage: bus-env.sh stop DIR}" ;;
  run)
    dir=${2:?usage: bus-env.sh run DIR CMD [ARG]...}
    shift 2
    cmd=
    trap 'stop "$dir"' EXIT
    trap '[ -z "$cmd" ] || kill -TERM "$cmd" 2>/dev/null; exit 130' INT TERM
    start "$dir"
    # In the background, so that a signal stops the daemons at once rather than after CMD.
    BUS_SOCKET=$(cd "$dir" && pwd)/ubus.sock "$@" <&0 &
    cmd=$!
    wait "$cmd"
    ;;
  kill) kill_daemon "$(cd "${2:?usage: bus-env.sh kill DIR NAME [SIGNAL]}" && pwd)" "${3:?name}" "${4:-TERM}" ;;
  launch)
    need_for_start
    launch "$(cd "${2:?usage: bus-env.sh launch DIR NAME}" && pwd)" "${3:?name}"
    ;;
  _rpcd) rpcd_in_namespace "$2" ;;
  *)
    echo "usage: bus-env.sh start DIR | stop DIR | run DIR CMD [ARG]... | kill DIR NAME [SIGNAL] | launch DIR NAME" >&2
    exit 2
    ;;
esac
