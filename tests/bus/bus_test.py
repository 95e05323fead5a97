#!/usr/bin/env python3
"""The bus object `poe` (bus/poe.uc) under the real ubusd and rpcd, psectl under the simulator.

Each test starts a private bus with tests/bus/bus-env.sh in a directory of its own below the
working directory and stops it at the end, whatever happens. Answers are compared exactly as
JSON (types included: 39 is not 39.0). Run one class:  bus_test.py Methods
"""
import json
import os
import pathlib
import shutil
import subprocess
import threading
import unittest

HERE = pathlib.Path(__file__).resolve().parent
BUS_ENV = HERE / 'bus-env.sh'
ROOT = HERE.parent.parent
PREFIX = pathlib.Path(os.environ.get('BUS_PREFIX', ROOT / 'build/realdeps/native/prefix'))
UBUS = PREFIX / 'bin/ubus'
WORK = pathlib.Path.cwd() / 'run'  # short: a socket path has at most 107 bytes

BOARDS = ['rb-750p-pbr2', 'mikrotik,routerboard-960pgs', 'mikrotik,rb5009upr']

OK, INVALID_ARGUMENT, NOT_FOUND, NOT_SUPPORTED = 0, 2, 4, 8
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

    def __init__(self, name, board, sim_conf='', board_name=None, network=NETWORK, rpcd_config=''):
        self.dir = WORK / name
        shutil.rmtree(self.dir, ignore_errors=True)
        (self.dir / 'sim/tmp/sysinfo').mkdir(parents=True)
        (self.dir / 'sim/etc/config').mkdir(parents=True)
        self.set_board(board_name or BOARDS[board])
        self.set_sim(f'board={board}\n{sim_conf}')
        if network is not None:
            (self.dir / 'sim/etc/config/network').write_text(network)
        (self.dir / 'rpcd.config').write_text(rpcd_config)
        started = subprocess.run(['bash', str(BUS_ENV), 'start', str(self.dir)], timeout=60)
        if started.returncode == 77:
            raise unittest.SkipTest('no private bus here (see bus-env.sh)')
        if started.returncode != 0:
            raise RuntimeError(f'bus-env.sh start failed: {started.returncode}')

    def stop(self):
        subprocess.run(['bash', str(BUS_ENV), 'stop', str(self.dir)], timeout=60, check=True)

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

    def psectl_runs(self):
        path = self.dir / 'psectl.log'
        return path.read_text().splitlines() if path.exists() else []

    def frame_log(self):
        path = self.dir / 'sim/sim.log'
        return path.read_text().splitlines() if path.exists() else []

    def daemon_processes(self):
        """(pid, state, command) of every process in the daemons' process groups."""
        groups = {int(p) for p in (self.dir / 'pids').read_text().split()}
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
        bus = Bus(f'{type(self).__name__.lower()}-{name}', board, **kwargs)
        self.addCleanup(bus.stop)
        return bus

    def assertAnswer(self, got, status, answer):
        self.assertEqual((got[0], canonical(got[1])), (status, canonical(answer)))


class Methods(BusTest):
    """info, set and apply on each board."""

    CASES = [
        # board, sim.conf, info's ports, set {port, mode}, ports after it, apply's count and modes
        (1, 'modes=2,1,0,2\nconfig=0x2F12\nstatus.12=0x0123\n',
         ports(['auto', None, 'on', 'auto'], ['auto', 291, 'off', 'auto']),
         # The configuration word (config=) stays as set, so set changes only the status.
         {'port': 3, 'mode': 'off'}, ports(['auto', None, 'on', 'auto'], ['auto', 291, 'off', 'off']),
         2, ['on', 'off', 'on', 'auto']),
        (0, 'voltage=1523\ntemperature=313\nmodes=1,2,0,2\nstatus.10=0x800A\n',
         ports(['on', 'auto', 'off', 'auto'], ['on', 'auto', 'off', 'short']),
         {'port': 0, 'mode': 'auto'}, ports(['auto', 'auto', 'off', 'auto'], ['auto', 'auto', 'off', 'short']),
         2, ['on', 'off', 'off', 'auto']),
        (2, 'modes=2,2,1,0,2,2,2,2\n',
         ports(status=['auto', 'auto', 'on', 'off', 'auto', 'auto', 'auto', 'auto']),
         {'port': 7, 'mode': 'on'}, ports(status=['auto', 'auto', 'on', 'off', 'auto', 'auto', 'auto', 'on']),
         3, ['on', 'off', None, 'auto', None, None, None, None]),
    ]

    def test_methods(self):
        for board, conf, info_ports, set_args, set_ports, processed, applied in self.CASES:
            with self.subTest(board=BOARDS[board]):
                bus = self.start(f'board{board}', board, sim_conf=conf)
                temperature = 40 if board == 0 else 39
                self.assertAnswer(bus.call('info'), OK, {
                    'firmware': '2.05', 'voltage': 53.1, 'temperature': temperature, 'ports': info_ports})

                before = len(bus.psectl_runs())
                self.assertAnswer(bus.call('set', set_args), OK, {'ports': set_ports})
                val = ['off', 'on', 'auto'].index(set_args['mode'])
                self.assertEqual(bus.psectl_runs()[before:], [
                    f'-action set_poe -port {set_args["port"]} -val {val}', '-action get_poe'])

                self.assertAnswer(bus.call('apply'), OK,
                                  {'processed_ports': processed, 'ports': ports(applied)})
                self.assertEqual(bus.psectl_runs()[-1], '-action load_poe_from_uci')


class Refused(BusTest):
    """Arguments that are refused before psectl runs: no psectl run, no frame."""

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
        bus = self.start('board1', 1)
        for method, args in self.CASES:
            with self.subTest(method=method, args=args):
                runs, frames = bus.psectl_runs(), bus.frame_log()
                self.assertEqual(bus.call(method, args), (INVALID_ARGUMENT, None))
                self.assertEqual(bus.psectl_runs(), runs)
                self.assertEqual(bus.frame_log(), frames)

    def test_port_range_follows_the_board(self):
        bus = self.start('board2', 2)
        runs = bus.psectl_runs()
        self.assertEqual(bus.call('set', {'port': 8, 'mode': 'on'}), (INVALID_ARGUMENT, None))
        self.assertEqual(bus.psectl_runs(), runs)
        self.assertEqual(bus.call('set', {'port': 7, 'mode': 'on'})[0], OK)
        # rpcd passes the caller's session along; it is no argument of the object's own.
        self.assertEqual(bus.call('set', {'port': 4, 'mode': 'off', 'ubus_rpc_session': 'x'})[0], OK)


class Faults(BusTest):
    """A psectl failure is an error status with psectl's code and description."""

    CASES = [
        # what, sim.conf lines, method, args, status, answer
        ('bad CRC on every retry', 'fault.all=data_crc\n', 'info', None, SYSTEM_ERROR,
         {'error': -101, 'err_descr': 'Rx CRC error!: 0x34 vs 0x35, 0x35'}),
        ('no answer (all bytes zero)', 'fault.all=zero\n', 'set', {'port': 0, 'mode': 'on'}, SYSTEM_ERROR,
         {'error': -101, 'err_descr': 'Tx CRC error: 0x0 vs 0xff'}),
        ('failing transfers', 'fault.all=errno\n', 'apply', None, SYSTEM_ERROR,
         {'error': -100, 'err_descr': "can't send spi message: Input/output error"}),
        ('a fault part way through info', 'fault.43=cmd_echo\n', 'info', None, SYSTEM_ERROR,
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
                self.assertAnswer(bus.call(method, args), status, answer)
        bus.set_sim('board=1\n')
        self.assertEqual(bus.call('info')[0], OK)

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
        self.assertEqual([line for line in bus.frame_log() if line.startswith('xfer')], [])

    def test_output_that_is_not_psectl_s(self):
        """A psectl killed part way, or one printing something else, is no success."""
        bus = self.start('output', 1)
        psectl = bus.dir / 'psectl'
        for what, script in [
            ('killed part way', 'echo {; echo "  fw_version: 2.05,"; kill -KILL $$'),
            ('a closed object with a wrong value', 'printf "{\\n  fw_version: two,\\n  voltage: 53.10,\\n'
             '  temperature: 39,\\n  poe_config: [ on ]\\n  poe_status: [ on ]\\n}\\n"'),
            ('a port list of the wrong length', 'printf "{\\n  fw_version: 2.05,\\n  voltage: 53.10,\\n'
             '  temperature: 39,\\n  poe_status: [ on, on ]\\n}\\n"'),
            ('nothing', 'exit 0'),
            ('not found', 'exec /nonexistent/psectl'),
        ]:
            with self.subTest(what):
                psectl.write_text(f'#!/bin/sh\n{script}\n')
                status, answer = bus.call('info')
                self.assertEqual(status, UNKNOWN_ERROR)
                self.assertIn('err_descr', answer)


class Load(BusTest):
    """Many calls: every answer whole, one psectl at a time, nothing left running."""

    def assertOneRunAtATime(self, bus):
        depth = 0
        for line in bus.frame_log():
            if line.startswith('open '):
                depth += 1
                self.assertEqual(depth, 1, 'two psectl runs at once')
            elif line.startswith('close '):
                depth -= 1

    def assertNothingLeft(self, bus):
        commands = sorted(comm for _, _, comm in bus.daemon_processes())
        self.assertEqual(commands, ['rpcd', 'timeout', 'timeout', 'ubusd'])

    def test_in_a_row_and_at_once(self):
        bus = self.start('board2', 2)
        info = canonical({'firmware': '2.05', 'voltage': 53.1, 'temperature': 39,
                          'ports': ports(status=['auto'] * 8)})
        for i in range(201):
            status, answer = bus.call('info')
            self.assertEqual((i, status, canonical(answer)), (i, OK, info))

        results = []

        def caller(k):
            for i in range(25):
                if i % 5 == 0:
                    got = bus.call('set', {'port': k, 'mode': 'auto'})
                    results.append((got[0], canonical(got[1]['ports'][k]) if got[1] else None))
                else:
                    got = bus.call('info')
                    results.append((got[0], canonical(got[1]) if got[0] == OK else got))

        threads = [threading.Thread(target=caller, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), 100)
        for status, answer in results:
            self.assertEqual(status, OK)
            self.assertIn(answer, [info, canonical({'port': 0, 'status': 'auto'}),
                                   canonical({'port': 1, 'status': 'auto'}),
                                   canonical({'port': 2, 'status': 'auto'}),
                                   canonical({'port': 3, 'status': 'auto'})])
        self.assertEqual(len(bus.psectl_runs()), 1 + 201 + 80 + 20 * 2)
        self.assertOneRunAtATime(bus)
        self.assertNothingLeft(bus)


    def test_rpcd_serves_other_calls_while_psectl_runs(self):
        """A psectl run does not hold up rpcd: its loop goes on while the object waits."""
        bus = self.start('held', 1)
        go = bus.dir / 'go'
        psectl = bus.dir / 'psectl'
        psectl.write_text(psectl.read_text().replace('\nPOESIM_ROOT=', f"""
i=0
while [ ! -e '{go}' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
POESIM_ROOT=""", 1))
        runs = len(bus.psectl_runs())
        got = []
        caller = threading.Thread(target=lambda: got.append(bus.call('info')))
        caller.start()
        try:
            for _ in range(500):
                if len(bus.psectl_runs()) > runs:
                    break
                threading.Event().wait(0.02)
            self.assertEqual(bus.call('list', obj='session', wait=2)[0], OK)
            self.assertEqual(got, [])
        finally:
            go.touch()
            caller.join()
        self.assertEqual(got[0][0], OK)
        self.assertOneRunAtATime(bus)


PASSWORD = 'secret'
HASH = '$6$poebus00$XPspvHWjOgGJ0jgJ/nury3JqghzSBLFWIYH5LnEc4A.yYRuXOqdPKCkUXhvbySgUKqyFvyzylyqLlWFhfE52O0'


def login(user, read, write):
    lines = [f"config login\n\toption username '{user}'\n\toption password '{HASH}'\n"]
    lines += [f"\tlist read '{g}'\n" for g in read] + [f"\tlist write '{g}'\n" for g in write]
    return ''.join(lines) + '\n'


class Acl(BusTest):
    """The ACL group `poe`, as rpcd's session access answers it for each login."""

    # What rpcd answers: the methods, and subscribing to the object's notifications.
    FUNCTIONS = ['info', 'set', 'apply', ':subscribe']
    USERS = {
        # user: read groups, write groups, session access answers for FUNCTIONS
        'operator': (['poe'], ['poe'], [True, True, True, True]),
        'viewer': (['poe'], [], [True, False, False, True]),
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
                           for method in self.FUNCTIONS]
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
