// Runs the script and template examples of a reference page in the real
// interpreter with the built module, and checks that each prints exactly what
// the page shows, so the page cannot drift from the module.
//
// Page format:
//  - a code block opened with ```js run is a script, run from a file of its
//    own; one opened with ```ut render is a template, rendered with -T;
//  - the next code block after it is opened with ```output and holds exactly
//    what the example prints on standard output, every line ended by a line
//    feed. The example must also print nothing on standard error and end with
//    status 0;
//  - /usr/share/syslang/i18n in an example stands for the catalogs the tests
//    compile from tests/scripts/catalogs: the test puts their directory there.
// Other code blocks are not run.
//   ARGV: the page, the directory of compiled catalogs, a directory for the
//   example files, then the command that runs the interpreter with the module.
import { ok, done } from "expect";
import * as fs from "fs";

const page = ARGV[0], catalogs = ARGV[1], work = ARGV[2];
const interpreter = slice(ARGV, 3);
const catalog_dir = "/usr/share/syslang/i18n";

const quote = (s) => "'" + replace(s, "'", "'\\''") + "'";

// The page's code blocks: { line, info, text }, line counted from 1.
function code_blocks(text) {
	let blocks = [], open = null;
	let lines = split(text, "\n");
	for (let i = 0; i < length(lines); i++) {
		let m = match(lines[i], /^```(.*)$/);
		if (!m)
			open && push(open.lines, lines[i]);
		else if (open) {
			push(blocks, { line: open.line, info: open.info, text: join("", map(open.lines, l => l + "\n")) });
			open = null;
		}
		else
			open = { line: i + 1, info: trim(m[1]), lines: [] };
	}
	ok(!open, `${page}: a code block is not closed`);
	return blocks;
}

// Runs one example; gives [ standard output, standard error, status ].
function run(example, template) {
	const base = `${work}/line${example.line}`;
	const source = base + (template ? ".ut" : ".uc");
	fs.writefile(source, replace(example.text, catalog_dir, catalogs));
	const args = [ ...interpreter, ...(template ? [ "-T" ] : []), source ];
	const p = fs.popen(join(" ", map(args, quote)) + " 2>" + quote(base + ".err"), "r");
	const out = p.read("all");
	const status = p.close();
	return [ out, fs.readfile(base + ".err"), status ];
}

fs.mkdir(work);
const blocks = code_blocks(fs.readfile(page));
let examples = 0;
for (let i = 0; i < length(blocks); i++) {
	const b = blocks[i];
	if (b.info != "js run" && b.info != "ut render")
		continue;
	examples++;
	const where = `${page}:${b.line}`;
	const expected = blocks[i + 1];
	if (!ok(expected && expected.info == "output", `${where}: the example's next code block is an output block`))
		continue;
	const r = run(b, b.info == "ut render");
	if (!ok(r[0] === expected.text && r[1] === "" && r[2] === 0, `${where}: the example prints what the page shows`))
		warn(`  page (line ${expected.line}):\n${expected.text}  printed, status ${r[2]}:\n${r[0]}` +
		     (r[1] !== "" ? `  standard error:\n${r[1]}` : ""));
}
ok(examples > 0, `${page} has examples`);
done();
