// uname() end to end: the kernel's identity as /proc tells it, and the machine
// as the uname command says it. Under an emulator the machine is the emulated
// one, which nothing outside the emulated process can confirm.
import { eq, skip, done } from "expect";
import { uname } from "syslang";
import * as fs from "fs";

function kernel(name) {
	return trim(fs.readfile(`/proc/sys/kernel/${name}`));
}

const u = uname();
eq(keys(u), [ "sysname", "nodename", "release", "version", "machine" ], "the keys, in order");
eq(u.sysname, kernel("ostype"), "sysname is the kernel's");
eq(u.nodename, kernel("hostname"), "nodename is the host name");
eq(u.release, kernel("osrelease"), "release is the kernel's");
eq(u.version, kernel("version"), "version is the kernel's");

const command = fs.popen("uname -m");
const machine = trim(command.read("all"));
command.close();
const emulator = getenv("ROUTER_TEST_EMULATOR");
if (emulator)
	skip("uname().machine", `under the emulator (${emulator}) it is the emulated machine ` +
		`(${u.machine}); the host's uname says ${machine}`);
else
	eq(u.machine, machine, "machine is what uname -m says");
done();
