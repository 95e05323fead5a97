// Look-ups in catalogs that the build machine's catalog compiler wrote, made
// by this build's module, which on a cross build runs on another machine:
// 32-bit, big-endian, with another C library. Every key the compiler made
// must be the key the module makes of the same text written any way that
// folds to it: messages of every length up to 40 bytes and around the key
// buffer's 4,096, with and without contexts, whitespace of every kind and
// run length at every offset, at either end or inside; the archive reader
// finds every entry of a large host-built index; plural rules see counts near 2^31 and 2^32 as 32-bit
// numbers; and texts of every length that the interpreter may keep inside a
// value (up to 6 bytes on a 64-bit machine, 2 on a 32-bit one) come and go
// unchanged.
//   ARGV: a directory to write the catalogs into, then the catalog compiler's
//   command (on a cross build the build machine's).
import { eq, ok, done } from "expect";
import { load_catalog, change_catalog, close_catalog, translate, ntranslate, hash } from "syslang";
import * as fs from "fs";

const dir = ARGV[0];
const mktcf = slice(ARGV, 1);

// The key hash itself: every tail length, bytes above 0x7F in the tail
// (read as signed), and one, two and four groups of four at a time.
eq(map([ "a", "ab", "abc", "abcd", "\u00e9", "a\u00e9", "abcde\u00e9", "Open file",
	"0123456789abcdef", "0123456789abcdef0123456789abcdef\u00ff" ], (s) => hash(s)),
	[ 291415938, 1366002500, 3535673738, 3671636187, 3304826196, 3822699867, 4077688898,
	  1875452210, 2766284828, 841662048 ],
	"hash vectors");
eq(map([ 0, 1, 4294967295 ], (seed) => hash("abcdefghi", seed)), [ 2805871937, 1405418620, 518664569 ],
	"hash vectors with a seed");

// Folded texts of any length: words of one to nine bytes, some above 0x7F,
// one space apart, never a space at either end.
const words = "Open the file \u00e9t\u00e9 then save it a b cd efg hijklmnop q";
function folded_text(n) {
	let s = "";
	while (length(s) < n)
		s += words + " ";
	s = substr(s, 0, n);
	return substr(s, -1) == " " ? substr(s, 0, n - 1) + "x" : s;
}

// A text written with whitespace that folds away: `how` names where.
const runs = [ "\t", "\n", "  ", " \t\r\n\v\f", "                 ", "\n\n\n\n\n\n\n\n\n" ];
function written(text, how, k) {
	const run = runs[k % length(runs)];
	switch (how) {
	case "as is": return text;
	case "ending in whitespace": return text + run;
	case "starting with whitespace": return run + text;
	// Each space in turn another whitespace byte: same length.
	case "other whitespace": return join("", map(split(text, " "), (w, i) => (i ? runs[(i + k) % 2] : "") + w));
	// Each space a run, the runs getting longer: they cross every word boundary.
	case "runs": return join("", map(split(text, " "), (w, i) => (i ? substr(runs[(i + k) % 6] + " ", 0, 1 + i % 19) : "") + w));
	}
}
const ways = [ "as is", "ending in whitespace", "starting with whitespace", "other whitespace", "runs" ];

function po_string(s) {
	const escapes = { "\\": "\\\\", "\"": "\\\"", "\n": "\\n", "\t": "\\t", "\r": "\\r", "\v": "\\v", "\f": "\\f" };
	return "\"" + replace(s, /[\\"\n\t\r\v\f]/g, (c) => escapes[c]) + "\"";
}

// Compiles the entries of a language (a header and [context, message,
// translations...] rows; a plural row has the singular and plural as its
// message) into DIR/host.LANG.tcf.
function compile(lang, header, entries) {
	let po = `msgid ""\nmsgstr ${po_string(header)}\n`;
	for (let e in entries) {
		po += "\n";
		if (e.context != null)
			po += `msgctxt ${po_string(e.context)}\n`;
		po += `msgid ${po_string(e.message)}\n`;
		if (e.plural == null)
			po += `msgstr ${po_string(e.text)}\n`;
		else {
			po += `msgid_plural ${po_string(e.plural)}\n`;
			for (let i, t in e.forms)
				po += `msgstr[${i}] ${po_string(t)}\n`;
		}
	}
	const source = `${dir}/host.${lang}.po`;
	fs.writefile(source, po);
	return system([ ...mktcf, "-o", `${dir}/host.${lang}.tcf`, source ]) == 0;
}

system([ "rm", "-rf", dir ]);
fs.mkdir(dir);

// Messages without a context: every length to 40 (in-place and heap strings
// alike, every tail of the sixteen-byte folding), and around the limits of
// the 4,096-byte key buffer. Half are written into the catalog with folding
// whitespace, so that the build machine folds them too. Translations are
// 1 to 3 bytes, or longer.
const lengths = [];
for (let n = 1; n <= 40; n++)
	push(lengths, n);
push(lengths, 100, 4070, 4079, 4080, 4081, 4088, 4091, 4092, 4093, 4095, 4096);
const plain = map(lengths, (n, i) => ({ message: folded_text(n), text: i % 4 ? `${i}` : `translation ${i}` }));
const catalog_rows = map(plain, (e, i) => ({ message: i % 2 ? written(e.message, ways[1 + i % 4], i) : e.message,
	text: e.text }));

// Contexts of 1 to 17 bytes (and one near the buffer's end) with short and
// long messages: the message after a context is hashed in one pass.
const contexts = map([ 1, 2, 3, 7, 8, 9, 15, 16, 17 ], (n) => uc(folded_text(n)));
const with_context = [];
for (let c in contexts)
	for (let n in [ 1, 2, 3, 6, 7, 8, 15, 16, 17, 33, 2000 ])
		push(with_context, { context: c, message: folded_text(n), text: `${c}/${n}` });
for (let i, e in with_context)
	push(catalog_rows, { context: i % 3 ? e.context : written(e.context, "runs", i),
		message: i % 2 ? written(e.message, "runs", i) : e.message, text: e.text });

// Plural forms up to index 10, whose key suffix has two digits.
const forms = map([ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ], (i) => `form ${i}`);
const long_context = folded_text(4094);
push(catalog_rows, { context: long_context, message: "m", text: "context 4094" },
	{ message: "%d item", plural: "%d items", forms },
	{ context: "list", message: "%d  item\n", plural: "%d items", forms });

ok(compile("xk", "Plural-Forms: nplurals=11; plural=n>10 ? 10 : n;\n", catalog_rows),
	"the build machine compiles the catalog");
ok(length(catalog_rows) >= 64, "the index is large enough for the key-range table");
eq(load_catalog("xk", dir), true, "the catalog loads");

// Every entry found by every way of writing it, but where whitespace at the
// end comes after a full key buffer: after 4,096 bytes, or after 4,095 and a
// space that fills it.
function found(text, variant, translation) {
	const trailing = length(variant) - length(rtrim(variant, " \t\r\n\v\f"));
	const stored = length(text) + (trailing > 0 ? 1 : 0);
	return stored > 4096 || (stored == 4096 && trailing > 1) ? null : translation;
}
let missed = [];
for (let i, e in plain)
	for (let k, how in ways) {
		const variant = written(e.message, how, k + i);
		if (translate(variant) !== found(e.message, variant, e.text))
			push(missed, `${length(e.message)} bytes ${how}`);
	}
eq(missed, [], "messages without a context, however written");

missed = [];
for (let i, e in with_context)
	for (let k, how in ways)
		for (let context_how in [ "as is", "runs", "starting with whitespace" ])
			if (translate(written(e.message, how, k + i), written(e.context, context_how, k)) !== e.text)
				push(missed, `${length(e.context)}-byte context ${context_how}, ${length(e.message)} bytes ${how}`);
eq(missed, [], "messages with a context, however written");

eq([ translate(folded_text(4096) + " "), translate(folded_text(4095) + " "), translate(folded_text(4095) + "  ") ],
	[ null, plain[length(plain) - 2].text, null ],
	"whitespace after a full key buffer leaves a message without a key, a space that fills it is dropped");
eq(map([ "Open the fi1e", "x", "menu", folded_text(41) ], (m) => translate(m)), [ null, null, null, null ],
	"messages not in the catalog");
eq([ translate("m", long_context), translate(" \tm", "\n" + long_context), translate("m\n", long_context),
	translate("m", "x" + long_context) ], [ "context 4094", "context 4094", null, null ],
	"a one-byte message after a context of 4,094 bytes fills the key buffer");

eq(map([ 0, 1, 2, 9, 10, 11, 1000 ], (n) => ntranslate(n, "%d item", "%d items")),
	[ "form 0", "form 1", "form 2", "form 9", "form 10", "form 10", "form 10" ], "plural forms to index 10");
eq(map([ 1, 10 ], (n) => ntranslate(n, "%d item", "%d items", " list ")), [ "form 1", "form 10" ],
	"plural forms in a context");

// Counts are read as 32-bit numbers: near 2^29 a 32-bit interpreter stops
// keeping an integer inside the value, near 2^31 the sign turns, and 2^32
// wraps to 0. Decimal counts are cut toward zero first.
const counts = [ 536870901, 536870921, 2147483647, 2147483648, 2147483649, 4294967295, 4294967296,
	4294967297, 4294967306, -536870912, -536870913, -2147483648, -2147483649, -4294967295,
	2147483648.5, 1e10 ];
ok(compile("xn", "Plural-Forms: nplurals=4; plural=n<0 ? (n%7+1==0 ? 3 : 2) : n%10==1 && n%100!=11 ? 0 : 1;\n",
	[ { message: "%d file", plural: "%d files", forms: [ "one", "other", "negative", "negative 6 mod 7" ] } ]),
	"the build machine compiles the catalog of a signed rule");
eq([ load_catalog("xn", dir), change_catalog("xn") ], [ true, true ], "the catalog of a signed rule loads");
eq(map(counts, (n) => ntranslate(n, "%d file", "%d files")),
	[ "one", "one", "other", "negative", "negative 6 mod 7", "negative 6 mod 7", "other", "one", "other",
	  "negative", "negative", "negative", "other", "one", "negative", "other" ],
	"counts near 2^29, 2^31 and 2^32");
eq(map([ 536870913, -536870913, 4294967297 ], (n) => ntranslate(n, "a", "b")), [ "b", "b", "a" ],
	"without a translation the count's 32 bits choose the text passed in");

// Texts that the interpreter may keep inside a value, back from the module
// unchanged, after the archives they came from are gone.
change_catalog("xk");
const kept = map(slice(plain, 0, 8), (e) => translate(e.message));
close_catalog("xk");
eq(kept, map(slice(plain, 0, 8), (e) => e.text), "short and long translations");
done();
