#!/bin/sh
# Runs the PoE owner's init script under the recording stand-in of the init
# system's wrapper, with psectl, ubus and logger replaced by recording stubs,
# and checks what it asked of procd, how it ran psectl and ubus and what it
# logged.
# Usage: sh service_test.sh INITSCRIPT RC_COMMON
initscript=$1
rc_common=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

mkdir "$work/bin"
cat >"$work/bin/psectl" <<'STUB'
#!/bin/sh
printf 'psectl %s\n' "$*" >>"$STUB_CALLS"
printf '%b' "$STUB_OUT"
exit "$STUB_STATUS"
STUB
cat >"$work/bin/ubus" <<'STUB'
#!/bin/sh
printf 'ubus %s\n' "$*" >>"$STUB_CALLS"
printf '%b' "$STUB_OUT"
exit "$STUB_STATUS"
STUB
cat >"$work/bin/logger" <<'STUB'
#!/bin/sh
printf 'logger' >>"$STUB_CALLS"
printf ' [%s]' "$@" >>"$STUB_CALLS"
printf '\n' >>"$STUB_CALLS"
STUB
chmod +x "$work/bin/psectl" "$work/bin/ubus" "$work/bin/logger"

# run_action ACTION PSECTL_STATUS PSECTL_OUTPUT: runs the action; its status goes to
# $work/status, procd's calls to $work/procd, the stubs' calls to $work/calls.
run_action() {
	: >"$work/procd"
	: >"$work/calls"
	PATH="$work/bin:$PATH" PROCD_LOG="$work/procd" STUB_CALLS="$work/calls" \
		STUB_STATUS=$2 STUB_OUT=$3 sh "$rc_common" "$initscript" "$1" >"$work/out" 2>&1
	echo $? >"$work/status"
}

# expect WHAT FILE TEXT: FILE must hold exactly TEXT (plus a final newline).
expect() {
	printf '%s\n' "$3" | sed '/^$/d' >"$work/want"
	if ! cmp -s "$work/want" "$work/$2"; then
		echo "FAIL: $1: $2 holds:"
		sed 's/^/    /' "$work/$2"
		echo "  expected:"
		sed 's/^/    /' "$work/want"
		failures=$((failures + 1))
	fi
}

apply='psectl -action load_poe_from_uci'
ok_out='{\n  status: "ok",\n  processed_ports: 1,\n  poe_config: [ on, off, on, on ]\n}\n'
err_out='{\n  error: -22,\n  err_descr: "Can'\''t load UCI->network"\n}\n'
instance="procd_open_instance
procd_set_param command /usr/sbin/poed
procd_set_param respawn
procd_close_instance"

run_action start 0 "$ok_out"
expect "start applies the stored modes once, before poed owns the controller" calls "$apply"
expect "start declares poed, to be started again whenever it ends, and the reload triggers" procd \
	"procd_open_service poed
$instance
procd_add_reload_trigger network poe
procd_close_service"
expect "start succeeds" status 0
expect "start prints nothing" out ""

run_action start 234 "$err_out"
expect "a failed apply is logged" calls "$apply
logger [-t] [poed] [-p] [daemon.err] [applying the PoE port modes failed (status 234): { error: -22, err_descr: \"Can't load UCI->network\" }]"
expect "a failed apply still starts poed" procd "procd_open_service poed
$instance
procd_add_reload_trigger network poe
procd_close_service"
expect "a failed apply never fails the boot" status 0

run_action reload 0 '{"processed_ports":1,"ports":[]}\n'
expect "reload asks poed to apply the modes" calls "ubus -S call poe apply"
expect "reload has poed read its settings again" procd "procd_send_signal poed"
expect "reload succeeds" status 0

run_action reload 4 '{"error":-22,"err_descr":"Can'\''t load UCI->network"}\n'
expect "a failed reload is logged" calls "ubus -S call poe apply
logger [-t] [poed] [-p] [daemon.err] [applying the PoE port modes failed (status 4): {\"error\":-22,\"err_descr\":\"Can't load UCI->network\"}]"
expect "a failed reload still succeeds" status 0

run_action stop 0 ""
expect "stop leaves the ports as they are" calls ""
expect "stop ends poed" procd "procd_kill poed"

# Started after the network's own script (START=20).
run_action enable 0 ""
expect "boot order after the network" procd "enable S25poed"

if [ "$failures" -ne 0 ]; then
	echo "$failures check(s) failed"
	exit 1
fi
echo "service: all checks passed"
