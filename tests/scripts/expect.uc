// Checks for module tests that run as scripts in the real interpreter.
//   import { eq, ok, note, skip, done } from "expect";
//   eq(actual, expected, "what is checked");   compared as JSON text
//   ok(condition, "what is checked");
//   note("text");                              says something about this run
//   skip("what", "why");                       a check this run cannot make
//   done();                                    exit status 1 if a check failed,
//                                              else 77 (skipped) if one was skipped
// A failed check prints what came and what was expected on standard error,
// a skipped one its reason.
let failed = 0, skipped = 0;

function show(v) {
	return sprintf("%J", v);
}

export function eq(actual, expected, what) {
	if (show(actual) !== show(expected)) {
		failed++;
		warn(`FAIL ${what}\n  got:      ${show(actual)}\n  expected: ${show(expected)}\n`);
	}
	return actual;
};

export function ok(condition, what) {
	if (!condition) {
		failed++;
		warn(`FAIL ${what}\n`);
	}
	return condition;
};

export function note(text) {
	warn(`NOTE ${text}\n`);
};

export function skip(what, why) {
	skipped++;
	warn(`SKIP ${what}: ${why}\n`);
};

export function done() {
	exit(failed ? 1 : skipped ? 77 : 0);
};
