// The module's side of the look-up comparison that scripts/bench.sh runs
// against glibc (gettext_lookups): translate or ntranslate called from a
// script loop over every message of a catalog, as pages call them.
//
//   ucode -L DIR_OF_SYSLANG_SO lookups.uc count KIND CATALOG_DIR TAG MESSAGES PASSES
//     PASSES passes of KIND (translate or ntranslate), for callgrind to count
//   ucode -L DIR_OF_SYSLANG_SO lookups.uc time KIND CATALOG_DIR TAG MESSAGES PASSES ROUNDS
//     ROUNDS times, PASSES passes of KIND and PASSES passes of the same loop
//     calling the built-in type() with the same arguments; prints the
//     fewest nanoseconds per call of each. Their difference is what a
//     look-up adds to a script, making and releasing the result included,
//     when it is above the spread also printed: how far the median round
//     of either loop lies above its fastest.
//
// MESSAGES is the JSON that `gettext_lookups messages` writes. A plural
// look-up's count is the number of the call in its run, modulo 1000.
import { readfile } from 'fs';

const syslang = require('syslang');
const mode = ARGV[0], kind = ARGV[1], dir = ARGV[2], tag = ARGV[3];
const passes = +ARGV[5], rounds = +ARGV[6];
const all = json(readfile(ARGV[4]));

if (!syslang.load_catalog(tag, dir) || !syslang.change_catalog(tag))
	die(`the catalog ${tag} in ${dir} does not load\n`);

const plural = kind == 'ntranslate';
const messages = plural ? all.plural : all.singular;
const calls = passes * length(messages);

// The two loops differ only in the function they are given.
function singular_passes(fn) {
	for (let p = 0; p < passes; p++)
		for (let m in messages)
			fn(m[0], m[1]);
}

function plural_passes(fn) {
	let call = 0;
	for (let p = 0; p < passes; p++)
		for (let m in messages)
			fn(call++ % 1000, m[0], m[1], m[2]);
}

const run = plural ? plural_passes : singular_passes;
const lookup = plural ? syslang.ntranslate : syslang.translate;
const builtin = type;

function nanoseconds(fn) {
	const start = clock(true);
	run(fn);
	const end = clock(true);
	return (end[0] - start[0]) * 1e9 + (end[1] - start[1]);
}

if (mode == 'count') {
	run(lookup);
}
else if (mode == 'time') {
	const lookup_times = [], builtin_times = [];
	run(lookup);  // the first look-ups set up what later ones reuse
	for (let r = 0; r < rounds; r++) {
		push(lookup_times, nanoseconds(lookup) / calls);
		push(builtin_times, nanoseconds(builtin) / calls);
	}
	const by_value = (a, b) => a - b;
	sort(lookup_times, by_value);
	sort(builtin_times, by_value);
	// How far a loop's typical round lies above its fastest: the difference
	// of the two fastest rounds is no measure when it is within that.
	const mid = int(rounds / 2);
	const spread = max(lookup_times[mid] - lookup_times[0], builtin_times[mid] - builtin_times[0]);
	printf("%s %.1f\ntype %.1f\nspread %.1f\n", kind, lookup_times[0], builtin_times[0], spread);
}
else {
	die(`unknown mode ${mode}\n`);
}
