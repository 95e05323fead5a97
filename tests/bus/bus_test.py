#!/usr/bin/env python3
"""The bus object `poe` of poed, the owner of the PoE controller, under the real ubusd and rpcd,
with the controller simulator preloaded into poed.

Each test starts a private bus with scripts/bus-env.sh in a directory of its own below the
working directory and stops it at the end, whatever happens. Answers are compared exactly as
JSON (types included: 39 is not 39.0). Every wait is bounded. Run one class:  bus_test.py Methods
"""
import fcntl
import json
import os
import pathlib
import random
import shutil
import subprocess
import signal
import threading
import time
import unittest

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
BUS_ENV = ROOT / 'scripts/bus-env.sh'
PREFIX = pathlib.Path(os.environ.get('BUS_PREFIX', ROOT / 'build/realdeps/native/prefix'))
UBUS = PREFIX / 'bin/ubus'
WORK = pathlib.Path.cwd() / 'run'  # short: a socket path has at most 107 bytes
BUILD = pathlib.Path(os.environ.get('BUS_BUILD', ROOT / 'build/default'))


def error_text(number):
    """strerror of poed's C library (the build's own helper, under poed's launcher)."""
    launcher = os.environ.get('BUS_LAUNCHER', '').split()
    helper = BUILD / 'tests/psectl/psectl_libc_text'
    if not helper.exists():
        return os.strerror(number)
    return subprocess.run([*launcher, str(helper), 'strerror', str(number)], capture_output=True, text=True,
                          timeout=60, check=True).stdout.strip()

BOARDS = ['rb-750p-pbr2', 'mikrotik,routerboard-960pgs', 'mikrotik,rb5009upr']

OK, INVALID_ARGUMENT, NOT_FOUND, TIMEOUT, NOT_SUPPORTED = 0, 2, 4, 7, 8
UNKNOWN_ERROR, PARSE_ERROR, SYSTEM_ERROR = 9, 12, 13

# The configuration of the load_poe_from_uci examples of docs/psectl.md.
NETWORK = """config interface 'lan'
\toption device 'br-lan'

config sandrel 'poe'
\toption port0 '1'
\toption port1 '0'
\toption port3 '2'
"""


def canonical(value):
    return json.dumps(value, sort_keys=True)


def ports(modes=None, status=None):
    """The `ports` answer: modes and/or statuses per port, None for a mode psectl shows as n/a."""
    count = len(modes if modes is not None else status)
    res = []
    for p in range(count):
        entry = {'port': p}
        if modes is not None:
            entry['mode'] = modes[p]
        if status is not None:
            entry['status'] = status[p]
        res.append(entry)
    return res


class Bus:
    """A private bus from bus-env.sh, for one board of the simulator."""

    def __init__(self, name, board, sim_conf='', board_name=None, network=NETWORK, rpcd_config='',
                 interval=1, poe_extra='', env=None, prepare=None, ping=None, poe=None):
        """ping: the checks' ping is a stand-in that answers as DIR/ping.mode says ('ok', 'fail'
        or 'hang'); poe: the settings file whole, instead of the interval and poe_extra."""
        self.dir = WORK / name
        self.env = {**os.environ, **(env or {})}
        shutil.rmtree(self.dir, ignore_errors=True)
        (self.dir / 'sim/tmp/sysinfo').mkdir(parents=True)
        (self.dir / 'sim/etc/config').mkdir(parents=True)
        if board_name != '':
            self.set_board(board_name or BOARDS[board])
        self.set_sim(f'board={board}\n{sim_conf}')
        if network is not None:
            (self.dir / 'sim/etc/config/network').write_text(network)
        (self.dir / 'rpcd.config').write_text(rpcd_config)
        (self.dir / 'sim/etc/config/poe').write_text(
            poe if poe is not None else f"config daemon\n\toption interval '{interval}'\n\n{poe_extra}")
        if ping is not None:
            (self.dir / 'bin').mkdir()
            (self.dir / 'bin/ping').write_text(
                '#!/bin/sh\n'
                f'case $(cat {self.dir}/ping.mode) in ok) exit 0 ;; hang) exec sleep 600 ;; *) exit 1 ;; esac\n')
            (self.dir / 'bin/ping').chmod(0o755)
            self.set_ping(ping)
            self.env['PATH'] = f"{self.dir / 'bin'}:{self.env['PATH']}"
        if prepare:
            prepare(self.dir)
        started = subprocess.run(['bash', str(BUS_ENV), 'start', str(self.dir)], timeout=60, env=self.env)
        if started.returncode == 77:
            raise unittest.SkipTest('no private bus here (see bus-env.sh)')
        if started.returncode != 0:
            raise RuntimeError(f'bus-env.sh start failed: {started.returncode}')

    def stop(self):
        subprocess.run(['bash', str(BUS_ENV), 'stop', str(self.dir)], timeout=60, check=True)

    def set_ping(self, mode):
        (self.dir / 'ping.mode').write_text(mode)

    def sanitizer_reports(self):
        """What a sanitizer said in poed's output (an instrumented poed)."""
        path = self.dir / 'poed.log'
        text = path.read_text(errors='replace') if path.exists() else ''
        return [line for line in text.splitlines()
                if 'Sanitizer' in line or 'runtime error:' in line]

    def set_board(self, name):
        (self.dir / 'sim/tmp/sysinfo/board_name').write_text(name + '\n')

    def set_sim(self, text):
        """Replaces sim.conf in one step (the simulator reads it at every request)."""
        tmp = self.dir / 'sim/sim.conf.new'
        tmp.write_text(text)
        tmp.rename(self.dir / 'sim/sim.conf')

    def call(self, method, args=None, obj='poe', wait=20):
        """(status, answer or None) of one call that may take up to `wait` seconds."""
        res = subprocess.run([str(UBUS), '-s', str(self.dir / 'ubus.sock'), '-S', '-t', str(wait), 'call',
                              obj, method, json.dumps(args if args is not None else {})],
                             capture_output=True, text=True, timeout=60)
        out = res.stdout.strip()
        return res.returncode, json.loads(out) if out else None

    def frame_log(self):
        path = self.dir / 'sim/sim.log'
        return path.read_text().splitlines() if path.exists() else []

    def frames(self):
        """The command frames sent, as hex (tx of every 10-byte transfer)."""
        return [field[3:] for line in self.frame_log() if line.startswith('xfer len=10 ')
                for field in line.split() if field.startswith('tx=')]

    def log_lines(self):
        """poed's log lines (it writes them to standard error too)."""
        path = self.dir / 'poed.log'
        return [line.split(': ', 1)[1] for line in path.read_text().splitlines() if ': ' in line]

    def info(self):
        """info's answer without its age, after checking that the age is a small count."""
        status, answer = self.call('info')
        if status == OK:
            age = answer.pop('age')
            assert isinstance(age, int) and 0 <= age <= 3, age
        return status, answer

    def first_reading(self):
        """Returns once poed's first reading, which follows its publication of `poe`, is over:
        info answers only after it."""
        self.call('info')

    def wait_for(self, predicate, seconds=6):
        """Polls predicate() until it is true or the time is up; its last value."""
        deadline = time.monotonic() + seconds
        while True:
            got = predicate()
            if got or time.monotonic() > deadline:
                return got
            time.sleep(0.05)

    def poed_pid(self):
        """poed's process (under a launcher such as valgrind, too)."""
        for pid, _, _ in self.daemon_processes():
            try:
                argv = (pathlib.Path('/proc') / str(pid) / 'cmdline').read_bytes().split(b'\0')
            except OSError:
                continue
            # poed's group holds timeout, which started it, and poed (or its launcher).
            if any(a.endswith(b'/poed') for a in argv) and not argv[0].endswith(b'timeout'):
                return pid
        raise RuntimeError('poed is not running')

    def on_bus(self):
        return subprocess.run([str(UBUS), '-s', str(self.dir / 'ubus.sock'), '-t', '1', 'list', 'poe'],
                              capture_output=True, timeout=30).returncode == 0

    def kill(self, name, sig='TERM'):
        """Ends one daemon (ubusd, rpcd or poed), as a crash or procd's stop would."""
        subprocess.run(['bash', str(BUS_ENV), 'kill', str(self.dir), name, sig], timeout=60, check=True,
                       env=self.env)

    def launch(self, name, wait=True):
        """Starts one daemon again, as procd would; returns once it answers (or at once, with the
        starting process, when not waiting)."""
        command = ['bash', str(BUS_ENV), 'launch', str(self.dir), name]
        if not wait:
            return subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(command, timeout=60, check=True, env=self.env)
        return None

    def subscribe(self, seconds=60):
        """A real subscriber of poe (ubus subscribe) for that long: its notifications, as a list
        filled live."""
        proc = subprocess.Popen([str(UBUS), '-s', str(self.dir / 'ubus.sock'), '-t', str(seconds), 'subscribe', 'poe'],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        seen = []

        def read():
            for line in proc.stdout:
                line = line.strip()
                if line.startswith('{'):
                    seen.append(json.loads(line))

        threading.Thread(target=read, daemon=True).start()

        def end():
            proc.kill()
            proc.wait()
            proc.stdout.close()
        return proc, seen, end

    def daemon_processes(self):
        """(pid, state, command) of every process in the daemons' process groups."""
        groups = {int(line.split()[0]) for line in (self.dir / 'pids').read_text().splitlines() if line}
        found = []
        for entry in pathlib.Path('/proc').iterdir():
            if not entry.name.isdigit():
                continue
            try:
                stat = (entry / 'stat').read_text()
            except OSError:
                continue
            comm = stat[stat.index('(') + 1:stat.rindex(')')]
            fields = stat[stat.rindex(')') + 2:].split()
            if int(fields[2]) in groups:
                found.append((int(entry.name), fields[0], comm))
        return found


class BusTest(unittest.TestCase):
    def start(self, name, board, **kwargs):
        """A bus for this test, stopped at its end."""
        bus = Bus(f'{type(self).__name__.lower()}-{name}', board, **kwargs)
        self.addCleanup(lambda: self.assertEqual(bus.sanitizer_reports(), []))
        self.addCleanup(bus.stop)
        return bus

    def assertAnswer(self, got, status, answer):
        self.assertEqual((got[0], canonical(got[1])), (status, canonical(answer)))

    def subscriber(self, bus):
        proc, seen, end = bus.subscribe()
        self.addCleanup(end)
        # ubus subscribe prints nothing once it is in place: give it the time to get there.
        time.sleep(0.3)
        return seen

    def assertOneSequenceAtATime(self, bus):
        """Every exchange sequence (open .. close of the device) ends before the next begins."""
        depth = 0
        for line in bus.frame_log():
            if line.startswith('open '):
                depth += 1
                self.assertEqual(depth, 1, 'two exchange sequences at once')
            elif line.startswith('close '):
                depth -= 1


SET_MODE = '44'  # the command that sets a port's mode


class Methods(BusTest):
    """info, set and apply on each board."""

    CASES = [
        # board, sim.conf, info's ports, set {port, mode}, its frame, ports after it,
        # apply's count and modes
        (1, 'modes=2,1,0,2\nconfig=0x2F12\nstatus.12=0x0123\n',
         ports(['auto', None, 'on', 'auto'], ['auto', 291, 'off', 'auto']),
         # The configuration word (config=) stays as set, so set changes only the status.
         {'port': 3, 'mode': 'off'}, '440100',
         ports(['auto', None, 'on', 'auto'], ['auto', 291, 'off', 'off']),
         2, ['on', 'off', 'on', 'auto']),
        (0, 'voltage=1523\ntemperature=313\nmodes=1,2,0,2\nstatus.10=0x800A\n',
         ports(['on', 'auto', 'off', 'auto'], ['on', 'auto', 'off', 'short']),
         {'port': 0, 'mode': 'auto'}, '440402',
         ports(['auto', 'auto', 'off', 'auto'], ['auto', 'auto', 'off', 'short']),
         2, ['on', 'off', 'off', 'auto']),
        (2, 'modes=2,2,1,0,2,2,2,2\n',
         ports(status=['auto', 'auto', 'on', 'off', 'auto', 'auto', 'auto', 'auto']),
         {'port': 7, 'mode': 'on'}, '440101',
         ports(status=['auto', 'auto', 'on', 'off', 'auto', 'auto', 'auto', 'on']),
         3, ['on', 'off', None, 'auto', None, None, None, None]),
    ]

    def test_methods(self):
        for board, conf, info_ports, set_args, set_frame, set_ports, processed, applied in self.CASES:
            with self.subTest(board=BOARDS[board]):
                bus = self.start(f'board{board}', board, sim_conf=conf)
                temperature = 40 if board == 0 else 39
                self.assertAnswer(bus.info(), OK, {
                    'firmware': '2.05', 'voltage': 53.1, 'temperature': temperature, 'ports': info_ports})

                self.assertAnswer(bus.call('set', set_args), OK, {'ports': set_ports})
                self.assertEqual([f[:6] for f in bus.frames() if f.startswith(SET_MODE)], [set_frame])
                # info answers the state that set read back.
                self.assertEqual(bus.info()[1]['ports'], set_ports)

                self.assertAnswer(bus.call('apply'), OK,
                                  {'processed_ports': processed, 'ports': ports(applied)})
                self.assertEqual(len([f for f in bus.frames() if f.startswith(SET_MODE)]), 1 + processed)


class Refused(BusTest):
    """Arguments that are refused before the controller is asked: no frame."""

    CASES = [
        ('set', {}),
        ('set', {'port': 1}),
        ('set', {'mode': 'on'}),
        ('set', {'port': '1', 'mode': 'on'}),
        ('set', {'port': 1.0, 'mode': 'on'}),
        ('set', {'port': True, 'mode': 'on'}),
        ('set', {'port': [1], 'mode': 'on'}),
        ('set', {'port': 1, 'mode': 1}),
        ('set', {'port': 1, 'mode': {'on': 1}}),
        ('set', {'port': 1, 'mode': 'ON'}),
        ('set', {'port': 1, 'mode': 'of'}),
        ('set', {'port': 1, 'mode': 'on; reboot'}),
        ('set', {'port': 1, 'mode': 'on\n'}),
        ('set', {'port': 1, 'mode': ''}),
        ('set', {'port': -1, 'mode': 'on'}),
        ('set', {'port': 4, 'mode': 'on'}),
        ('set', {'port': 2147483647, 'mode': 'on'}),
        ('set', {'port': 4294967297, 'mode': 'on'}),
        ('set', {'port': 1, 'mode': 'on', 'val': 1}),
        ('set', {'port': 1, 'mode': 'on', 'ubus_rpc_session': 7}),
        ('info', {'verbose': True}),
        ('info', {'action': 'raw_send'}),
        ('apply', {'port': 1}),
        ('apply', {'poe_uci_config_key': 'other'}),
    ]

    def test_refused(self):
        # No polling: the frame log changes only when a call reaches the controller.
        bus = self.start('board1', 1, interval=0)
        bus.first_reading()
        for method, args in self.CASES:
            with self.subTest(method=method, args=args):
                frames = bus.frame_log()
                self.assertEqual(bus.call(method, args), (INVALID_ARGUMENT, None))
                self.assertEqual(bus.frame_log(), frames)

    def test_port_range_follows_the_board(self):
        bus = self.start('board2', 2, interval=0)
        bus.first_reading()
        frames = bus.frame_log()
        self.assertEqual(bus.call('set', {'port': 8, 'mode': 'on'}), (INVALID_ARGUMENT, None))
        self.assertEqual(bus.frame_log(), frames)
        self.assertEqual(bus.call('set', {'port': 7, 'mode': 'on'})[0], OK)
        # rpcd passes the caller's session along; it is no argument of the object's own.
        self.assertEqual(bus.call('set', {'port': 4, 'mode': 'off', 'ubus_rpc_session': 'x'})[0], OK)


class Faults(BusTest):
    """A failure is an error status with the controller code's error and description."""

    CASES = [
        # what, sim.conf lines, method, args, status, answer
        ('bad CRC on every retry', 'fault.all=data_crc\n', 'info', None, SYSTEM_ERROR,
         {'error': -101, 'err_descr': 'Rx CRC error!: 0x34 vs 0x35, 0x35'}),
        ('no answer (all bytes zero)', 'fault.all=zero\n', 'set', {'port': 0, 'mode': 'on'}, SYSTEM_ERROR,
         {'error': -101, 'err_descr': 'Tx CRC error: 0x0 vs 0xff'}),
        ('failing transfers', 'fault.all=errno\n', 'apply', None, SYSTEM_ERROR,
         {'error': -100, 'err_descr': f"can't send spi message: {error_text(5)}"}),
        ('a fault part way through the readings', 'fault.43=cmd_echo\n', 'info', None, SYSTEM_ERROR,
         {'error': -102, 'err_descr': 'Cmd num error!: 0x42 vs 0x43'}),
        ('the controller confirms another mode', 'data.44=0x0300\n', 'set', {'port': 1, 'mode': 'auto'},
         SYSTEM_ERROR, {'error': -21, 'err_descr': 'ansv must be 0x302 but it 0x300'}),
        ('a missing device', 'unopenable=/dev/spidev0.2\n', 'info', None, NOT_FOUND,
         {'error': -1, 'err_descr': "Can't open device /dev/spidev0.2"}),
    ]

    def test_controller_faults(self):
        bus = self.start('board1', 1)
        for what, conf, method, args, status, answer in self.CASES:
            with self.subTest(what):
                bus.set_sim(f'board=1\n{conf}')
                if method == 'info':
                    # info answers the state: the failure shows from the next reading on.
                    bus.wait_for(lambda: bus.info() == (status, answer))
                self.assertAnswer(bus.info() if method == 'info' else bus.call(method, args), status, answer)
        bus.set_sim('board=1\n')
        self.assertEqual(bus.wait_for(lambda: bus.info()[0] == OK), True)

    def test_configuration_store(self):
        for what, network, status, answer in [
            ('unreadable', None, NOT_FOUND, {'error': -22, 'err_descr': "Can't load UCI->network"}),
            ('holding a word for a mode', "config sandrel\n\toption port0 '1'\n\toption port2 'on'\n",
             PARSE_ERROR, {'error': -23, 'err_descr': "PoE port2 has wrong value 'on'. Must be 0..2 !"}),
        ]:
            with self.subTest(what):
                bus = self.start(what.split()[0], 1, network=network)
                self.assertAnswer(bus.call('apply'), status, answer)

    def test_unsupported_board(self):
        bus = self.start('unsupported', 1, board_name='tplink,archer-c7')
        reason = {'error': 100, 'err_descr': 'Unsupported PoE device !'}
        for method, args in [('info', None), ('set', {'port': 0, 'mode': 'on'}), ('apply', None)]:
            with self.subTest(method):
                self.assertAnswer(bus.call(method, args), NOT_SUPPORTED, reason)
        self.assertEqual(bus.frames(), [])

    TRUE_STATE = {'firmware': '2.05', 'voltage': 53.1, 'temperature': 39,
                  'ports': ports(['auto'] * 4, ['auto'] * 4)}
    FROM_THE_START = [
        # what, the bus's settings, info's status and answer while it lasts, what clears it
        ('device missing', {'sim_conf': 'unopenable=/dev/spidev0.2\n'}, NOT_FOUND,
         {'error': -1, 'err_descr': "Can't open device /dev/spidev0.2"}, 'sim'),
        ('device unopenable', {'sim_conf': 'unopenable=/dev/spidev0.2\nunopenable.errno=13\n'}, NOT_FOUND,
         {'error': -1, 'err_descr': "Can't open device /dev/spidev0.2"}, 'sim'),
        ('controller answering garbage', {'sim_conf': 'fault.all=ff\n'}, SYSTEM_ERROR,
         {'error': -102, 'err_descr': 'Cmd num error!: 0xff vs 0x41'}, 'sim'),
        ('controller answering another command', {'sim_conf': 'fault.all=cmd_echo\n'}, SYSTEM_ERROR,
         {'error': -102, 'err_descr': 'Cmd num error!: 0x40 vs 0x41'}, 'sim'),
        ('unknown board', {'board_name': 'tplink,archer-c7'}, NOT_SUPPORTED,
         {'error': 100, 'err_descr': 'Unsupported PoE device !'}, 'board'),
        ('no board-name file', {'board_name': ''}, NOT_SUPPORTED,
         {'error': 100, 'err_descr': 'Unsupported PoE device !'}, 'board'),
    ]

    def test_faults_present_from_the_start(self):
        """poed is up and on the bus whatever it finds; a subscriber is told the failure once, and
        its end once."""
        for what, settings, status, answer, clearing in self.FROM_THE_START:
            with self.subTest(what):
                bus = self.start(what.split()[-1], 1, **settings)
                self.assertAnswer(bus.call('info'), status, answer)
                seen = self.subscriber(bus)
                time.sleep(2.5)  # two readings more
                failed = {'controller': {'state': 'failed', **answer}}
                self.assertEqual(seen, [failed])
                if clearing == 'sim':
                    bus.set_sim('board=1\n')
                else:
                    bus.set_board(BOARDS[1])
                self.assertTrue(bus.wait_for(lambda: len(seen) >= 2))
                time.sleep(1.5)
                self.assertEqual(seen, [failed, {'controller': {'state': 'ok'}}])
                self.assertAnswer(bus.info(), OK, self.TRUE_STATE)
                self.assertEqual([line for line in bus.log_lines() if line.startswith('controller')], [
                    f"controller failed: {answer['err_descr']} (error {answer['error']})",
                    'controller answers again'])

    def test_configuration_store_unreadable_from_the_start(self):
        """The store is read only by apply and recovery: nothing is told, the controller is read."""
        for what, settings, apply_answer in [
            ('network', {'network': None}, (NOT_FOUND, {'error': -22, 'err_descr': "Can't load UCI->network"})),
            ('poe', {'poe': "config daemon\n\toption interval '1\n"}, (OK, None)),
        ]:
            with self.subTest(what):
                bus = self.start(f'store-{what}', 1, **settings)
                seen = self.subscriber(bus)
                self.assertAnswer(bus.info(), OK, self.TRUE_STATE)
                time.sleep(2.5)
                self.assertEqual(seen, [])
                got = bus.call('apply')
                self.assertEqual(got[0], apply_answer[0])
                if apply_answer[1]:
                    self.assertEqual(got[1], apply_answer[1])
                settings_lines = [line for line in bus.log_lines() if 'settings' in line]
                self.assertEqual(settings_lines, ["the settings (poe) can't be read: the defaults apply"]
                                 if what == 'poe' else [])

    def test_failed_calls_leave_the_state_as_the_controller_has_it(self):
        """Without periodic readings, info shows what a call that failed part-way changed."""
        two_sections = "config sandrel\n\toption port0 '0'\n\nconfig sandrel\n\toption port1 'x'\n"
        bus = self.start('partial', 1, interval=0, network=two_sections)
        self.assertAnswer(bus.call('apply'), PARSE_ERROR,
                          {'error': -23, 'err_descr': "PoE port1 has wrong value 'x'. Must be 0..2 !"})
        self.assertEqual(bus.info()[1]['ports'][0], {'port': 0, 'mode': 'off', 'status': 'off'})
        # The controller takes the mode but confirms another.
        bus.set_sim('board=1\ndata.44=0x0300\n')
        self.assertAnswer(bus.call('set', {'port': 3, 'mode': 'off'}), SYSTEM_ERROR,
                          {'error': -21, 'err_descr': 'ansv must be 0x100 but it 0x300'})
        self.assertEqual(bus.info()[1]['ports'][3], {'port': 3, 'mode': 'off', 'status': 'off'})

    def test_device_kept_at_poed_s_start(self):
        """With nothing read yet, info says the device is busy; poed reads it once it is free."""
        held = []

        def keep_device(directory):
            # The simulator's stand-in of the device node, locked before poed starts.
            held.append(open(directory / 'sim/device.dev.spidev0.2', 'w'))
            self.addCleanup(held[0].close)
            fcntl.flock(held[0], fcntl.LOCK_EX)

        bus = self.start('busystart', 1, interval=1, prepare=keep_device)
        self.assertAnswer(bus.call('info'), TIMEOUT, {
            'error': -3, 'err_descr': 'Device /dev/spidev0.2 is busy: another program keeps it'})
        held[0].close()
        self.assertTrue(bus.wait_for(lambda: bus.call('info')[0] == OK, seconds=15))

    def test_device_kept_by_another_program(self):
        """A set that cannot get the device in time is refused with a time-out, the state kept."""
        bus = self.start('busy', 1, interval=0)
        holder = subprocess.Popen(['flock', '-x', str(bus.dir / 'sim/device.dev.spidev0.2'), 'sleep', '30'])
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        time.sleep(0.3)
        self.assertAnswer(bus.call('set', {'port': 0, 'mode': 'off'}), TIMEOUT, {
            'error': -3, 'err_descr': 'Device /dev/spidev0.2 is busy: another program keeps it'})
        self.assertEqual(bus.call('info')[0], OK)
        self.assertEqual([f for f in bus.frames() if f.startswith(SET_MODE)], [])


class Events(BusTest):
    """What a subscriber of poe and the system log are told, and info's age."""

    def test_port_status_changes_reach_a_subscriber(self):
        bus = self.start('ports', 1)
        seen = self.subscriber(bus)
        bus.set_sim('board=1\nstatus.12=0x800F\nstatus.10=0x800A\n')
        self.assertTrue(bus.wait_for(lambda: len(seen) >= 2))
        self.assertEqual(sorted(map(canonical, seen)), sorted(map(canonical, [
            {'port': {'port': 1, 'old': 'auto', 'new': 'on'}},
            {'port': {'port': 3, 'old': 'auto', 'new': 'short'}}])))
        self.assertEqual(sorted(l for l in bus.log_lines() if l.startswith('port')),
                         ['port 1: auto -> on', 'port 3: auto -> short'])
        # A set is a change too, told once.
        self.assertEqual(bus.call('set', {'port': 0, 'mode': 'off'})[0], OK)
        self.assertTrue(bus.wait_for(lambda: len(seen) >= 3))
        time.sleep(1.5)
        self.assertEqual(seen[2:], [{'port': {'port': 0, 'old': 'auto', 'new': 'off'}}])

    def test_a_status_that_shows_the_same_is_no_change(self):
        bus = self.start('noise', 1, sim_conf='modes=2,2,0,2\n')
        seen = self.subscriber(bus)
        bus.set_sim('board=1\nmodes=2,2,0,2\nstatus.11=0x8005\n')  # off, with other bits
        time.sleep(2.5)
        self.assertEqual(seen, [])
        bus.set_sim('board=1\nmodes=2,2,0,2\nstatus.11=0x800F\n')
        self.assertTrue(bus.wait_for(lambda: seen))
        self.assertEqual(seen, [{'port': {'port': 2, 'old': 'off', 'new': 'on'}}])
        self.assertEqual([line for line in bus.log_lines() if line.startswith('port')], ['port 2: off -> on'])

    def test_controller_failure_and_recovery(self):
        bus = self.start('failure', 1)
        seen = self.subscriber(bus)
        bus.set_sim('board=1\nfault.all=data_crc\n')
        self.assertTrue(bus.wait_for(lambda: seen))
        self.assertEqual(seen, [{'controller': {'state': 'failed', 'error': -101,
                                                'err_descr': 'Rx CRC error!: 0x34 vs 0x35, 0x35'}}])
        # The device vanishes too: still one failure, told once.
        bus.set_sim('board=1\nunopenable=/dev/spidev0.2\n')
        self.assertEqual(bus.wait_for(lambda: bus.info()[1].get('error') == -1), True)
        # It comes back with a port powered meanwhile.
        bus.set_sim('board=1\nstatus.13=0x800F\n')
        self.assertTrue(bus.wait_for(lambda: len(seen) >= 3))
        self.assertEqual(seen[1:], [{'controller': {'state': 'ok'}},
                                    {'port': {'port': 0, 'old': 'auto', 'new': 'on'}}])
        self.assertEqual([l for l in bus.log_lines() if l.startswith('controller')], [
            'controller failed: Rx CRC error!: 0x34 vs 0x35, 0x35 (error -101)',
            'controller answers again'])

    def test_age_of_the_state(self):
        bus = self.start('age', 1, interval=0)
        time.sleep(2.2)
        self.assertGreaterEqual(bus.call('info')[1]['age'], 2)
        self.assertEqual(bus.call('set', {'port': 0, 'mode': 'on'})[0], OK)
        self.assertEqual(bus.call('info')[1]['age'], 0)

    def test_killed_owner_comes_back_to_the_true_state_without_a_false_notification(self):
        bus = self.start('restart', 1)
        self.assertEqual(bus.call('set', {'port': 2, 'mode': 'off'})[0], OK)
        bus.kill('poed', 'KILL')
        self.assertFalse(bus.on_bus())
        # Meanwhile a device is plugged into port 0.
        bus.set_sim('board=1\nstatus.13=0x800F\n')
        bus.launch('poed')
        seen = self.subscriber(bus)
        self.assertAnswer(bus.info(), OK, {'firmware': '2.05', 'voltage': 53.1, 'temperature': 39,
                                           'ports': ports(['auto', 'auto', 'off', 'auto'],
                                                          ['on', 'auto', 'off', 'auto'])})
        time.sleep(2.5)  # two readings more
        self.assertEqual(seen, [])


class Busy(BusTest):
    """Another program keeps the device: nobody on the bus waits for it but the calls that need
    it, each for its own time."""

    BUSY = {'error': -3, 'err_descr': 'Device /dev/spidev0.2 is busy: another program keeps it'}

    def hold(self, bus):
        """The device's lock, taken as psectl or another program takes it."""
        held = open(bus.dir / 'sim/device.dev.spidev0.2', 'w')
        fcntl.flock(held, fcntl.LOCK_EX)
        self.addCleanup(held.close)
        return held

    def call_in_background(self, bus, method, args):
        answers = []
        thread = threading.Thread(target=lambda: answers.append(bus.call(method, args)))
        thread.start()
        self.addCleanup(thread.join, 60)
        return thread, answers

    def test_info_is_answered_while_a_set_waits_for_the_device(self):
        bus = self.start('held', 1, interval=1)
        self.assertEqual(bus.info()[0], OK)
        held = self.hold(bus)
        waiting, answers = self.call_in_background(bus, 'set', {'port': 2, 'mode': 'off'})
        time.sleep(0.5)
        for _ in range(3):
            status, answer = bus.call('info', wait=2)
            self.assertEqual((status, answer['ports'][2]['mode']), (OK, 'auto'))
            self.assertTrue(waiting.is_alive(), 'the set ended while the device was kept')
            time.sleep(1)
        # The periodic readings were skipped: the state grows old.
        self.assertGreaterEqual(bus.call('info')[1]['age'], 3)
        held.close()
        waiting.join(30)
        self.assertEqual(answers[0][0], OK)
        self.assertEqual(answers[0][1]['ports'][2], {'port': 2, 'mode': 'off', 'status': 'off'})
        self.assertEqual(bus.call('info')[1]['age'], 0)

    def test_each_waiting_call_has_its_own_time(self):
        """Three sets asked for 1.5 s apart while the device stays kept: each ends with its own
        time-out, long before the last would under waits one after another (15 s)."""
        bus = self.start('queue', 1, interval=0)
        held = self.hold(bus)
        calls = []
        for port in range(3):
            calls.append(self.call_in_background(bus, 'set', {'port': port, 'mode': 'off'}))
            time.sleep(1.5)
        deadline = time.monotonic() + 9
        for thread, _ in calls:
            thread.join(max(0, deadline - time.monotonic()))
        held.close()  # past here, a call still waiting would get the device
        for thread, answers in calls:
            thread.join(30)
            self.assertEqual(answers, [(TIMEOUT, self.BUSY)])
        self.assertEqual([f for f in bus.frames() if f.startswith(SET_MODE)], [])


class Restarts(BusTest):
    """The bus's daemon ended and started again, as procd does: poed stays, publishes `poe` again,
    and nothing a subscriber relies on is lost."""

    def test_the_bus_ends_and_comes_back(self):
        for sig in ('TERM', 'KILL'):
            with self.subTest(sig):
                bus = self.start(f'ubusd-{sig.lower()}', 1)
                pid = bus.poed_pid()
                before = self.subscriber(bus)
                self.assertEqual(bus.call('set', {'port': 2, 'mode': 'off'})[0], OK)
                self.assertTrue(bus.wait_for(lambda: before))
                bus.kill('ubusd', sig)
                bus.kill('rpcd')  # it does not connect again by itself: procd starts it again too
                # A device is plugged into port 0 while the bus is away; poed reads it.
                bus.set_sim('board=1\nstatus.13=0x800F\n')
                self.assertTrue(bus.wait_for(lambda: 'port 0: auto -> on' in bus.log_lines()))
                bus.launch('ubusd')
                bus.launch('rpcd')
                self.assertTrue(bus.wait_for(bus.on_bus))
                self.assertEqual(bus.poed_pid(), pid)
                self.assertAnswer(bus.info(), OK, {'firmware': '2.05', 'voltage': 53.1, 'temperature': 39,
                                                   'ports': ports(['auto', 'auto', 'off', 'auto'],
                                                                  ['on', 'auto', 'off', 'auto'])})
                seen = self.subscriber(bus)
                # What changed while the bus was away, told to the first subscriber once it is
                # back (the set was told before); then the changes as they come.
                self.assertTrue(bus.wait_for(lambda: seen))
                bus.set_sim('board=1\nstatus.13=0x800F\nstatus.12=0x800A\n')
                self.assertTrue(bus.wait_for(lambda: len(seen) >= 2))
                time.sleep(1.5)
                self.assertEqual(seen, [{'port': {'port': 0, 'old': 'auto', 'new': 'on'}},
                                        {'port': {'port': 1, 'old': 'auto', 'new': 'short'}}])
                self.assertEqual([line for line in bus.log_lines() if 'bus' in line], [
                    'the bus went away: connecting again every second', 'on the bus again: poe published'])

    def test_no_bus_yet_when_poed_starts(self):
        bus = self.start('late', 1)
        for name in ('poed', 'ubusd', 'rpcd'):
            bus.kill(name)
        starting = bus.launch('poed', wait=False)
        time.sleep(2)
        bus.launch('ubusd')
        bus.launch('rpcd')
        self.assertEqual(starting.wait(timeout=30), 0)
        self.assertEqual(bus.info()[0], OK)
        log = bus.log_lines()
        self.assertEqual([line for line in log[log.index('no bus yet: connecting every second'):] if 'bus' in line],
                         ['no bus yet: connecting every second', 'on the bus again: poe published'])


class Load(BusTest):
    """Many calls: every answer whole, one exchange sequence at a time, nothing left running."""

    def assertNothingLeft(self, bus):
        commands = sorted(comm for _, _, comm in bus.daemon_processes())
        self.assertEqual(commands, ['poed', 'rpcd', 'timeout', 'timeout', 'timeout', 'ubusd'])

    def test_in_a_row_and_at_once(self):
        bus = self.start('board2', 2)
        info = canonical({'firmware': '2.05', 'voltage': 53.1, 'temperature': 39,
                          'ports': ports(status=['auto'] * 8)})
        for i in range(200):
            status, answer = bus.info()
            self.assertEqual((i, status, canonical(answer)), (i, OK, info))

        results = []

        def caller(k):
            for i in range(50):
                if i % 10 == 0:
                    got = bus.call('set', {'port': k, 'mode': 'auto'})
                    results.append((got[0], canonical(got[1]['ports'][k]) if got[1] else None))
                else:
                    got = bus.info()
                    results.append((got[0], canonical(got[1]) if got[0] == OK else got))

        threads = [threading.Thread(target=caller, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), 200)
        for status, answer in results:
            self.assertEqual(status, OK)
            self.assertIn(answer, [info] + [canonical({'port': k, 'status': 'auto'}) for k in range(4)])
        self.assertEqual(len([f for f in bus.frames() if f.startswith(SET_MODE)]), 20)
        self.assertOneSequenceAtATime(bus)
        self.assertNothingLeft(bus)

    def test_psectl_beside_the_owner(self):
        """psectl and poed take turns: no frame of one falls between the other's."""
        bus = self.start('beside', 2)
        runs = [subprocess.Popen([str(bus.dir / 'psectl'), '-action', 'info'], stdout=subprocess.PIPE,
                                 text=True) for _ in range(3)]
        sets = [bus.call('set', {'port': k, 'mode': 'on'})[0] for k in range(3)]
        outs = [r.communicate(timeout=30)[0] for r in runs]
        self.assertEqual(sets, [OK] * 3)
        self.assertEqual([o.startswith('{\n  fw_version: 2.05,') for o in outs], [True] * 3)
        # Each process's frames come in runs that another's never interrupt mid-sequence: a
        # psectl run's eleven frames are one block.
        pids = [field[4:] for line in bus.frame_log() if line.startswith('xfer ')
                for field in line.split() if field.startswith('pid=')]
        blocks = [pid for i, pid in enumerate(pids) if i == 0 or pids[i - 1] != pid]
        poed = str(bus.poed_pid())
        for pid in set(pids) - {poed}:
            self.assertEqual(blocks.count(pid), 1, 'a psectl run was interrupted')
            self.assertEqual(pids.count(pid), 11)


class Recovery(BusTest):
    """Power cycles of a hung device: the device is a network namespace of the test's own (a veth
    pair, addresses of its own; nothing leaves the machine), poed runs in another."""

    SETTINGS = ("config recovery\n\toption port '1'\n\toption host '10.77.0.2'\n"
                "\toption check_interval '1'\n\toption failures '2'\n\toption off_time '1'\n"
                "\toption holdoff '1'\n\toption max_cycles '2'\n\toption timeout '1'\n")
    OFF, BACK = '440300', '440302'  # port 1 of the 4-port board off, and back to auto

    def setUp(self):
        if os.geteuid() != 0 or shutil.which('ping') is None:
            self.skipTest('network namespaces need root, and the check needs ping')
        tag = f'{os.getpid() % 100000}{type(self).__name__[:1].lower()}'
        self.router, self.device = f'poer{tag}', f'poed{tag}'
        for ns in (self.router, self.device):
            self.ip('netns', 'add', ns)
            self.addCleanup(self.ip, 'netns', 'delete', ns)
        self.ip('link', 'add', 'vr', 'netns', self.router, 'type', 'veth', 'peer', 'name', 'vd',
                'netns', self.device)
        for ns, link, address in ((self.router, 'vr', '10.77.0.1/30'), (self.device, 'vd', '10.77.0.2/30')):
            self.ip('-n', ns, 'addr', 'add', address, 'dev', link)
            self.ip('-n', ns, 'link', 'set', link, 'up')
            self.ip('-n', ns, 'link', 'set', 'lo', 'up')

    def ip(self, *args):
        subprocess.run(['ip', *args], check=True, timeout=30)

    def link(self, state):
        self.ip('-n', self.device, 'link', 'set', 'vd', state)

    def start_watching(self, name, settings=None):
        # The port's configured mode, which a cycle brings it back to, is auto.
        bus = self.start(name, 1, interval=1, poe_extra=settings or self.SETTINGS,
                         env={'BUS_POED_NETNS': self.router},
                         network="config sandrel 'poe'\n\toption port1 '2'\n")
        return bus, self.subscriber(bus)

    def steps(self, seen):
        return [n['recovery']['step'] for n in seen if 'recovery' in n]

    def cycle_frames(self, bus):
        return [f[:6] for f in bus.frames() if f[:6] in (self.OFF, self.BACK)]

    def test_a_device_that_answers_is_left_alone(self):
        bus, seen = self.start_watching('answers')
        time.sleep(4)
        self.assertEqual(self.steps(seen), [])
        self.assertEqual(self.cycle_frames(bus), [])
        self.assertEqual(bus.call('info')[1]['ports'][1]['recovery'],
                         {'state': 'ok', 'failed': 0, 'cycles': 0})

    def test_one_cycle_then_the_device_answers_again(self):
        bus, seen = self.start_watching('one')
        self.link('down')
        # Up again as soon as the port is back on: the device has started.
        self.assertTrue(bus.wait_for(lambda: 'on' in self.steps(seen), seconds=20))
        self.link('up')
        self.assertTrue(bus.wait_for(lambda: 'ok' in self.steps(seen), seconds=20))
        self.assertEqual(self.steps(seen), ['off', 'on', 'ok'])
        self.assertEqual(self.cycle_frames(bus), [self.OFF, self.BACK])
        entry = bus.call('info')[1]['ports'][1]
        self.assertEqual((entry['status'], entry['recovery']['state'], entry['recovery']['failed'],
                          entry['recovery']['cycles']), ('auto', 'ok', 0, 0))
        self.assertIsInstance(entry['recovery']['last_cycle'], int)
        self.assertIn('port 1: the device at 10.77.0.2 does not answer: power off for 1 s (cycle 1 of 2)',
                      bus.log_lines())

    def test_a_device_that_never_comes_back_is_given_up(self):
        bus, seen = self.start_watching('never')
        self.link('down')
        self.assertTrue(bus.wait_for(lambda: 'gave_up' in self.steps(seen), seconds=40))
        time.sleep(3)  # and left alone afterwards
        self.assertEqual(self.steps(seen), ['off', 'on', 'off', 'on', 'gave_up'])
        self.assertEqual(self.cycle_frames(bus), [self.OFF, self.BACK] * 2)
        log = bus.log_lines()
        # The wait for the device grows with each cycle in a row.
        self.assertEqual([line for line in log if 'checking the device again' in line], [
            'port 1: power back on (auto); checking the device again in 1 s',
            'port 1: power back on (auto); checking the device again in 2 s'])
        self.assertIn('port 1: the device at 10.77.0.2 still does not answer after 2 cycles: giving up', log)
        self.assertEqual(bus.call('info')[1]['ports'][1]['recovery']['state'], 'gave_up')

    def test_settings_reloaded_without_a_restart(self):
        bus, seen = self.start_watching('reload')
        self.assertIn('recovery', bus.call('info')[1]['ports'][1])
        pid = bus.poed_pid()
        conf = bus.dir / 'sim/etc/config/poe'
        conf.write_text(conf.read_text().replace("option port '1'", "option port '3'"))
        os.kill(pid, signal.SIGHUP)  # what the service's reload sends
        self.assertTrue(bus.wait_for(lambda: 'recovery' in bus.call('info')[1]['ports'][3]))
        self.assertNotIn('recovery', bus.call('info')[1]['ports'][1])
        self.assertEqual(bus.poed_pid(), pid)

    def test_no_reload_or_exit_leaves_a_port_off(self):
        """A reload that changes the port's settings, or the end of poed, in the middle of a power
        cut switches the port back on first and tells so."""
        long_cut = self.SETTINGS.replace("off_time '1'", "off_time '60'")
        bus, seen = self.start_watching('cut', long_cut)
        self.link('down')
        conf = bus.dir / 'sim/etc/config/poe'
        for stop in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(stop=stop):
                cuts = self.steps(seen).count('off')
                self.assertTrue(bus.wait_for(lambda: self.steps(seen).count('off') > cuts, seconds=20))
                # A reload that changes nothing of the port goes on with the cut.
                os.kill(bus.poed_pid(), signal.SIGHUP)
                time.sleep(1.5)
                self.assertEqual(self.cycle_frames(bus)[-1:], [self.OFF])
                if stop == signal.SIGHUP:
                    conf.write_text(conf.read_text().replace("off_time '60'", "off_time '59'"))
                os.kill(bus.poed_pid(), stop)
                # Back on long before the minute of the cut is over, and told.
                self.assertTrue(bus.wait_for(lambda: self.cycle_frames(bus)[-1:] == [self.BACK], seconds=10))
                self.assertTrue(bus.wait_for(lambda: self.steps(seen)[-1:] == ['on']))
                self.assertEqual([n['recovery']['state'] for n in seen if 'recovery' in n][-1], 'ok')
        self.assertEqual(self.cycle_frames(bus), [self.OFF, self.BACK] * 2)

    def test_a_port_set_off_is_never_cycled(self):
        bus, seen = self.start_watching('off')
        self.assertEqual(bus.call('set', {'port': 1, 'mode': 'off'})[0], OK)
        self.link('down')
        time.sleep(5)
        self.assertEqual(self.steps(seen), [])
        self.assertEqual(self.cycle_frames(bus), [self.OFF])  # the set's own frame
        self.assertEqual(bus.call('info')[1]['ports'][1]['recovery']['state'], 'ok')



class Soak(BusTest):
    """A seeded run of faults at random, callers, psectl beside poed, reloads and kills, with the
    invariants checked all along and at the end. SOAK_SECONDS (default 120) and SOAK_SEED (default:
    from the clock) set its length and its faults; the seed is printed, and named in a failure."""

    STATUS_WORDS = [0x8000, 0x8001, 0x800F, 0x800A, 0x8005, 0x1234]
    CONTROLLER_FAULTS = ['fault.all=data_crc', 'fault.all=ff', 'fault.all=cmd_echo', 'fault.43=zero',
                         'unopenable=/dev/spidev0.2']

    def setUp(self):
        self.seconds = float(os.environ.get('SOAK_SECONDS', '120'))
        self.seed = int(os.environ.get('SOAK_SEED', str(int(time.time() * 1000) % 1000000)))
        print(f'soak: seed {self.seed}, {self.seconds:.0f} s', flush=True)
        self.random = random.Random(self.seed)
        self.problems = []
        self.lock = threading.Lock()

    def problem(self, text):
        with self.lock:
            self.problems.append(text)

    def poed_figures(self, bus, samples=1):
        """poed's open descriptors and resident memory (kB); with samples, the fewest descriptors
        of that many looks 0.1 s apart, past the device a sequence may hold open for a moment."""
        pid = bus.poed_pid()
        fds = []
        for _ in range(samples):
            fds.append(len(os.listdir(f'/proc/{pid}/fd')))
            time.sleep(0.1)
        rss = next(int(line.split()[1]) for line in pathlib.Path(f'/proc/{pid}/status').read_text().splitlines()
                   if line.startswith('VmRSS:'))
        return min(fds), rss

    def test_soak(self):
        bus = self.start('run', 1, ping='ok', poe_extra=recovery_section(
            check_interval=1, failures=2, off_time=1, holdoff=2, max_cycles=3, timeout=1),
            network="config sandrel 'poe'\n\toption port0 '2'\n\toption port1 '2'\n")
        end = time.monotonic() + self.seconds
        sim = {}            # the simulator's settings now: key -> line
        kills = []          # [start, end] of every time poed was away (end None: it is away now)
        stats = {'calls': 0, 'notifications': 0, 'faults': 0, 'restarts': 0, 'reloads': 0,
                 'psectl runs': 0, 'busy holds': 0}
        max_rss = [0]

        def write_sim():
            bus.set_sim('board=1\n' + ''.join(line + '\n' for line in sim.values()))

        # The subscriber: the ports' statuses as its notifications tell them, from an info taken
        # once it is in place (again after every restart of poed).
        told = {}

        def resubscribe():
            proc, seen, stop = bus.subscribe(int(self.seconds) + 120)
            self.addCleanup(stop)
            time.sleep(0.5)
            status, answer = bus.call('info')
            if status != OK:
                self.problem(f'no info to begin the replay with: {status} {answer}')
                return proc, seen, stop, {}
            return proc, seen, stop, {e['port']: e['status'] for e in answer['ports']}

        subscription = resubscribe()

        def caller(k):
            rnd = random.Random(self.seed * 10 + k)
            while time.monotonic() < end:
                method = rnd.choice(['info', 'info', 'set', 'apply'])
                args = None
                if method == 'set':
                    port = rnd.choice([0, 1, 2, 3])
                    # Port 1 is watched: callers never switch it off, so that an off port 1 at
                    # the end can only be recovery's.
                    args = {'port': port, 'mode': rnd.choice(['on', 'auto'] if port == 1 else ['off', 'on', 'auto'])}
                began = time.monotonic()
                status, answer = bus.call(method, args, wait=30)
                ended = time.monotonic()
                with self.lock:
                    stats['calls'] += 1
                if answer is None and not any(a <= ended and (b is None or b >= began) for a, b in kills):
                    self.problem(f'{method} {args} not answered (status {status})')
                time.sleep(rnd.uniform(0, 0.3))

        def psectl_beside():
            rnd = random.Random(self.seed * 10 + 9)
            while time.monotonic() < end:
                subprocess.run([str(bus.dir / 'psectl'), '-action', 'info'], capture_output=True, timeout=60)
                with self.lock:
                    stats['psectl runs'] += 1
                time.sleep(rnd.uniform(0.5, 3))

        threads = [threading.Thread(target=caller, args=(k,)) for k in range(2)]
        threads.append(threading.Thread(target=psectl_beside))
        for t in threads:
            t.start()

        try:
            fds_start, rss_start = self.poed_figures(bus, samples=10)
            last_kill = time.monotonic()
            while time.monotonic() < end - 8:
                max_rss[0] = max(max_rss[0], self.poed_figures(bus)[1])
                action = self.random.choice(['controller', 'clear', 'clear', 'status', 'status', 'busy',
                                             'ping', 'hup', 'kill'])
                stats['faults'] += action in ('controller', 'status', 'busy', 'ping')
                if action == 'controller':
                    key, _, value = self.random.choice(self.CONTROLLER_FAULTS).partition('=')
                    sim.clear()
                    sim[key] = f'{key}={value}'
                    write_sim()
                elif action == 'clear':
                    for key in [k for k in sim if not k.startswith('status.')]:
                        del sim[key]
                    write_sim()
                elif action == 'status':
                    channel = self.random.choice([13, 12, 11, 10])
                    sim[f'status.{channel}'] = f'status.{channel}={self.random.choice(self.STATUS_WORDS):#06x}'
                    write_sim()
                elif action == 'busy':
                    stats['busy holds'] += 1
                    with open(bus.dir / 'sim/device.dev.spidev0.2', 'w') as held:
                        fcntl.flock(held, fcntl.LOCK_EX)
                        # Nobody on the bus waits behind the device, not even behind a set that
                        # waits for it: info comes while it is kept.
                        waiting = threading.Thread(target=bus.call, args=('set', {'port': 3, 'mode': 'auto'}))
                        waiting.start()
                        time.sleep(0.2)
                        status, answer = bus.call('info', wait=2)
                        if answer is None and not (time.monotonic() - last_kill < 3):
                            self.problem(f'info stalled behind the kept device (status {status})')
                        time.sleep(self.random.uniform(0, 6))
                    waiting.join(60)
                elif action == 'ping':
                    bus.set_ping(self.random.choice(['ok', 'fail', 'fail', 'hang']))
                elif action == 'hup':
                    stats['reloads'] += 1
                    os.kill(bus.poed_pid(), signal.SIGHUP)
                elif action == 'kill' and time.monotonic() - last_kill > 30 and time.monotonic() < end - 35:
                    stats['restarts'] += 1
                    subscription[2]()
                    stats['notifications'] += len(subscription[1])
                    kills.append([time.monotonic(), None])
                    bus.kill('poed', 'KILL')
                    # Back as procd brings it, with the controller answering, so that the
                    # subscriber's replay starts from a reading.
                    sim.clear()
                    write_sim()
                    bus.launch('poed')
                    kills[-1][1] = time.monotonic()
                    subscription = resubscribe()
                    fds_start, rss_start = self.poed_figures(bus, samples=10)
                    last_kill = time.monotonic()
                time.sleep(self.random.uniform(0.2, 1.5))
        finally:
            # The faults stop; the callers end by themselves.
            sim.clear()
            write_sim()
            bus.set_ping('ok')
            for t in threads:
                t.join(120)

        # Quiet: recovery's checks answer, the last readings are in.
        time.sleep(6)
        fds_end, rss_end = self.poed_figures(bus, samples=10)
        status, final = bus.call('info')
        proc, seen, stop, replay = subscription
        stop()
        stats['notifications'] += len(seen)
        for notification in seen:
            if 'port' in notification:
                replay[notification['port']['port']] = notification['port']['new']
        print(f"soak: {stats}; poed's largest RSS {max(max_rss[0], rss_end)} kB; descriptors {fds_start} at "
              f'start, {fds_end} at the end; RSS {rss_start} kB at start, {rss_end} kB at the end', flush=True)

        self.assertEqual(self.problems, [], f'seed {self.seed}')
        self.assertEqual(status, OK, f'seed {self.seed}: {final}')
        self.assertEqual(replay, {e['port']: e['status'] for e in final['ports']},
                         f"seed {self.seed}: the subscriber's replay is not the state")
        self.assertNotEqual(final['ports'][1].get('mode'), 'off', f'seed {self.seed}: recovery left port 1 off')
        self.assertEqual(fds_end, fds_start, f'seed {self.seed}: descriptors')
        # An instrumented poed holds what it frees in quarantine: its memory grows by design.
        if not os.environ.get('BUS_SANITIZED'):
            self.assertLess(rss_end - rss_start, 512, f'seed {self.seed}: memory grew')
        # Every exchange sequence is whole: no frame of another program falls in it.
        log = bus.frame_log()
        self.assertSequencesWhole(log, f'seed {self.seed}')

    def assertSequencesWhole(self, log, message):
        """Between a program's opening of the device and its closing, no other program's frame
        falls between two of its own."""
        pid_of = lambda line: next((f[4:] for f in line.split() if f.startswith('pid=')), None)
        open_at = {}
        for n, line in enumerate(log):
            pid = pid_of(line)
            if line.startswith('open ') and 'result=-1' not in line:
                open_at[pid] = n
            elif line.startswith('close ') and pid in open_at:
                frames = [m for m in range(open_at.pop(pid), n) if log[m].startswith('xfer ')]
                mine = [m for m in frames if pid_of(log[m]) == pid]
                if mine:
                    others = [m for m in frames if mine[0] < m < mine[-1] and pid_of(log[m]) != pid]
                    self.assertEqual(others, [], f'{message}: a sequence of {pid} was split')


def recovery_section(port=1, host='camera.lan', **values):
    """A `recovery` section of the poe package: every check quick unless `values` say otherwise."""
    settings = {'check_interval': 1, 'failures': 2, 'off_time': 1, 'holdoff': 1, 'max_cycles': 2,
                'timeout': 1, **values}
    lines = [f"config recovery\n\toption port '{port}'\n\toption host '{host}'\n"]
    lines += [f"\toption {name} '{value}'\n" for name, value in settings.items()]
    return ''.join(lines) + '\n'


class Cycles(BusTest):
    """Recovery where it used to go wrong, with a stand-in of ping that answers, fails or hangs as
    the test says: the power cut that fails, modes changed by hand in a cycle, a check that never
    ends, the service's reload in a cycle, the settings' host names."""

    OFF, BACK, ON = '440300', '440302', '440301'  # port 1 of the 4-port board: off, auto, on

    def watch(self, name, ping='fail', sim_conf='', **values):
        bus = self.start(name, 1, ping=ping, sim_conf=sim_conf, poe_extra=recovery_section(**values),
                         network="config sandrel 'poe'\n\toption port1 '2'\n")
        return bus, self.subscriber(bus)

    @staticmethod
    def steps(seen):
        return [n['recovery']['step'] for n in seen if 'recovery' in n]

    @staticmethod
    def frames(bus):
        return [f[:6] for f in bus.frames() if f.startswith('4403')]

    @staticmethod
    def recovery(bus):
        entry = bus.call('info')[1]['ports'][1]
        return entry.get('mode'), entry['recovery']['state'], entry['recovery']['cycles']

    def by_hand(self, bus, mode):
        """psectl sets port 1 beside poed, as someone at the router's shell would."""
        out = subprocess.run([str(bus.dir / 'psectl'), '-action', 'set_poe', '-port', '1', '-val', str(mode)],
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(out.returncode, 0, out.stderr)

    def test_a_power_cut_that_fails_is_told_and_given_up(self):
        # The controller never takes a set-mode command: no cut ever happens.
        bus, seen = self.watch('cutfails', sim_conf='fault.44=data_crc\n')
        self.assertTrue(bus.wait_for(lambda: 'gave_up' in self.steps(seen), seconds=30))
        attempts = len(self.frames(bus))
        time.sleep(3)
        self.assertEqual(self.steps(seen), ['off_failed', 'off_failed', 'gave_up'])
        self.assertEqual(len(self.frames(bus)), attempts, 'tried again after giving up')
        self.assertEqual(attempts, 2 * 11)  # two cuts, each with every retry of the exchange
        failed = [line for line in bus.log_lines() if 'the power cut failed' in line]
        self.assertEqual(failed[0], 'port 1: the device at camera.lan does not answer, and the power cut '
                         "failed: Rx CRC error!: 0xfa vs 0xfb, 0xfb (error -101); checking it again in 1 s")
        self.assertEqual(len(failed), 2)
        self.assertEqual(self.recovery(bus), ('auto', 'gave_up', 2))

    def test_a_mode_set_by_hand_during_the_cut_ends_the_cycle(self):
        bus, seen = self.watch('handcut', off_time=4)
        self.assertTrue(bus.wait_for(lambda: 'off' in self.steps(seen), seconds=20))
        self.by_hand(bus, 1)
        bus.set_ping('ok')
        self.assertTrue(bus.wait_for(lambda: self.steps(seen)[-1:] == ['ok']))
        time.sleep(5)  # past the end of the cut
        self.assertEqual(self.frames(bus), [self.OFF, self.ON])  # the cut and the hand's set only
        self.assertEqual(self.recovery(bus), ('on', 'ok', 0))
        self.assertIn('port 1: set by hand: the cycle ends', bus.log_lines())

    def test_a_mode_set_by_hand_during_the_holdoff_starts_the_count_afresh(self):
        bus, seen = self.watch('handholdoff', holdoff=30, max_cycles=3)
        self.assertTrue(bus.wait_for(lambda: 'on' in self.steps(seen), seconds=20))
        self.by_hand(bus, 1)
        self.assertTrue(bus.wait_for(lambda: self.steps(seen)[-1:] == ['ok']))
        self.assertEqual(self.recovery(bus)[1:], ('ok', 0))
        # Still no answer: the next cycle is the first of a new count.
        self.assertTrue(bus.wait_for(lambda: self.steps(seen).count('off') == 2, seconds=20))
        cuts = [line for line in bus.log_lines() if 'power off for' in line]
        self.assertEqual([line[-14:] for line in cuts], ['(cycle 1 of 3)'] * 2)

    def test_killed_in_the_middle_of_a_cut(self):
        """procd starts poed again: the port cut gets its power back, unless someone set it
        meanwhile."""
        for what, meanwhile, frames, mode in [('left off', None, [self.OFF, self.BACK], 'auto'),
                                              ('set meanwhile', 1, [self.OFF, self.ON], 'on')]:
            with self.subTest(what):
                bus, seen = self.watch(what.split()[0], off_time=60)
                self.assertTrue(bus.wait_for(lambda: 'off' in self.steps(seen), seconds=20))
                bus.kill('poed', 'KILL')
                if meanwhile is not None:
                    self.by_hand(bus, meanwhile)
                bus.set_ping('ok')
                bus.launch('poed')
                self.assertTrue(bus.wait_for(lambda: self.frames(bus) == frames))
                time.sleep(1.5)
                self.assertEqual(self.frames(bus), frames)
                self.assertEqual(self.recovery(bus), (mode, 'ok', 0))
                self.assertEqual('port 1: its power was cut when poed ended: switching it back on' in bus.log_lines(),
                                 meanwhile is None)

    def test_a_check_that_never_ends_is_ended(self):
        # A name whose resolution hangs: ping never returns by itself.
        bus, seen = self.watch('hang', ping='hang')
        self.assertTrue(bus.wait_for(lambda: 'off' in self.steps(seen), seconds=20))
        self.assertEqual(self.frames(bus)[:1], [self.OFF])

    def test_the_service_reload_keeps_the_count(self):
        """What a commit of `network` makes the service do: SIGHUP, then apply."""
        bus, seen = self.watch('reload', holdoff=4, max_cycles=3)
        self.assertTrue(bus.wait_for(lambda: 'on' in self.steps(seen), seconds=20))
        os.kill(bus.poed_pid(), signal.SIGHUP)
        self.assertEqual(bus.call('apply')[0], OK)
        self.assertEqual(self.recovery(bus), ('auto', 'cycling', 1))
        self.assertTrue(bus.wait_for(lambda: self.steps(seen).count('off') == 2, seconds=20))
        cuts = [line for line in bus.log_lines() if 'power off for' in line]
        self.assertEqual([line[-14:] for line in cuts], ['(cycle 1 of 3)', '(cycle 2 of 3)'])

    def test_host_names_up_to_the_longest_a_name_can_be(self):
        longest = '.'.join(['a' * 63, 'b' * 63, 'c' * 63, 'd' * 61])
        hosts = {0: longest, 1: 'cam-' + 'x' * 50 + '.floor2.example.lan', 2: longest + 'd', 3: '-camera'}
        settings = ''.join(recovery_section(port, host) for port, host in hosts.items())
        bus = self.start('hosts', 1, ping='ok', poe_extra=settings)
        watched = ['recovery' in entry for entry in bus.call('info')[1]['ports']]
        self.assertEqual(watched, [True, True, False, False])
        refused = [line for line in bus.log_lines() if 'neither an address nor a host name' in line]
        self.assertEqual(refused, [f"host '{hosts[2]}' is neither an address nor a host name",
                                   "host '-camera' is neither an address nor a host name"])


PASSWORD = 'secret'
HASH = '$6$poebus00$XPspvHWjOgGJ0jgJ/nury3JqghzSBLFWIYH5LnEc4A.yYRuXOqdPKCkUXhvbySgUKqyFvyzylyqLlWFhfE52O0'


def login(user, read, write):
    lines = [f"config login\n\toption username '{user}'\n\toption password '{HASH}'\n"]
    lines += [f"\tlist read '{g}'\n" for g in read] + [f"\tlist write '{g}'\n" for g in write]
    return ''.join(lines) + '\n'


class Acl(BusTest):
    """The ACL group `poe`, as rpcd's session access answers it for each login."""

    USERS = {
        # user: read groups, write groups, session access answers for info, the subscription,
        # set, apply
        'operator': (['poe'], ['poe'], [True, True, True, True]),
        'viewer': (['poe'], [], [True, True, False, False]),
        'guest': (['other'], ['other'], [False, False, False, False]),
    }

    def test_session_access(self):
        config = ''.join(login(user, read, write) for user, (read, write, _) in self.USERS.items())
        bus = self.start('acl', 1, rpcd_config=config)
        table = {}
        for user in self.USERS:
            status, session = bus.call('login', {'username': user, 'password': PASSWORD}, obj='session')
            self.assertEqual(status, OK, user)
            sid = session['ubus_rpc_session']
            table[user] = [bus.call('access', {'ubus_rpc_session': sid, 'scope': 'ubus', 'object': 'poe',
                                               'function': method}, obj='session')[1]['access']
                           for method in ['info', ':subscribe', 'set', 'apply']]
        self.assertEqual(table, {user: answers for user, (_, _, answers) in self.USERS.items()})
        self.assertEqual(bus.call('login', {'username': 'viewer', 'password': 'wrong'}, obj='session')[0],
                         6)  # permission denied


if __name__ == '__main__':
    # Exit status 77 (skipped) when every test was skipped: no private bus here.
    program = unittest.main(exit=False)
    result = program.result
    if not result.wasSuccessful():
        raise SystemExit(1)
    raise SystemExit(77 if result.testsRun and len(result.skipped) == result.testsRun else 0)
