// Checks for module tests that run as scripts in the real interpreter.
//   import { eq, ok, done } from "expect";
//   eq(actual, expected, "what is checked");   compared as JSON text
//   ok(condition, "what is checked");
//   done();                                    exit status 1 if a check failed
// A failed check prints what came and what was expected on standard error.
let failed = 0;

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

export function done() {
	exit(failed ? 1 : 0);
};
