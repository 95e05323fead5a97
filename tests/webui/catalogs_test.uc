// The page's catalogs (samples/webui/www/catalogs.uc) with the real module: every language of
// the catalog directory is loaded, long tags included, and a request whose catalog cannot be
// made active is answered in the source language, never under another language's name.
//   catalogs_test.uc DIR    DIR holds page.de.tcf, page.zh-Hans.tcf and page.sr-Latn.tcf
import { eq, done } from "expect";
import { change_catalog, close_catalog, translate } from "syslang";
import * as fs from "fs";
import { load_languages, use_language } from "../../samples/webui/www/catalogs.uc";

const dir = ARGV[0];

// Names that are no archive of a language the page could name: left out.
for (let name in [ "page.de.tcf.bak", "page.a b.tcf", "page..tcf", "page.x;y.tcf" ])
	fs.writefile(`${dir}/${name}`, "");

const tags = load_languages(dir, "en");
eq(sort([...tags]), [ "de", "en", "sr-Latn", "zh-Hans" ], "every language of the directory, and the source");

// [ asked for, the language the page is in, what "Save" shows ]
const REQUESTS = [
	[ "zh-Hans", "zh-Hans", "保存" ],
	[ "sr-Latn", "sr-Latn", "Sačuvaj" ],
	[ "de", "de", "Speichern" ],
	[ "en", "en", null ],
];
for (let r in REQUESTS) {
	let lang = use_language(r[0], tags, "en");
	eq([ lang, translate("Save") ], [ r[1], r[2] ], `a request for ${r[0]}`);
}

// The catalog of the language asked for is gone: the source language, with its empty catalog.
change_catalog("zh-Hans");
close_catalog("de");
eq([ use_language("de", tags, "en"), translate("Save") ], [ "en", null ], "de gone");

// The source's catalog is gone too: no catalog stays active, so zh-Hans, active before, shows
// nothing under the source's name.
change_catalog("zh-Hans");
close_catalog("sr-Latn");
close_catalog("en");
eq([ use_language("sr-Latn", tags, "en"), translate("Save") ], [ "en", null ],
   "sr-Latn and the source gone");
eq(change_catalog("zh-Hans"), false, "every catalog closed");

done();
