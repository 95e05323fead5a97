// get_translations when the function it calls fails: whichever entry's call
// fails, that call is abandoned, its exception dropped, the walk goes on and
// the result is true, so the script carries on after it. exit() in the
// function still ends the script, at once.
//   ARGV: the catalog directory, then the command that runs the interpreter
//   with the module (for the exit case, run as a child).
import { eq, ok, done } from "expect";
import { load_catalog, change_catalog, get_translations, translate } from "syslang";
import * as fs from "fs";

const dir = ARGV[0];
const interpreter = slice(ARGV, 1);

ok(load_catalog("xa", dir), "the catalog of three entries loads");
ok(load_catalog("xb", dir), "the catalog of one entry loads");

// Ways for the called function to fail: a script's die() with a text, with an
// object (not a string: the interpreter turns it into a message) and without
// anything, a type error raised by the interpreter, and an exception raised by
// a native function.
const failures = {
	"die with a text": () => die("no"),
	"die with an object": () => die({ code: 7, list: [ 1, 2 ] }),
	"die without a value": () => die(),
	"a type error": () => null(),
	"a native function's exception": () => get_translations(1, 2, 3) && die(),
	"a nested walk that fails": () => get_translations(() => die("inner")) && die("outer"),
};

// Each case: the catalog, and which calls fail (counted from 1).
const cases = [
	[ "xb", [ 1 ] ],
	[ "xa", [ 1 ] ],
	[ "xa", [ 2 ] ],
	[ "xa", [ 3 ] ],
	[ "xa", [ 1, 2, 3 ] ],
];

for (let how, fail in failures) {
	for (let c in cases) {
		const lang = c[0], failing = c[1];
		change_catalog(lang);
		let texts = [];
		let result = get_translations((key, text) => {
			push(texts, text);
			if (length(texts) in failing)
				fail();
		});
		const what = `${how} in call(s) ${join(",", failing)} of ${lang}`;
		eq(result, true, `${what}: the result`);
		eq(texts, lang == "xa" ? [ "Content-Type: text/plain; charset=UTF-8\n", "erste", "zweite" ]
		                       : [ "einzige" ], `${what}: every entry is reported`);
	}
}

// The script goes on normally afterwards: exceptions are caught as ever, and
// nothing pending leaks into them.
let caught = null;
try {
	die("later");
} catch (e) {
	caught = e.message;
}
eq(caught, "later", "a later exception is its own");
change_catalog("xb");
eq(translate("only"), "einzige", "the module still answers");

// A value that cannot be called calls nothing and gives true.
for (let v in [ 42, "f", [ 1 ], { a: 1 }, true, null ])
	eq(get_translations(v), true, `get_translations(${v})`);

// exit() in the function ends the script with its status, and nothing more is
// called.
if (length(interpreter)) {
	const quote = (s) => "'" + replace(s, "'", "'\\''") + "'";
	const child = `${sourcepath(0, true)}/get_translations_exit.uc`;
	const p = fs.popen(join(" ", map([ ...interpreter, child, dir ], quote)), "r");
	eq(p.read("all"), "called\n", "exit(): only the first call runs");
	eq(p.close(), 7, "exit(): the script's status");
}
done();
