// The bus object "poe": psectl's readings and port modes for web interfaces and scripts.
// rpcd loads this script from share/rpcd/ucode and registers the object it returns.
//
// Every call runs psectl (never through a shell) with arguments built only from checked
// values, and turns its result object into bus data. Runs are queued, so one psectl talks to
// the controller at a time and a `set` reads the ports back before another call gets in.
// A psectl failure answers with an error status and the data { error, err_descr } taken
// from psectl's error object.
'use strict';

const fs = require('fs');
const uloop = require('uloop');

// psectl to run. The tests set POE_BUS_PSECTL in rpcd's environment (to run psectl under the
// controller simulator); it is read once here, and no caller can change it.
const PSECTL = getenv('POE_BUS_PSECTL') || '/usr/sbin/psectl';
const ENVIRON = getenv();

// Mode names; the index is psectl's -val number.
const MODES = ['off', 'on', 'auto'];
// Port counts of psectl's board table, by the index that -dumpvars shows as `board`.
const BOARD_PORTS = [4, 4, 8];

// psectl's error codes and the bus status each one is answered with.
const STATUS_OF_CODE = {
	'100': UBUS_STATUS_NOT_SUPPORTED, // no supported board
	'-1': UBUS_STATUS_NOT_FOUND,      // the SPI device cannot be opened
	'-20': UBUS_STATUS_INVALID_ARGUMENT, // port or mode refused by psectl itself
	'-21': 13,                        // UBUS_STATUS_SYSTEM_ERROR: the controller confirmed another mode
	'-22': UBUS_STATUS_NOT_FOUND,     // the configuration store cannot be read
	'-23': 12,                        // UBUS_STATUS_PARSE_ERROR: a stored port mode is no mode
	'-100': 13,                       // the SPI link cannot be set up or transfers fail
	'-101': 13,                       // the controller's answers fail their checks
	'-102': 13                        // the controller answers another command
};

let board_ports = null; // the board's port count, once psectl has named the board

// An exception in a callback of the event loop would end rpcd's loop: log it instead.
uloop.guard(function(ex) {
	warn(`poe: ${ex.message}\n${ex.stacktrace?.[0]?.context ?? ''}\n`);
});

// --- Reading psectl's output ----------------------------------------------------------------

// The error object that ends psectl's output, as { error, err_descr }, or null. The
// description is printed unescaped, so it is everything up to the final `"` and `}`.
function psectl_error(text) {
	let at = index(`\n${text}`, '\n  error: ');
	if (at < 0)
		return null;

	let rest = substr(text, at + 9);
	let m = match(rest, /^(-?[0-9]+)(\n\}\n$|,\n  err_descr: ")/);
	if (!m)
		return null;

	let err = { error: int(m[1]) };
	if (m[2] != '\n}\n') {
		let descr = substr(rest, length(m[0]));
		if (substr(descr, length(descr) - 4) != '"\n}\n')
			return null;
		err.err_descr = substr(descr, 0, length(descr) - 4);
	}
	return err;
}

// The members of one whole result object ("{", "  key: value" lines, "}") as texts, or null.
function members(text) {
	let lines = split(text, '\n');
	let n = length(lines);
	if (n < 3 || lines[0] != '{' || lines[n - 2] != '}' || lines[n - 1] != '')
		return null;

	let res = {};
	for (let i = 1; i < n - 2; i++) {
		let m = match(lines[i], /^  ([a-z_]+): (.*[^,]),?$/);
		if (!m)
			return null;
		res[m[1]] = m[2];
	}
	return res;
}

// The words of a list value "[ a, b, c ]", or null.
function words(value) {
	let m = match(value ?? '', /^\[ (.*) \]$/);
	return m ? split(m[1], ', ') : null;
}

function mode_of(word) {
	if (word == 'n/a')
		return null;
	if (!(word in MODES))
		die(`unexpected port mode '${word}'`);
	return word;
}

function status_of(word) {
	if (word in ['off', 'on', 'auto', 'short'])
		return word;
	if (!match(word, /^[0-9]+$/))
		die(`unexpected port status '${word}'`);
	return int(word);
}

// The `ports` answer from psectl's port lines; an entry has a mode only where psectl printed
// a configuration line, and a status only where it printed a status line.
function ports_of(m) {
	let config = words(m.poe_config), status = words(m.poe_status);
	let count = length(status ?? config);

	if (!count || (config && status && length(config) != count) ||
	    (board_ports != null && count != board_ports))
		die('unexpected port lines');

	let ports = [];
	for (let p = 0; p < count; p++) {
		let entry = { port: p };
		if (config)
			entry.mode = mode_of(config[p]);
		if (status)
			entry.status = status_of(status[p]);
		push(ports, entry);
	}
	return ports;
}

// --- Running psectl -------------------------------------------------------------------------

let queue = [];
let busy = false;

// Runs psectl with the argument vector `args` and calls done(exit_code, output). Its standard
// output goes to an unlinked temporary file: rpcd's own descriptor 1 points there only while
// the child is forked, and is restored at once (to /dev/null if rpcd had none).
function spawn(args, done) {
	let out = fs.mkstemp('/tmp/poe-bus.XXXXXX');
	let keep = fs.open('/dev/null', 'r');
	let proc = null;

	if (out && keep) {
		fs.dup2(1, keep);
		if (fs.dup2(out, 1))
			proc = uloop.process(PSECTL, args, ENVIRON, function(code) {
				out.seek(0);
				let text = out.read('all') ?? '';
				out.close();
				done(code, text);
			});
		fs.dup2(keep, 1);
	}
	keep?.close();

	if (!proc) {
		out?.close();
		// Answer from the loop, never from inside the call that queued the run.
		uloop.timer(0, function() { done(-1, ''); });
	}
}

function next_job() {
	if (busy || !length(queue))
		return;

	busy = true;
	let job = shift(queue);
	let runs = [];

	function step() {
		spawn(job.steps[length(runs)], function(code, text) {
			push(runs, { code, text });
			if (code == 0 && length(runs) < length(job.steps) && !psectl_error(text))
				return step();

			busy = false;
			try {
				job.done(runs);
			}
			catch (ex) {
				warn(`poe: ${ex.message}\n`);
			}
			next_job();
		});
	}

	step();
}

// Queues a job: the psectl runs `steps` (argument vectors) one after the other, stopping
// after the first that fails; then done(runs) with one { code, text } per run made.
function enqueue(steps, done) {
	push(queue, { steps, done });
	next_job();
}

// --- Answering ------------------------------------------------------------------------------

// Answers a request from its psectl runs: a failed run gives its error status and reason,
// otherwise make_reply(members of each run) gives the data. Output that does not read as
// psectl's is an unknown error, never a success with odd data.
function answer(request, runs, make_reply) {
	let last = runs[length(runs) - 1];
	let err = psectl_error(last.text);

	if (err)
		return request.reply(err, STATUS_OF_CODE[`${err.error}`] ?? UBUS_STATUS_UNKNOWN_ERROR);

	if (last.code != 0)
		return request.reply({ err_descr: `psectl ended with status ${last.code} and no error object` },
		                     UBUS_STATUS_UNKNOWN_ERROR);

	let reply;
	try {
		let objs = map(runs, (run) => members(run.text) ?? die('no result object'));
		reply = make_reply(...objs);
	}
	catch (ex) {
		return request.reply({ err_descr: `unexpected output from psectl: ${ex.message}` },
		                     UBUS_STATUS_UNKNOWN_ERROR);
	}
	request.reply(reply);
}

// Reads the board from psectl -dumpvars (no controller access) into board_ports, then calls
// ready(); without a board it answers `request` (if any) with psectl's reason. Always
// completes from the loop.
function with_board(request, ready) {
	enqueue([['-dumpvars']], function(runs) {
		let m = match(runs[0].text, /\n *board := ([0-9]+)\n/);
		if (runs[0].code == 0 && m && BOARD_PORTS[int(m[1])])
			board_ports = BOARD_PORTS[int(m[1])];

		if (board_ports != null)
			ready();
		else if (request)
			answer(request, runs, () => die('no board in the option dump'));
	});
}

// The value if it reads as `pattern`; psectl printed something else otherwise.
function checked(value, pattern) {
	if (!match(value ?? '', pattern))
		die(`unexpected value '${value}'`);
	return value;
}

// Sets a port and answers the ports as they are afterwards.
function set_port(request, port, val) {
	if (port >= board_ports)
		return request.error(UBUS_STATUS_INVALID_ARGUMENT);

	enqueue([['-action', 'set_poe', '-port', `${port}`, '-val', `${val}`],
	         ['-action', 'get_poe']], function(runs) {
		answer(request, runs, (set, got) => {
			checked(set.status, /^"ok"$/);
			return { ports: ports_of(got) };
		});
	});
}

// Learn the board now, so that calls can check their port at once.
with_board(null, () => null);

return {
	poe: {
		info: {
			call: function(request) {
				enqueue([['-action', 'info']], function(runs) {
					answer(request, runs, (m) => ({
						firmware: checked(m.fw_version, /^[0-9]+\.[0-9]+$/),
						voltage: +checked(m.voltage, /^-?[0-9]+\.[0-9]+$/),
						temperature: +checked(m.temperature, /^-?[0-9]+$/),
						ports: ports_of(m)
					}));
				});
				return request.defer();
			}
		},

		set: {
			args: { port: 32, mode: 'auto' },
			call: function(request) {
				let port = request.args.port, val = index(MODES, request.args.mode);

				if (type(port) != 'int' || port < 0 || val < 0 ||
				    (board_ports != null && port >= board_ports))
					return request.error(UBUS_STATUS_INVALID_ARGUMENT);

				if (board_ports != null)
					set_port(request, port, val);
				else
					with_board(request, () => set_port(request, port, val));

				return request.defer();
			}
		},

		apply: {
			call: function(request) {
				enqueue([['-action', 'load_poe_from_uci']], function(runs) {
					answer(request, runs, (m) => {
						checked(m.status, /^"ok"$/);
						return {
							processed_ports: +checked(m.processed_ports, /^[0-9]+$/),
							ports: ports_of(m)
						};
					});
				});
				return request.defer();
			}
		}
	}
};
