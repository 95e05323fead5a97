#!/bin/sh
# The sample page's web server set-up (samples/webui/files/webui-sample.defaults) under the
# router's own `uci` command, on a copy of a router's uhttpd configuration: run twice, the
# page is served at /poe once, an existing JSON-RPC prefix is kept, and a configuration
# without the main instance is left alone.
# Usage: defaults_test.sh SOURCE_DIR UCI_PROGRAM WORK_DIR
set -eu
src=$1 uci_program=$2 work=$3
script=$src/samples/webui/files/webui-sample.defaults

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/config" "$work/bin"
# `uci` of the script, on the test's configuration directory.
printf '#!/bin/sh\nexec "%s" -c "%s" "$@"\n' "$uci_program" "$work/config" >"$work/bin/uci"
chmod 755 "$work/bin/uci"
get() { "$work/bin/uci" -q get "$1" || true; }

cat >"$work/config/uhttpd" <<'CONF'
config uhttpd 'main'
	list listen_http '0.0.0.0:80'
	option home '/www'
	list ucode_prefix '/cgi-bin/luci=/usr/share/ucode/luci/uhttpd.uc'
CONF
PATH=$work/bin:$PATH sh "$script"
PATH=$work/bin:$PATH sh "$script"
[ "$(get uhttpd.main.ucode_prefix)" = "/cgi-bin/luci=/usr/share/ucode/luci/uhttpd.uc /poe=/usr/share/webui-sample/handler.uc" ] ||
  fail "ucode_prefix after two runs: $(get uhttpd.main.ucode_prefix)"
[ "$(get uhttpd.main.ubus_prefix)" = /ubus ] || fail "no ubus_prefix"

"$work/bin/uci" set uhttpd.main.ubus_prefix=/rpc
"$work/bin/uci" commit uhttpd
PATH=$work/bin:$PATH sh "$script"
[ "$(get uhttpd.main.ubus_prefix)" = /rpc ] || fail "an existing ubus_prefix was changed"

printf "config uhttpd 'other'\n\toption home '/srv'\n" >"$work/config/uhttpd"
cp "$work/config/uhttpd" "$work/expected"
PATH=$work/bin:$PATH sh "$script"
cmp -s "$work/config/uhttpd" "$work/expected" || fail "a configuration without 'main' was changed"
echo "web server set-up: ok"
