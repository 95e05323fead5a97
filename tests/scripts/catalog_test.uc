// The translation functions end to end, over archives that the catalog
// compiler compiled from catalogs/*.de_AT.po and catalogs/lookup.pl.po
// (ARGV[0]: the directory of the archives).
import { eq, ok, done } from "expect";
import { load_catalog, change_catalog, close_catalog, translate, ntranslate, get_translations, hash }
	from "syslang";

const dir = ARGV[0];

eq([ translate("Save"), ntranslate(2, "%d file", "%d files") ], [ null, null ],
	"no look-ups before a catalog is active");

// German: two archives, a context, the two-form rule.
eq(load_catalog("de_AT", dir), true, "the two German archives are found");
eq(translate("Save"), "Speichern", "a message of the first archive");
eq(translate("Reboot"), "Neu starten", "a message of the second archive");
eq(translate(" Save\n"), "Speichern", "whitespace around a message is folded away");
eq([ translate("Network"), translate("Network", "menu"), translate("Network", "status"),
	translate("Network", "") ], [ "Netz", "Netzwerk", "Netzwerkstatus", null ],
	"one message without, with two and with an empty context");
eq([ translate("Apply"), translate("Not in the catalog") ], [ null, null ],
	"a fuzzy entry is left out; an unknown message has no translation");
eq(map([ 1, 0, 2, 1.9, "1" ], (n) => ntranslate(n, "%d file", "%d files")),
	[ "%d Datei", "%d Dateien", "%d Dateien", "%d Datei", "%d Dateien" ],
	"plural forms by the count (fractions cut, strings count 0)");
eq([ ntranslate(1, "%d dog", "%d dogs"), ntranslate(3, "%d dog", "%d dogs") ], [ "%d dog", "%d dogs" ],
	"without a translation the text passed in");

let seen = {};
eq(get_translations((key, text) => { seen[key] = text; }), true, "get_translations");
eq(length(keys(seen)), 9, "every entry of both archives, the header under key 0 included");
ok(index(seen[0], "nplurals=2") >= 0, "the header is the entry with key 0");
eq(seen[hash("Save")], "Speichern", "a message without a context is keyed by hash(message)");

// Polish, loaded next to it: three forms by the catalog's own rule.
eq(load_catalog("pl", dir), true, "the Polish archive is found");
eq(translate("Save"), "Speichern", "loading another language leaves the active one");
eq(change_catalog("pl"), true, "switching to a loaded language");
eq(map([ 1, 2, 4, 5, 12, 22, 25 ], (n) => ntranslate(n, "%d file", "%d files")),
	[ "%d plik", "%d pliki", "%d pliki", "%d plików", "%d plików", "%d pliki", "%d plików" ],
	"Polish plural forms");
eq(translate("%d file"), "%d plik", "translate of a plural message gives its first form");

eq(change_catalog("it"), false, "switching to a language never loaded");
eq(translate("Save"), "Zapisz", "a failed switch leaves the active language");
eq(load_catalog("xx", dir), false, "a language without archives");
eq([ change_catalog("xx"), translate("Save") ], [ true, null ], "its empty catalog is still added");
eq(load_catalog("de_AT", "/nonexistent"), true, "loading a loaded language only activates it");
eq(load_catalog("fr", "/nonexistent"), false, "a directory that cannot be read");

const saved = translate("Save");
eq([ close_catalog("de_AT"), close_catalog("de_AT"), change_catalog("de_AT") ], [ true, true, false ],
	"closing, closing again, then switching to it");
eq([ translate("Save"), ntranslate(1, "%d file", "%d files") ], [ null, null ],
	"after closing the active language nothing is active");
eq(saved, "Speichern", "a string returned earlier outlives its catalog");
eq(change_catalog("pl"), true, "another loaded language can be activated");
eq(translate("Save"), "Zapisz", "and is looked up");

eq([ load_catalog(1), load_catalog("de_AT", 1), change_catalog(1), close_catalog(1), translate(1),
	ntranslate(1, "a", 2) ], [ null, null, null, null, null, null ], "arguments of the wrong kind");
done();
