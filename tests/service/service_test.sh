#!/bin/sh
# Runs the PoE service's init script under the recording stand-in of the init
# system's wrapper, with psectl and logger replaced by recording stubs, and
# checks what it asked of procd, how it ran psectl and what it logged.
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
cat >"$work/bin/logger" <<'STUB'
#!/bin/sh
printf 'logger' >>"$STUB_CALLS"
printf ' [%s]' "$@" >>"$STUB_CALLS"
printf '\n' >>"$STUB_CALLS"
STUB
chmod +x "$work/bin/psectl" "$work/bin/logger"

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

run_action start 0 "$ok_out"
expect "start applies the modes once" calls "$apply"
expect "start registers the reload trigger on network" procd \
	"procd_open_service psectl
procd_add_reload_trigger network
procd_close_service"
expect "start succeeds" status 0
expect "start prints nothing" out ""

run_action start 234 "$err_out"
expect "a failed start is logged" calls "$apply
logger [-t] [psectl] [-p] [daemon.err] [applying the PoE port modes failed (status 234): { error: -22, err_descr: \"Can't load UCI->network\" }]"
expect "a failed start never fails the boot" status 0

run_action reload 0 "$ok_out"
expect "reload applies the modes again" calls "$apply"
expect "reload declares nothing to procd" procd ""
expect "reload succeeds" status 0

run_action reload 1 "{\n  error: -1\n}\n"
expect "a failed reload is logged" calls "$apply
logger [-t] [psectl] [-p] [daemon.err] [applying the PoE port modes failed (status 1): { error: -1 }]"

run_action stop 0 ""
expect "stop leaves the ports as they are" calls ""

# Started after the network's own script (START=20).
run_action enable 0 ""
expect "boot order after the network" procd "enable S25psectl"

if [ "$failures" -ne 0 ]; then
	echo "$failures check(s) failed"
	exit 1
fi
echo "service: all checks passed"
