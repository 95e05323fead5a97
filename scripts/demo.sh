#!/usr/bin/env bash
# The main job: installs what is missing, builds the default preset, then
# shows psectl at work against the controller simulator on the simulated
# 4-port and 8-port boards, poed, the owner of the controller, publishing it
# on the system bus, the translation service on two sample catalogs, the
# translation workflow of the sample PoE page, and the page itself. main, at
# the end, runs them in that order.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/default
psectl=$build/psectl/psectl
simlib=$build/sim/libpoesim.so
demo_root=  # made by main

stop_buses() {
  local dir
  for dir in "$demo_root"/bus*; do
    [ ! -d "$dir" ] || bash scripts/bus-env.sh stop "$dir"
  done
}

heading() { printf '\n=== %s\n' "$*"; }

# use_board ROW [KEY=VALUE...]: from now on psectl runs on a simulated board of
# that row of the board table (0: 4 ports, protocol 2; 1: 4 ports, protocol 3;
# 2: 8 ports), each board in its own root with its own controller state; the
# simulator names the board in the board-name file. Settings given here
# replace the board's simulator settings (sim/README.md).
use_board() {
  local row=$1
  shift
  sim_root=$demo_root/board$row
  mkdir -p "$sim_root/tmp/sysinfo" "$sim_root/etc/config"
  if [ $# -gt 0 ] || [ ! -e "$sim_root/sim.conf" ]; then
    printf '%s\n' "board=$row" board_name=auto "$@" > "$sim_root/sim.conf"
  fi
}

# Runs psectl under the simulator, showing the command line and any failure status.
run_psectl() {
  printf '$ psectl'
  [ $# -eq 0 ] || printf ' %q' "$@"
  echo
  local status=0
  POESIM_ROOT=$sim_root LD_PRELOAD=$simlib "$psectl" "$@" || status=$?
  [ "$status" -eq 0 ] || echo "(exit status $status)"
}

demo_psectl() {
  use_board 1 fw=0x0205 voltage=5310 temperature=750 modes=2,1,0,2
  use_board 2 fw=0x0310 voltage=5480 temperature=742 modes=1,1,2,2,0,0,1,2 status.5=0x800A
  use_board 1

  heading "psectl version"
  run_psectl -version

  heading "Option values after start-up on the 8-port board (-dumpvars)"
  use_board 2
  run_psectl -dumpvars

  heading "A verbose exchange: the SPI link set-up and one command frame (stderr)"
  use_board 1
  run_psectl -action get_fw_ver -verbose 2>&1

  heading "Controller readings and port states on the 4-port board (info)"
  run_psectl

  heading "Controller readings and port states on the 8-port board (info)"
  use_board 2
  run_psectl -action info

  heading "Set port 2 of the 4-port board to auto, then read the ports back"
  use_board 1
  run_psectl -action set_poe -port 2 -val 2
  run_psectl -action get_poe

  heading "Apply the port modes from the configuration store (/etc/config/network)"
  cat > "$sim_root/etc/config/network" <<'CONF'
config interface 'lan'
	option proto 'static'

config sandrel 'poe'
	option port0 '1'
	option port1 '0'
	option port3 '2'
CONF
  sed 's/^/    /' "$sim_root/etc/config/network"
  run_psectl -action load_poe_from_uci
  demo_saved_changes

  heading "A raw frame, with the bytes traced on stderr"
  echo "raw_answer=5a a5 00 ff" >> "$sim_root/sim.conf"
  run_psectl -action raw_send -raw_hex_val "01 02 0xff 7f" -verbose 2>&1
}

# Saved changes, on the 4-port board of the import above.
demo_saved_changes() {
  heading "A saved, not yet committed change (/tmp/.uci/network) is applied on load"
  mkdir -p "$sim_root/tmp/.uci"
  echo "network.poe.port1='2'" > "$sim_root/tmp/.uci/network"
  sed 's/^/    /' "$sim_root/tmp/.uci/network"
  run_psectl -action load_poe_from_uci
}

# poed and its object `poe` on the system bus: ubusd, rpcd and poed on a private socket in the
# demo's directory (scripts/bus-env.sh, which needs root), poed on the simulated boards above,
# state included. The service's init script runs under scripts/rc.common, a recording
# stand-in of the init system's wrapper, with psectl and ubus reaching the simulated board and
# the private bus through small wrappers, and what it logs shown instead of sent to syslog.
demo_bus() {
  local ubus=$PWD/build/realdeps/native/prefix/bin/ubus board dir status
  run_ubus() {
    local arg
    printf '$ ubus'
    for arg; do
      case $arg in
        *' '*) printf " '%s'" "$arg" ;;
        *) printf ' %s' "$arg" ;;
      esac
    done
    echo
    "$ubus" -s "$dir/ubus.sock" "$@" || echo "(exit status $?)"
  }
  # set_sim KEY=VALUE...: the board's simulator settings with these added, in one step.
  set_sim() {
    { grep -v -e '^status\.' -e '^fault\.' "$sim_root/sim.conf"; printf '%s\n' "$@"; } > "$sim_root/sim.conf.new"
    mv "$sim_root/sim.conf.new" "$sim_root/sim.conf"
  }
  for board in 1 2; do
    use_board "$board"
    dir=$demo_root/bus$board
    mkdir -p "$dir"
    ln -s "$sim_root" "$dir/sim"
    printf "config daemon\n\toption interval '1'\n" > "$sim_root/etc/config/poe"
    status=0
    bash scripts/bus-env.sh start "$dir" || status=$?
    if [ "$status" = 77 ]; then
      echo "(the system bus demo needs root: skipped)"
      return 0
    fi
    [ "$status" = 0 ] || return "$status"

    if [ "$board" = 1 ]; then
      heading "The 4-port board on the system bus: the object poe, info with the state's age, a set, and a port it lacks"
      run_ubus -v list poe
      run_ubus call poe info
      run_ubus call poe set '{ "port": 2, "mode": "off" }'
      run_ubus -S call poe set '{ "port": 4, "mode": "off" }'

      heading "A subscriber of poe is told when a port's status changes (poed reads the controller every second)"
      "$ubus" -s "$dir/ubus.sock" -t 4 subscribe poe > "$dir/events" 2>&1 &
      local subscriber=$!
      sleep 0.5
      echo "(a device is plugged into port 1 and one into port 3 shorts: simulator settings status.12, status.10)"
      set_sim status.12=0x800F status.10=0x800A
      wait "$subscriber" || true
      echo '$ ubus subscribe poe'
      cat "$dir/events"
      echo "(poed's log lines)"
      sed 's/^/  /' "$dir/poed.log"
      set_sim

      demo_service
    else
      heading "The 8-port board on the system bus: info, a set, and a controller that fails and comes back"
      run_ubus -S call poe info
      run_ubus -S call poe set '{ "port": 5, "mode": "auto" }'
      echo "(the controller's answers now fail their check: simulator setting fault.all=data_crc)"
      set_sim fault.all=data_crc
      sleep 1.5
      run_ubus -S call poe info
      set_sim
      sleep 1.5
      run_ubus -S call poe info
      echo "(poed's log lines)"
      sed 's/^/  /' "$dir/poed.log"

      heading "psectl beside poed: each takes its turn on the controller (one lock on the device)"
      run_psectl -action get_poe
    fi
    bash scripts/bus-env.sh stop "$dir"
  done
}

# The service of poed, on the 4-port board's bus.
demo_service() {
  local bin=$demo_root/service-bin
  mkdir -p "$bin"
  printf '#!/bin/sh\nPOESIM_ROOT=%q LD_PRELOAD=%q exec %q "$@"\n' "$sim_root" "$simlib" "$psectl" > "$bin/psectl"
  printf '#!/bin/sh\nexec %q -s %q "$@"\n' "$ubus" "$dir/ubus.sock" > "$bin/ubus"
  printf '#!/bin/sh\necho "(system log, $2 $4) $5"\n' > "$bin/logger"  # logger -t TAG -p PRIO TEXT
  chmod +x "$bin/psectl" "$bin/ubus" "$bin/logger"
  run_service() {
    echo "\$ /etc/init.d/poed $1"
    : > "$demo_root/procd.log"
    PATH=$bin:$PATH PROCD_LOG=$demo_root/procd.log sh scripts/rc.common poed/poed.init "$1"
    echo "(exit status $?)"
    sed 's/^/  procd: /' "$demo_root/procd.log"
  }

  heading "poed's service at boot: the stored modes applied, poed declared to procd, to be started again whenever it ends"
  run_service start

  heading "A change to network, then the service's reload (procd runs it when network or poe is committed)"
  echo "network.poe.port3='0'" >> "$sim_root/tmp/.uci/network"
  sed 's/^/    /' "$sim_root/tmp/.uci/network"
  run_service reload
  run_ubus -S call poe info
}

# Compiles the sample catalogs (German: 2 plural forms, Polish: 3) with mktcf,
# lists one archive, and looks messages up through syslang.so in the real
# interpreter: each call with its result.
demo_syslang() {
  local mktcf=$build/tools/mktcf/mktcf catalogs=$demo_root/catalogs
  local ucode=$PWD/build/realdeps/native/prefix/bin/ucode
  mkdir -p "$catalogs"

  heading "Compile the sample catalogs samples/demo.de.po and samples/demo.pl.po (mktcf)"
  for lang in de pl; do
    echo "\$ mktcf -o catalogs/demo.$lang.tcf samples/demo.$lang.po"
    "$mktcf" -o "$catalogs/demo.$lang.tcf" "samples/demo.$lang.po"
  done

  heading "The German archive: key, length and text of each entry (mktcf -l)"
  "$mktcf" -l "$catalogs/demo.de.tcf"

  heading "Translations through syslang.so in the real interpreter: German, then Polish"
  cat >"$demo_root/lookups.uc" <<'EOF'
import { load_catalog, change_catalog, translate, ntranslate, get_translations } from 'syslang';
const functions = { load_catalog, change_catalog, translate, ntranslate };
function show(name, ...args) {
	const result = functions[name](...args);
	printf('  %s(%s) = %J\n', name, join(', ', map(args, (a) => sprintf('%J', a))), result);
}
for (let lang in slice(ARGV, 1)) {
	printf('== %s\n', lang);
	show('load_catalog', lang, ARGV[0]);
	show('change_catalog', lang);
	show('translate', 'Save');
	show('translate', 'Network', 'menu');
	show('translate', 'Network', 'status');
	show('translate', 'The PoE budget of this board is   exceeded.\n');
	show('translate', 'Firmware upgrade');  // fuzzy: not compiled
	show('translate', 'Factory reset');     // untranslated
	for (let n in [0, 1, 2, 4, 5, 12, 22, 101])
		show('ntranslate', n, '%d device connected', '%d devices connected');
	for (let n in [1, 3, 25])
		show('ntranslate', n, '%d port powered', '%d ports powered', 'poe');
	show('ntranslate', 3, '%d new alarm', '%d new alarms');  // not in the catalog
	let entries = 0;
	get_translations(() => entries++);
	printf('  get_translations: %d entries\n', entries);
}
EOF
  "$ucode" -L "$build/syslang" "$demo_root/lookups.uc" "$catalogs" de pl
}

# The translation workflow of a script author on the sample PoE page (samples/webui): extract
# its messages with mkpot, start a new language with msginit, merge changed sources into the
# translations with msgmerge, compile with mktcf and look the messages up through syslang.so
# in the real interpreter. Works on a copy.
demo_workflow() {
  local mkpot=$build/tools/mkpot/mkpot mktcf=$build/tools/mktcf/mktcf work=$demo_root/webui
  local ucode=$PWD/build/realdeps/native/prefix/bin/ucode
  mkdir -p "$work/catalogs"
  cp -r samples/webui/www samples/webui/po "$work/"
  cd "$work"

  heading "Extract the messages of the sample PoE page's handler and templates (mkpot)"
  echo "\$ mkpot -k _ -n N_ -c Translators: -p webui-sample -o webui.pot www"
  "$mkpot" -k _ -n N_ -c Translators: -p webui-sample -o webui.pot www
  echo "(the first messages of $(grep -c '^msgid "[^"]' webui.pot):)"
  sed -n '/^#[.:]/,$p' webui.pot | head -24

  heading "Start a French translation from the template (msginit)"
  echo "\$ msginit --no-translator -l fr_FR.UTF-8 -i webui.pot -o po/fr.po"
  msginit --no-translator -l fr_FR.UTF-8 -i webui.pot -o po/fr.po 2>&1
  grep -E '^"(Language|Plural-Forms):' po/fr.po

  heading "The sources change: a message is reworded, another removed; merge (msgmerge)"
  sed -i 's/Wrong user name or password\./Unknown user or wrong password./' www/view/page.ut
  sed -i '/Changing a port needs JavaScript/d' www/view/login.ut
  "$mkpot" -k _ -n N_ -c Translators: -p webui-sample -o webui.pot www
  for lang in de pl; do
    echo "\$ msgmerge --previous -o po/$lang.po po/$lang.po webui.pot"
    msgmerge -q --previous -o "po/$lang.po" "po/$lang.po" webui.pot
  done
  echo "The reworded message is now fuzzy, the removed one obsolete (po/de.po):"
  msgattrib --only-fuzzy --no-obsolete po/de.po | sed -n '/^#:/,$p'
  msgattrib --only-obsolete po/de.po | grep '^#~'

  heading "Compile the catalogs (mktcf): fuzzy, obsolete and untranslated messages stay out"
  for lang in de pl en; do
    echo "\$ mktcf -o catalogs/webui-sample.$lang.tcf po/$lang.po"
    "$mktcf" -o "catalogs/webui-sample.$lang.tcf" "po/$lang.po"
  done

  heading "Look-ups through syslang.so in the real interpreter, as the page makes them"
  cat >lookups.uc <<'EOF'
import { load_catalog, change_catalog, translate, ntranslate } from 'syslang';
const dir = ARGV[0];
for (let lang in ['de', 'pl', 'en'])
	load_catalog(lang, dir);
for (let lang in ['de', 'pl', 'en']) {
	change_catalog(lang);
	printf('%s: %s | %s / %s |', lang, translate('Power over Ethernet') ?? 'Power over Ethernet',
	       translate('Off', 'mode') ?? 'Off', translate('Off', 'status') ?? 'Off');
	for (let n in [1, 2, 5])
		printf(' %s', sprintf(ntranslate(n, '%d port delivers power.', '%d ports deliver power.', 'status'), n));
	printf(' | %s\n', translate('Unknown user or wrong password.') ?? 'Unknown user or wrong password. (source text)');
}
EOF
  "$ucode" -L "$build/syslang" lookups.uc "$work/catalogs"
  cd - >/dev/null
}

# The page itself: served by the router's web server (uhttpd) on 127.0.0.1, with the bus,
# rpcd and poed under the simulator behind it (scripts/web-env.sh, which needs root).
demo_webui() {
  local dir=$demo_root/bus-web url lang status=0 seconds=${DEMO_WEB_SECONDS:-60}
  heading "The sample PoE page, served by uhttpd: the 4-port board in German and Polish"
  # The page's first port powered, the second off, the third and fourth automatic (the bus's
  # ports 0 to 3): set before poed starts, so that its first reading finds them.
  mkdir -p "$dir/sim/tmp/sysinfo"
  printf 'board=1\nboard_name=auto\nmodes=1,0,2,2\n' >"$dir/sim/sim.conf"
  bash scripts/web-env.sh start "$dir" >/dev/null || status=$?
  if [ "$status" = 77 ]; then
    echo "(serving the page needs root: skipped; its screenshots are docs/webui-poe-de.png and docs/webui-poe-pl.png)"
    return 0
  fi
  [ "$status" = 0 ] || return "$status"
  url=$(cat "$dir/url")
  for lang in de pl; do
    echo "\$ curl -H 'Accept-Language: $lang' $url   (the summary and the table, without tags)"
    curl -s -H "Accept-Language: $lang" "$url" |
      sed -n '/id="summary"/,/<\/p>/p; /<th scope="row">\|class="mode"\|class="status/p' |
      sed -e 's/<[^>]*>//g' -e 's/^ *//' | paste -sd ' ' | sed 's/  */ /g'
  done
  echo
  echo "An open page follows the ports: it subscribes to poe through the web server and, on each"
  echo "event, fetches the changed part from the handler. A device powered on the third port:"
  echo "\$ curl -N ${url%/poe}/ubus/subscribe/poe"
  timeout 3 curl -s -N "${url%/poe}/ubus/subscribe/poe" >"$dir/events" &
  sleep 0.5
  printf 'board=1\nboard_name=auto\nmodes=1,0,2,2\nstatus.11=0x800F\n' >"$dir/sim/sim.conf.new"
  mv "$dir/sim/sim.conf.new" "$dir/sim/sim.conf"
  wait $! || true
  cat "$dir/events"
  echo "\$ curl -H 'Accept-Language: en' $url/state   (the third row, without tags)"
  curl -s -H 'Accept-Language: en' "$url/state" | grep -A3 'data-port="2"' | tail -n 3 |
    sed -e 's/<[^>]*>//g' -e 's/^ *//' | paste -sd ' ' | sed 's/  */ /g'
  echo
  echo "The page is served at $url for $seconds s (DEMO_WEB_SECONDS; 127.0.0.1 only, reach it"
  echo "from another machine with 'ssh -L'). Logins: admin / secret (may set ports),"
  echo "viewer / secret (read only). Screenshots: docs/webui-poe-de.png, docs/webui-poe-pl.png."
  sleep "$seconds"
  bash scripts/web-env.sh stop "$dir"
}

main() {
  bash scripts/setup.sh
  cmake --preset default
  cmake --build --preset default
  demo_root=$(mktemp -d "${TMPDIR:-/tmp}/psectl-demo.XXXXXX")
  trap 'stop_buses; rm -rf "$demo_root"' EXIT

  demo_psectl
  demo_bus
  demo_syslang
  demo_workflow
  demo_webui
}

main "$@"
