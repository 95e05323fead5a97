// The module's system functions end to end, each checked against what the
// system says through another way: /proc, the password files, the
// interpreter's own fs module, which call the same C library at run time.
// (uname has a test of its own.)
import { eq, ok, note, skip, done } from "expect";
import { statvfs, sysinfo, kill, getuid, setuid, getgid, setgid, crypt, getpwnam, getspnam, hash }
	from "syslang";
import * as fs from "fs";

// Fields of the first line of a /proc file that starts with `label`.
function proc_fields(path, label) {
	for (let line in split(fs.readfile(path), "\n"))
		if (index(line, label) == 0)
			return split(trim(substr(line, length(label))), /\s+/);
	return null;
}

// The line of a colon-separated account file for `name`, split.
function account(path, name) {
	for (let line in split(fs.readfile(path), "\n")) {
		let f = split(line, ":");
		if (f[0] === name)
			return f;
	}
	return null;
}

function near(a, b, slack) {
	return type(a) == "int" && (a > b ? a - b : b - a) <= slack;
}

// statvfs: the same C library call as the fs module's statvfs. The free
// counts may move between the two calls.
for (let path in [ "/", "." ]) {
	const s = statvfs(path), ref = fs.statvfs(path);
	eq(keys(s), [ "bsize", "frsize", "blocks", "bfree", "bavail", "files", "ffree", "favail",
		"fsid", "flag", "namemax" ], `statvfs("${path}") keys, in order`);
	for (let k in [ "bsize", "frsize", "blocks", "files", "fsid", "flag", "namemax" ])
		eq(s[k], ref[k], `statvfs("${path}").${k}`);
	for (let k in [ "bfree", "bavail" ])
		ok(near(s[k], ref[k], ref.blocks / 100), `statvfs("${path}").${k} near ${ref[k]}: ${s[k]}`);
	for (let k in [ "ffree", "favail" ])
		ok(near(s[k], ref[k], ref.files / 100), `statvfs("${path}").${k} near ${ref[k]}: ${s[k]}`);
}
eq(statvfs("/nonexistent/path"), null, "statvfs of a missing path");
eq(statvfs(1), null, "statvfs of a number");

// sysinfo: memory and swap as /proc/meminfo counts them (kB), the uptime of
// /proc/uptime, the slow 15-minute load of /proc/loadavg.
const si = sysinfo(), emulator = getenv("ROUTER_TEST_EMULATOR");
eq(keys(si), [ "uptime", "loads", "totalram", "freeram", "sharedram", "bufferram", "totalswap",
	"freeswap", "procs", "totalhigh", "freehigh", "mem_unit" ], "sysinfo keys, in order");
// A 32-bit kernel counts memory in units large enough for its 32-bit fields;
// the emulator hands a 32-bit machine the host's counts in bytes cut to 32
// bits, which only their low 32 bits can confirm.
for (let field in [ "totalram", "totalswap" ]) {
	const bytes = +proc_fields("/proc/meminfo", field == "totalram" ? "MemTotal:" : "SwapTotal:")[0] * 1024;
	if (emulator && si.mem_unit == 1 && bytes > 4294967295 && si[field] <= 4294967295) {
		skip(`sysinfo ${field}`, `under the emulator (${emulator}) it is the host's ${bytes} cut to 32 bits`);
		eq(si[field], bytes % 4294967296, `sysinfo ${field}: the low 32 bits of the host's`);
	} else
		eq(si[field] * si.mem_unit, bytes, `sysinfo ${field}`);
}
ok(si.freeram <= si.totalram && si.freeswap <= si.totalswap, "sysinfo free within total");
ok(near(si.uptime, int(+split(fs.readfile("/proc/uptime"), " ")[0]), 2), "sysinfo uptime");
eq(length(si.loads), 3, "three load averages");
const load15 = +split(fs.readfile("/proc/loadavg"), " ")[2];
ok(type(si.loads[2]) == "int" && near(si.loads[2], int(load15 * 65536), 65536 / 4),
	`15-minute load ${si.loads[2] / 65536.0} near ${load15}`);
ok(si.procs > 0, "sysinfo counts processes");

// kill: this process exists and may be signalled; pids past the 32-bit
// range are refused.
const self = +split(fs.readfile("/proc/self/stat"), " ")[0];
eq(kill(self, 0), true, "kill(self, 0)");
eq(kill(2147483647, 0), false, "kill of a process that cannot exist");
eq(kill(4294967296 + self, 0), false, "kill of a pid past the 32-bit range");
eq(kill(self, 4294967296), false, "kill with a signal past the 32-bit range");
eq(kill(`${self}`, 0), null, "kill with a string pid");

// Ids: the real ids of /proc/self/status; setting the current one works.
const uid = getuid(), gid = getgid();
eq(uid, +proc_fields("/proc/self/status", "Uid:")[0], "getuid");
eq(gid, +proc_fields("/proc/self/status", "Gid:")[0], "getgid");
eq(setuid(uid), true, "setuid to the current uid");
eq(setgid(gid), true, "setgid to the current gid");
eq([ setuid(-1), setuid(4294967296), setgid(-1), setgid(4294967296) ], [ false, false, false, false ],
	"ids outside 0 to 4294967295");
eq([ setuid("0"), setgid(0.0) ], [ null, null ], "ids that are not integers");

// The account of this process's user, as /etc/passwd and /etc/shadow have it.
const me = filter(map(split(fs.readfile("/etc/passwd"), "\n"), (l) => split(l, ":")),
	(f) => f[2] === `${uid}`)[0];
const pw = getpwnam(me[0]);
eq(pw, { name: me[0], passwd: me[1], uid: +me[2], gid: +me[3], gecos: me[4], dir: me[5], shell: me[6] },
	`getpwnam("${me[0]}")`);
eq(getpwnam("no-such-user-here"), null, "getpwnam of an unknown user");
eq(getpwnam(0), null, "getpwnam of a number");
if (fs.access("/etc/shadow", "r")) {
	const sp = account("/etc/shadow", me[0]), num = (v) => v === "" ? -1 : +v;
	eq(getspnam(me[0]), { namp: sp[0], pwdp: sp[1], lstchg: num(sp[2]), min: num(sp[3]),
		max: num(sp[4]), warn: num(sp[5]), inact: num(sp[6]), expire: num(sp[7]) },
		`getspnam("${me[0]}")`);
} else {
	note("the shadow file is not readable here: getspnam gives null");
	eq(getspnam(me[0]), null, `getspnam("${me[0]}") without the right to read the shadow file`);
}
eq(getspnam("no-such-user-here"), null, "getspnam of an unknown user");

// crypt: glibc keeps it in libcrypt.so.1, which the loader finds beside the C
// library or in the directories of its machine (Debian's libcrypt1 for the
// build machine and arm64; the cross sysroot of big-endian MIPS has none);
// any other C library (musl) in libc itself, where its dynamic symbols tell.
function libc_has_crypt() {
	const maps = fs.readfile("/proc/self/maps");
	const glibc = match(maps, /\s(\/\S*)\/libc\.so\.6\n/);
	if (glibc) {
		const machine = match(glibc[1], /[^\/]+-linux-gnu[^\/]*/);
		const places = machine ? [ glibc[1], `/lib/${machine[0]}`, `/usr/lib/${machine[0]}` ] : [ glibc[1] ];
		return length(filter(places, (dir) => fs.access(`${dir}/libcrypt.so.1`))) > 0;
	}
	const libc = match(maps, /\s(\/\S*(\/libc\.so|\/ld-musl-\S*))\n/);
	if (!ok(libc, "the C library is among the mapped files"))
		return false;
	const symbols = fs.popen(`readelf --dyn-syms -W ${libc[1]}`);
	let found = false;
	for (let line in split(symbols.read("all"), "\n")) {
		const f = split(trim(line), /\s+/);
		if (f[7] === "crypt" && f[6] !== "UND")
			found = true;
	}
	symbols.close();
	return found;
}
if (libc_has_crypt()) {
	eq(crypt("pw", "$1$abc$"), "$1$abc$Kb85XxsXB.VXinPhbS4431", "crypt with MD5");
	const sha512 = "$6$abc$MtSdWSZbhct2oe.SOqOUM2M/GA/uj5.vyVtJgRHgKi9uqXuWuJqOYE7H/YlsYGVg/YYzDV0xt3fEIwYt580.5.";
	eq(crypt("pw", "$6$abc$"), sha512, "crypt with SHA-512");
	eq(crypt("pw", sha512), sha512, "crypt with a whole hash as the setting checks a password");
} else {
	note("this C library has no crypt (Debian's musl): the module's crypt gives null");
	eq(crypt("pw", "$1$abc$"), null, "crypt without a crypt in the C library");
}
eq(crypt("pw"), null, "crypt without a setting");
eq(crypt(1, "$1$abc$"), null, "crypt of a number");

// hash: the catalog keys' hash, with and without a seed.
eq([ hash("abc"), hash("abc", 0), hash(""), hash("", 12345) ], [ 3535673738, 3843582778, 0, 0 ],
	"hash values");
eq([ hash(1), hash("abc", "0") ], [ null, null ], "hash of a number, with a string seed");
done();
