#!/usr/bin/env bash
# The sample PoE page (samples/webui) served by the router's web server, for the browser test
# and the demo: the private system bus of scripts/bus-env.sh (ubusd, rpcd with the ACL
# files, poed publishing `poe` with the controller simulator preloaded) and uhttpd on
# 127.0.0.1 with the page's request handler at /poe, its style and script under
# /webui-sample/, and the bus's JSON-RPC endpoint at /ubus (/ubus/subscribe/poe: the object's
# notifications as server-sent events).
#
#   scripts/web-env.sh start DIR   start everything; prints the page's URL (also in DIR/url)
#   scripts/web-env.sh stop DIR    stop everything (uhttpd, poed, rpcd, ubusd)
#   scripts/web-env.sh kill DIR NAME [SIGNAL]
#                                  end one daemon: uhttpd, or ubusd, rpcd or poed as bus-env.sh
#                                  kill does (SIGNAL, default TERM; KILL after 2 s)
#   scripts/web-env.sh launch DIR NAME
#                                  start it again, as procd would: uhttpd on the port it had
#                                  (DIR/url), the others as bus-env.sh launch does; returns once
#                                  it answers
#
# Needs root (private mount namespaces); ends with status 77 when it cannot run here.
# Settings, from the environment: BUS_PREFIX, BUS_BUILD, BUS_BOARD, BUS_INTERVAL, BUS_LIFETIME
# as for bus-env.sh (the build directory also gives mktcf and syslang.so). DIR must be a short
# path (the bus socket is in it); DIR/sim is the simulator's root, as there.
#
# Logins, password "secret": `admin` (group poe: read and write), `viewer` (poe: read only).
# As on a router, the group `unauthenticated` may call `session login`, which logging in over
# HTTP needs (rpcd's own ACL file), and, by the page's ACL file, subscribe to `poe`.
#
# What the firmware installs is staged in DIR/stage as on the router: the handler and its
# templates in usr/share/webui-sample, the catalogs in usr/share/syslang/i18n, the style and
# script in www/webui-sample; its ACL file goes to rpcd (DIR/acl.d). uhttpd runs in a mount
# namespace of its own where /usr/share is an overlay with the staged files, the interpreter's
# module directory holds syslang.so, and /run/ubus/ubus.sock (the bus's default address) leads
# to the private bus: so the handler runs unchanged, with the paths it has on a router.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
prefix=${BUS_PREFIX:-$root/build/realdeps/native/prefix}
build=${BUS_BUILD:-$root/build/default}
sample=$root/samples/webui
# shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
. "$here/need.sh"

skip() {
  echo "web-env: $*: skipped" >&2
  exit 77
}

# Inside uhttpd's mount namespace (see start).
uhttpd_in_namespace() {
  local dir=$1 port=$2 ns=$1/ns-web
  mount -t tmpfs tmpfs "$ns"
  mkdir "$ns/share" "$ns/work"
  cp -R "$dir/stage/usr/share/." "$ns/share/"
  mount -t overlay overlay -o "lowerdir=/usr/share,upperdir=$ns/share,workdir=$ns/work" /usr/share
  mount --bind "$dir/stage/ucode" "$prefix/lib/ucode"
  mount -t tmpfs tmpfs /run
  mkdir /run/ubus
  ln -s "$dir/ubus.sock" /run/ubus/ubus.sock
  LD_LIBRARY_PATH=$prefix/lib exec "$prefix/bin/uhttpd" -f -p "127.0.0.1:$port" \
    -h "$dir/stage/www" -o /poe -O /usr/share/webui-sample/handler.uc \
    -u /ubus -U "$dir/ubus.sock" -t 30 -n 8
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The sample installed as its CMake build installs it, with this build's mktcf and the catalog
# helpers of the source tree.
stage() {
  local dir=$1 st=$1/stage
  rm -rf "$st" "$dir/sample"
  {
    cmake -S "$sample" -B "$dir/sample" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_MODULE_PATH="$root/tools/mktcf" -DTCF_MKTCF="$build/tools/mktcf/mktcf"
    cmake --build "$dir/sample"
    DESTDIR=$st cmake --install "$dir/sample"
  } >"$dir/sample.log" 2>&1 || {
    echo "web-env: the sample did not build; its build said:" >&2
    cat "$dir/sample.log" >&2
    return 1
  }
  mkdir "$st/ucode"
  cp -R "$prefix/lib/ucode/." "$st/ucode/"
  cp "$build/syslang/syslang.so" "$st/ucode/"
}

logins() {
  local user password_hash
  password_hash=$(openssl passwd -6 -salt webuitest secret)
  for user in admin:write viewer:; do
    printf "config login\n\toption username '%s'\n\toption password '%s'\n\tlist read 'poe'\n" \
      "${user%%:*}" "$password_hash"
    [ -z "${user#*:}" ] || printf "\tlist write 'poe'\n"
    echo
  done
}

start() {
  local dir=$1 port i pid
  [ "$(id -u)" = 0 ] || skip "the mount namespaces need root"
  # The sample's build, the logins' password hash, a free port, the server's answer; and
  # what bus-env.sh start needs, asked here before anything is set up.
  need cmake ninja openssl python3 curl mount ps awk
  for f in "$prefix/bin/uhttpd" "$prefix/lib/uhttpd_ucode.so" "$prefix/lib/uhttpd_ubus.so" \
    "$build/syslang/syslang.so" "$build/tools/mktcf/mktcf"; do
    [ -e "$f" ] || skip "$f is not built"
  done
  mkdir -p "$dir/acl.d" "$dir/ns-web"
  dir=$(cd "$dir" && pwd)

  cat >"$dir/acl.d/unauthenticated.json" <<'EOF'
{
	"unauthenticated": {
		"description": "Logging in",
		"read": { "ubus": { "session": [ "access", "login" ] } }
	}
}
EOF
  install -m 644 "$sample/files/webui-sample.acl.json" "$dir/acl.d/webui-sample.json"
  logins >"$dir/rpcd.config"
  stage "$dir"

  bash "$root/scripts/bus-env.sh" start "$dir" || return $?

  # The port is free when chosen; should another program take it first, uhttpd ends at once
  # and another port is tried.
  for _ in 1 2 3; do
    port=$(free_port)
    pid=$(setsid timeout -k 2 "${BUS_LIFETIME:-600}" unshare -m --propagation private \
      "$here/web-env.sh" _uhttpd "$dir" "$port" >"$dir/uhttpd.log" 2>&1 </dev/null &
      echo $!)
    echo "$pid uhttpd" >>"$dir/pids"
    for ((i = 0; i < 100; i++)); do
      if curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/webui-sample/poe.css"; then
        echo "http://127.0.0.1:$port/poe" | tee "$dir/url"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  echo "web-env: uhttpd did not come up; it said:" >&2
  cat "$dir/uhttpd.log" >&2 || true
  stop "$dir"
  return 1
}

# Runs only bus-env.sh stop, which asks for what it needs.
stop() {
  bash "$root/scripts/bus-env.sh" stop "$1"
  rm -f "$1/url"
}

# uhttpd_launch DIR PORT: starts uhttpd of DIR on 127.0.0.1:PORT, in a mount namespace of its
# own and bounded in time, as the daemon `uhttpd` of DIR/pids, with its output appended to
# DIR/uhttpd.log; returns once it serves the page's style, or 1 when it ended first or did not
# answer within 10 s.
uhttpd_launch() {
  local dir=$1 port=$2 pid i
  pid=$(setsid timeout -k 2 "${BUS_LIFETIME:-600}" unshare -m --propagation private \
    "$here/web-env.sh" _uhttpd "$dir" "$port" >>"$dir/uhttpd.log" 2>&1 </dev/null &
    echo $!)
  { grep -v ' uhttpd$' "$dir/pids" || true; echo "$pid uhttpd"; } >"$dir/pids.new"
  mv "$dir/pids.new" "$dir/pids"
  for ((i = 0; i < 100; i++)); do
    curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/webui-sample/poe.css" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts daemon NAME of DIR again; uhttpd on the port of DIR/url, so that open pages find it.
launch() {
  local dir=$1 name=$2 port
  [ "$name" = uhttpd ] || {
    bash "$root/scripts/bus-env.sh" launch "$dir" "$name"
    return
  }
  port=$(sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)/poe$|\1|p' "$dir/url" 2>/dev/null)
  [ -n "$port" ] || {
    echo "web-env: $dir was not started (no DIR/url)" >&2
    return 1
  }
  uhttpd_launch "$dir" "$port" && return 0
  echo "web-env: uhttpd did not come up on port $port; it said:" >&2
  cat "$dir/uhttpd.log" >&2 || true
  return 1
}

case "${1:-}" in
  start) start "${2:?usage: web-env.sh start DIR}" ;;
  stop) stop "${2:?usage: web-env.sh stop DIR}" ;;
  # bus-env.sh ends any daemon of DIR/pids by its name, uhttpd too.
  kill) bash "$root/scripts/bus-env.sh" kill "${2:?usage: web-env.sh kill DIR NAME [SIGNAL]}" "${3:?name}" "${4:-TERM}" ;;
  launch) launch "$(cd "${2:?usage: web-env.sh launch DIR NAME}" && pwd)" "${3:?name}" ;;
  _uhttpd) uhttpd_in_namespace "$2" "$3" ;;
  *)
    echo "usage: web-env.sh start DIR | stop DIR | kill DIR NAME [SIGNAL] | launch DIR NAME" >&2
    exit 2
    ;;
esac
