#!/usr/bin/env bash
# The main job: a tour of the project for someone who has never seen it. It installs what is
# missing, builds what the tour runs (psectl, poed, syslang.so, the controller simulator, the
# catalog tools, and the router's own libraries and daemons from ../shared/realdeps), then
# shows, each part saying what it shows and why: psectl against the controller simulator on
# the simulated 4-port and 8-port boards; poed, the owner of the controller, publishing it on
# the system bus; the translation service on two sample catalogs; the translation workflow of
# the sample PoE page; and the page itself, served for a minute (DEMO_WEB_SECONDS). main, at
# the end, runs them in that order. Tests, fuzz replays and benchmarks are not built here:
# scripts/test.sh builds and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$PWD/build/default
psectl=$build/psectl/psectl
simlib=$build/sim/libpoesim.so
prefix=$PWD/build/realdeps/native/prefix
demo_root=  # made by main

stop_buses() {
  local dir
  for dir in "$demo_root"/bus*; do
    [ ! -d "$dir" ] || bash scripts/bus-env.sh stop "$dir"
  done
}

heading() { printf '\n=== %s\n' "$*"; }
# say TEXT...: what a part shows and why, one line per argument.
say() { printf '%s\n' "$@"; }

# What psectl's exit statuses mean (docs/psectl.md, "Exit status"): the status is psectl's
# code modulo 256.
psectl_status() {
  case $1 in
    100) echo "code 100: no supported board" ;;
    255) echo "code -1: the SPI device cannot be opened" ;;
    254) echo "code -2: an option value psectl refuses: out of range, not a whole number, or empty" ;;
    253) echo "code -3: another program kept the controller for 5 seconds" ;;
    252) echo "code -4: an unknown or ambiguous option, or a missing value" ;;
    251) echo "code -5: raw_send without -raw_hex_val" ;;
    236) echo "code -20: set_poe without a port of the board or a mode 0 to 2" ;;
    235) echo "code -21: the controller confirmed another port or mode" ;;
    234) echo "code -22: the configuration store cannot be read" ;;
    233) echo "code -23: a stored port mode that is not 0, 1 or 2" ;;
    156) echo "code -100: the SPI link failed" ;;
    155) echo "code -101: the controller's answers failed their checks" ;;
    154) echo "code -102: the controller answered another command" ;;
    *) echo "see docs/psectl.md, Exit status" ;;
  esac
}

# The bus's status of a call, as the ubus client prints it (its exit status with -S).
ubus_status() {
  local names=(Success "Invalid command" "Invalid argument" "Method not found" "Not found"
               "No response" "Permission denied" "Request timed out" "Operation not supported"
               "Unknown error" "Connection failed" "Out of memory" "Parsing message data failed"
               "System error")
  echo "${names[$1]:-an unknown status}"
}

# use_board ROW [KEY=VALUE...]: from now on psectl runs on a simulated board of that row of the
# board table (0: 4 ports, protocol 2; 1: 4 ports, protocol 3; 2: 8 ports), each board in its
# own root with its own controller state; the simulator names the board in the board-name
# file. Settings given here become the board's own simulator settings (sim/README.md).
use_board() {
  local row=$1
  shift
  sim_root=$demo_root/board$row
  mkdir -p "$sim_root/tmp/sysinfo" "$sim_root/etc/config"
  if [ $# -gt 0 ] || [ ! -e "$sim_root/sim.base" ]; then
    printf '%s\n' "board=$row" board_name=auto "$@" > "$sim_root/sim.base"
    cp "$sim_root/sim.base" "$sim_root/sim.conf"
  fi
}

# set_sim [KEY=VALUE...]: the current board's own simulator settings with these added, in one
# step (a running poed or psectl sees them at its next request); without arguments, the
# board's own settings alone again.
set_sim() {
  { cat "$sim_root/sim.base"; printf '%s\n' "$@"; } > "$sim_root/sim.conf.new"
  mv "$sim_root/sim.conf.new" "$sim_root/sim.conf"
}

# Runs psectl under the simulator, showing the command line, and any failure status with what
# it means.
run_psectl() {
  printf '$ psectl'
  [ $# -eq 0 ] || printf ' %q' "$@"
  echo
  local status=0
  POESIM_ROOT=$sim_root LD_PRELOAD=$simlib "$psectl" "$@" || status=$?
  [ "$status" -eq 0 ] || echo "(exit status $status, $(psectl_status "$status"))"
}

demo_psectl() {
  use_board 1 fw=0x0205 voltage=5310 temperature=750 modes=2,1,0,2
  use_board 2 fw=0x0310 voltage=5480 temperature=742 modes=1,1,2,2,0,0,1,2 status.5=0x800A

  heading "psectl: the PoE controller of a router board, here simulated"
  say "psectl reads and sets the power-over-Ethernet controller of three router boards over the" \
      "SPI bus. No board is needed here: a simulator (sim/libpoesim.so, preloaded into psectl)" \
      "answers as the controller does, each board in a directory of its own with its own state." \
      "Every result is a small text object on standard output; a failure ends with an error" \
      "object and a nonzero exit status (docs/psectl.md)."

  heading "Readings and ports of a 4-port board (the default action, info)"
  say "Firmware version, input voltage (V) and temperature (°C), then each port's configured mode" \
      "(poe_config) and its live status (poe_status), ports numbered from 0."
  use_board 1
  run_psectl

  heading "The same on the 8-port board"
  say "Its controller keeps no port configuration that can be read back, so there is no" \
      "poe_config line. Port 3 is short: this board's simulator was set up with a device there" \
      "that shorts (status.5=0x800A, the status channel of port 3)."
  use_board 2
  run_psectl -action info

  heading "Set port 2 of the 4-port board to auto, then read the ports back (set_poe, get_poe)"
  say "A mode is a number: 0 off, 1 on, 2 auto. psectl waits until the controller confirms it."
  use_board 1
  run_psectl -action set_poe -port 2 -val 2
  run_psectl -action get_poe

  heading "A mode written as a word is refused, and nothing is sent"
  say "Only whole numbers are taken, so a word cannot be read as 0 and switch the port off." \
      "The message goes to standard error (shown here with the output), the error object to" \
      "standard output."
  run_psectl -action set_poe -port 3 -val on 2>&1

  heading "Apply the port modes kept in the configuration store (load_poe_from_uci)"
  say "At boot the router applies the modes stored in /etc/config/network, sections of type" \
      "sandrel. psectl sets each port whose stored mode differs from the controller's" \
      "(processed_ports: how many it set; port 3 is already auto) and shows the modes after."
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

  heading "The SPI traffic of one reading (-verbose, on standard error)"
  say "The link's settings, set once per run, then the 10-byte command frame sent (tx: command" \
      "0x41, the firmware version, and its CRC) and the answer (rx: the command echoed, the" \
      "version 2.05 in bytes 6 and 7, its CRC twice)."
  run_psectl -action get_fw_ver -verbose 2>&1

  heading "A raw frame for diagnosis (raw_send), the bytes traced on standard error"
  say "raw_send sends the bytes as they are, without the framing and checks of the commands" \
      "above, and prints what came back (here the simulator's answer 5a a5 00 ff)."
  set_sim "raw_answer=5a a5 00 ff"
  run_psectl -action raw_send -raw_hex_val "01 02 0xff 7f" -verbose 2>&1

  heading "What psectl runs with: its options after board detection and defaults (-dumpvars)"
  say "On the 8-port board: the board (row 2 of the board table), its controller protocol and" \
      "SPI device come from the board name the platform gives (/tmp/sysinfo/board_name). The" \
      "version line of -version is empty on every board; scripts that ask for it get the line."
  use_board 2
  run_psectl -dumpvars
  run_psectl -version
}

# Saved changes, on the 4-port board of the import above.
demo_saved_changes() {
  heading "A saved, not yet committed change (/tmp/.uci/network) is applied on load"
  say "'uci set' without 'uci commit' keeps a change in /tmp/.uci/network; psectl applies it on" \
      "top of the stored file, as 'uci get' shows it: port 1 becomes auto."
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
  local ubus=$prefix/bin/ubus board dir status
  # run_ubus ARG...: the bus's command-line client on the private bus, showing the command line
  # and any failure status with its name.
  run_ubus() {
    local arg status=0
    printf '$ ubus'
    for arg; do
      case $arg in
        *' '*) printf " '%s'" "$arg" ;;
        *) printf ' %s' "$arg" ;;
      esac
    done
    echo
    "$ubus" -s "$dir/ubus.sock" "$@" || status=$?
    [ "$status" = 0 ] || echo "(exit status $status: the call's status, \"$(ubus_status "$status")\")"
  }
  heading "poed: the controller on the system bus"
  say "On a router, web pages and scripts do not run psectl: they call the object poe on the" \
      "system bus (ubus), which poed publishes. poed alone talks to the controller while it" \
      "runs: it reads it every 2 seconds (every second here), answers info from that reading," \
      "sets ports, and tells subscribers when a port changes. Here the router's own ubusd and" \
      "rpcd run on a private socket in a temporary directory, poed with the simulator" \
      "preloaded, on the boards above as psectl left them. The calls are made with the bus's" \
      "client, ubus."
  for board in 1 2; do
    use_board "$board"
    dir=$demo_root/bus$board
    mkdir -p "$dir"
    ln -s "$sim_root" "$dir/sim"
    printf "config daemon\n\toption interval '1'\n" > "$sim_root/etc/config/poe"
    status=0
    bash scripts/bus-env.sh start "$dir" || status=$?
    if [ "$status" = 77 ]; then
      echo "(the system bus part needs root, for rpcd's private mount namespace: skipped)"
      return 0
    fi
    [ "$status" = 0 ] || return "$status"

    if [ "$board" = 1 ]; then
      heading "The 4-port board on the bus: the object's methods, info, a set, and a port it lacks"
      say "info answers the last reading, with its age in seconds; set changes a port and answers" \
          "the ports as they are after it. The board has no port 4, so that set is refused with" \
          "the status \"Invalid argument\" and the controller is not asked (-S: plain JSON, and" \
          "the status as the exit status)."
      run_ubus -v list poe
      run_ubus call poe info
      run_ubus call poe set '{ "port": 2, "mode": "off" }'
      run_ubus -S call poe set '{ "port": 4, "mode": "off" }'

      heading "A subscriber of poe is told when a port's status changes"
      say "poed reads the controller every second here. The simulator is now told that a device" \
          "is plugged into port 1 and that one on port 3 shorts (the status channels 12 and 10" \
          "of those ports); a subscriber listening for 4 seconds gets one notification for each," \
          "and poed writes a system log line for each change (and for the set above). The set" \
          "came while nobody listened: poed kept it, and tells it to this first subscriber."
      "$ubus" -s "$dir/ubus.sock" -t 4 subscribe poe > "$dir/events" 2>&1 &
      local subscriber=$!
      sleep 0.5
      set_sim status.12=0x800F status.10=0x800A
      wait "$subscriber" || true
      echo '$ ubus subscribe poe'
      cat "$dir/events"
      echo "(poed's log lines)"
      sed 's/^/  /' "$dir/poed.log"
      set_sim

      demo_service
    else
      heading "The 8-port board on the bus: info, a set, and a controller that fails and comes back"
      say "Then the simulator makes every answer of the controller fail its check (its setting" \
          "fault.all=data_crc): info answers the failure, with psectl's error code and" \
          "description as data and the status \"System error\" (13). Once the fault is gone, the" \
          "next reading succeeds again; poed logs both."
      run_ubus -S call poe info
      run_ubus -S call poe set '{ "port": 5, "mode": "auto" }'
      echo "(the controller's answers now fail their check)"
      set_sim fault.all=data_crc
      sleep 1.5
      run_ubus -S call poe info
      echo "(the controller answers again)"
      set_sim
      sleep 1.5
      run_ubus -S call poe info
      echo "(poed's log lines)"
      sed 's/^/  /' "$dir/poed.log"

      heading "psectl beside poed: each takes its turn on the controller"
      say "Both lock the device for each exchange, so a psectl run by hand simply waits for poed" \
          "to finish a reading; it sees the port poed set."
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
  # shellcheck disable=SC2016  # the wrapper expands them
  printf '#!/bin/sh\necho "(system log, $2 $4) $5"\n' > "$bin/logger"  # logger -t TAG -p PRIO TEXT
  chmod +x "$bin/psectl" "$bin/ubus" "$bin/logger"
  run_service() {
    local status=0
    echo "\$ /etc/init.d/poed $1"
    : > "$demo_root/procd.log"
    PATH=$bin:$PATH PROCD_LOG=$demo_root/procd.log sh scripts/rc.common poed/poed.init "$1" || status=$?
    if [ "$status" = 0 ]; then echo "(exit status 0: the script succeeded)"; else echo "(exit status $status: the script failed)"; fi
    sed 's/^/  procd: /' "$demo_root/procd.log"
  }

  heading "poed's service at boot: the stored modes applied, poed handed to procd"
  say "/etc/init.d/poed runs under the router's init system, procd. Here a stand-in of its" \
      "wrapper (scripts/rc.common) runs it and lists what the script asks of procd (the lines" \
      "procd: ...): start poed, start it again whenever it ends, reload the service when the" \
      "network or poe settings are committed."
  run_service start

  heading "A change to network, then the service's reload (procd runs it when network or poe is committed)"
  say "The reload has poed apply the stored modes (here port 3 becomes off); info shows it."
  echo "network.poe.port3='0'" >> "$sim_root/tmp/.uci/network"
  sed 's/^/    /' "$sim_root/tmp/.uci/network"
  run_service reload
  run_ubus -S call poe info
}

# listing_keys: mktcf's listing of the German sample archive on standard input, then what each
# key is the key of, computed with syslang's hash() from the messages of samples/demo.de.po.
listing_keys() {
  local ucode=$prefix/bin/ucode
  cat >"$demo_root/keys.uc" <<'EOF'
import { hash } from 'syslang';
import { stdin } from 'fs';
// The translated messages of samples/demo.de.po: [context, message, plural forms].
const messages = [
	[null, 'Save'], [null, 'Apply and reboot'], ['menu', 'Network'], ['status', 'Network'],
	[null, 'The PoE budget of this board is exceeded.'],
	[null, '%d device connected', 2], ['poe', '%d port powered', 2],
];
const what = { '0': 'the header: the catalog\'s plural rule (Plural-Forms) and its details' };
for (let m in messages) {
	const text = (m[0] != null ? m[0] + '\x01' : '') + m[1];
	const name = sprintf('%J', m[1]) + (m[0] != null ? sprintf(' in the context %J', m[0]) : '');
	if (!m[2]) {
		what[hash(text)] = name;
		continue;
	}
	what[hash(text)] = name + ': its first form again, for translate() of the singular';
	for (let form = 0; form < m[2]; form++)
		what[hash(text + '\x02' + form)] = name + sprintf(', plural form %d', form);
}
for (let line = stdin.read('line'); length(line); line = stdin.read('line')) {
	const key = split(line, '\t')[0];
	printf('%10s  %s\n', key, what[key] ?? '(not a message of the sample)');
}
EOF
  "$ucode" -L "$build/syslang" "$demo_root/keys.uc"
}

# Compiles the sample catalogs (German: 2 plural forms, Polish: 3) with mktcf,
# lists one archive, and looks messages up through syslang.so in the real
# interpreter: each call with its result.
demo_syslang() {
  local mktcf=$build/tools/mktcf/mktcf catalogs=$demo_root/catalogs
  local ucode=$prefix/bin/ucode
  mkdir -p "$catalogs"

  heading "syslang.so: translations for the router's scripts"
  say "syslang.so is a module of the router's script interpreter, ucode (the web interface is" \
      "written in it). Besides system queries it gives scripts translations from catalog" \
      "archives that mktcf compiles from the usual gettext catalogs (PO files). An archive" \
      "holds no source texts: each translation is found by a 32-bit key computed from the" \
      "message, its context and its plural form (docs/syslang.md, docs/mktcf.md)."

  heading "Compile the sample catalogs samples/demo.de.po and samples/demo.pl.po (mktcf)"
  for lang in de pl; do
    echo "\$ mktcf -o catalogs/demo.$lang.tcf samples/demo.$lang.po"
    "$mktcf" -o "$catalogs/demo.$lang.tcf" "samples/demo.$lang.po"
  done
  say "(no output: both compiled)"

  heading "The German archive: key, length and text of each entry (mktcf -l)"
  "$mktcf" -l "$catalogs/demo.de.tcf" | tee "$demo_root/listing"
  say "" "Some texts are there twice, under two keys: a plural message is stored once per form," \
      "keyed by its singular and the form's number, and its first form once more under the" \
      "singular alone, so that translate() of the singular finds it too. \"Network\" is two" \
      "messages, one per context, with two keys. What each key is the key of, computed with" \
      "syslang's hash() from the messages of the catalog:"
  listing_keys < "$demo_root/listing"

  heading "Translations through syslang.so in the real interpreter: German, then Polish"
  say "Each call with its result. A message the catalog lacks gives null (a page then shows the" \
      "source text): \"Firmware upgrade\" is marked fuzzy in the catalog and \"Factory reset\" is" \
      "untranslated, so mktcf left both out. ntranslate picks the plural form by the" \
      "catalog's own rule: German has two forms, Polish three (1; 2-4, 22-24, ...; the rest)." \
      "get_translations calls back once per entry of the archive."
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
  say "(Whitespace is folded before the key is computed, so the budget message is found although" \
      "the script wrote it with extra spaces and a line feed.)"
}

# The translation workflow of a script author on the sample PoE page (samples/webui): extract
# its messages with mkpot, start a new language with msginit, merge changed sources into the
# translations with msgmerge, compile with mktcf and look the messages up through syslang.so
# in the real interpreter. Works on a copy.
demo_workflow() {
  local mkpot=$build/tools/mkpot/mkpot mktcf=$build/tools/mktcf/mktcf work=$demo_root/webui
  local ucode=$prefix/bin/ucode count
  mkdir -p "$work/catalogs"
  cp -r samples/webui/www samples/webui/po "$work/"
  cd "$work"

  heading "The translation workflow of the sample PoE page (samples/webui), on a copy"
  say "The page's handler and templates are ucode scripts that call translate as _ and" \
      "ntranslate as N_. Their translators use GNU gettext's tools; mkpot extracts the" \
      "messages and mktcf compiles the result."

  heading "Extract the messages of the page's handler and templates (mkpot)"
  echo "\$ mkpot -k _ -n N_ -c Translators: -p webui-sample -o webui.pot www"
  "$mkpot" -k _ -n N_ -c Translators: -p webui-sample -o webui.pot www
  count=$(grep -c '^msgid "[^"]' webui.pot)
  say "The template webui.pot lists $count messages; the first six, each with the file and line" \
      "it comes from:"
  awk 'BEGIN { RS = ""; ORS = "\n\n" } NR > 1 && NR <= 7' webui.pot

  heading "Start a French translation from the template (msginit)"
  say "msginit makes po/fr.po with French's plural rule: one form for 0 and 1, another for more."
  echo "\$ msginit --no-translator -l fr_FR.UTF-8 -i webui.pot -o po/fr.po"
  msginit --no-translator -l fr_FR.UTF-8 -i webui.pot -o po/fr.po 2>&1
  grep -E '^"(Language|Plural-Forms):' po/fr.po

  heading "The sources change: a message is reworded, another removed; merge (msgmerge)"
  say "After extracting again, msgmerge brings every language up to date: the translation of" \
      "the reworded message is kept but marked fuzzy until a translator checks it, and the" \
      "removed message's translation becomes obsolete."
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
  say "Per language: the page's title | \"Off\" as a mode / \"Off\" as a status (two contexts) |" \
      "a plural message for 1, 2 and 5 ports | the reworded message, now fuzzy and so left" \
      "out: the page shows its source text."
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
  heading "The sample PoE page, served by the router's web server (uhttpd): German and Polish"
  say "Where the parts meet: the page's handler, a ucode script, reads the ports from poed over" \
      "the bus and shows them translated by syslang.so, in the language the browser asks for." \
      "Its ports: the first on, the second off, the third and fourth automatic. Shown as text," \
      "without the HTML tags: the summary, then per port its number (the page counts from 1)," \
      "mode and status."
  # The page's first port powered, the second off, the third and fourth automatic (the bus's
  # ports 0 to 3): set before poed starts, so that its first reading finds them.
  mkdir -p "$dir/sim/tmp/sysinfo"
  printf 'board=1\nboard_name=auto\nmodes=1,0,2,2\n' >"$dir/sim/sim.conf"
  bash scripts/web-env.sh start "$dir" >/dev/null || status=$?
  if [ "$status" = 77 ]; then
    echo "(serving the page needs root, for the private mount namespaces: skipped; its screenshots are"
    echo "docs/webui-poe-de.png and docs/webui-poe-pl.png)"
    return 0
  fi
  [ "$status" = 0 ] || return "$status"
  url=$(cat "$dir/url")
  for lang in de pl; do
    echo "\$ curl -H 'Accept-Language: $lang' $url"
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

# Configures the default preset, which builds the router's libraries from ../shared/realdeps
# the first time, and builds what the tour runs, nothing else; the tools' output goes to a log
# that is shown when a step fails.
build_tour() {
  local log=$PWD/build/demo-build.log start=$SECONDS
  heading "Building what the tour runs"
  say "psectl, poed, syslang.so, the controller simulator and the catalog tools, in" \
      "build/default, after the router's own libraries and daemons (libubox, uci, ubus, ucode," \
      "rpcd, uhttpd), which are built from source the first time (about a minute; the build's" \
      "output goes to build/demo-build.log). The tests are not built: scripts/test.sh does."
  mkdir -p build
  if ! { cmake --preset default && cmake --build --preset default --target psectl poed syslang \
           poesim mktcf mkpot-filter; } >"$log" 2>&1; then
    cat "$log"
    echo "demo: the build failed (log above, and in $log)" >&2
    return 1
  fi
  echo "(built in $((SECONDS - start)) s)"
}

main() {
  local start=$SECONDS
  heading "A tour of psectl, poed and syslang.so"
  say "Programs for the firmware of Linux routers: psectl, the command-line tool of the boards'" \
      "power-over-Ethernet (PoE) controller; poed, which owns that controller and publishes it" \
      "on the system bus; syslang.so, a module that gives the router's scripts translations and" \
      "system calls; the catalog tools mktcf and mkpot; and a sample web page that uses them all." \
      "Everything runs here, on this machine, against a simulated controller; the bus and page" \
      "parts need root. First the Debian packages that are missing are installed."
  bash scripts/setup.sh
  # shellcheck source=scripts/need.sh disable=SC1091  # need.sh is checked on its own
  . scripts/need.sh
  need cmake ninja curl msginit msgmerge msgattrib xgettext awk
  build_tour
  demo_root=$(mktemp -d "${TMPDIR:-/tmp}/psectl-demo.XXXXXX")
  trap 'stop_buses; rm -rf "$demo_root"' EXIT

  demo_psectl
  demo_bus
  demo_syslang
  demo_workflow
  demo_webui
  heading "Done in $((SECONDS - start)) s"
  say "More: README.md (what each part is and how it is built and tested), docs/ (each" \
      "program's reference), CONTRIBUTING.md (building, testing, checking a change)."
}

main "$@"
