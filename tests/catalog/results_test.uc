// The strings that translate and ntranslate return: the module keeps one per
// catalog entry and hands it out again, so each look-up must still give the
// entry's text, and a string a script holds must stay valid when its catalog
// is closed or loaded anew. Switching the active catalog changes nothing of
// it. Run with the directory of results.de.tcf and results.fr.tcf.
import { eq, ok, done } from "expect";
import { load_catalog, change_catalog, close_catalog, translate, ntranslate } from "syslang";

const dir = ARGV[0];
const long_text = "The PoE budget of this board is exceeded.";
const german = {
	save: "Sichern",        // on the heap
	yes: "Ja",              // inside the value
	open: "Öffnen",         // 7 bytes: on the heap
	long: "Das PoE-Budget dieses Geräts ist überschritten.",
	one: "%d Anschluss",
	many: "%d Anschlüsse",
};

function look_ups() {
	return {
		save: translate("Save"),
		yes: translate("Yes"),
		open: translate("Open", "menu"),
		long: translate(long_text),
		one: ntranslate(1, "%d port", "%d ports"),
		many: ntranslate(7, "%d port", "%d ports"),
	};
}

eq(load_catalog("de", dir), true, "de loads");
for (let round = 0; round < 3; round++)
	eq(look_ups(), german, `look-up round ${round} gives each entry's text`);
eq(translate("Open"), null, "a message without its context is not found");

// Strings held across a close: in variables, in an array, as object values.
const held = look_ups();
const list = [ translate("Save"), translate(long_text), ntranslate(2, "%d port", "%d ports") ];
close_catalog("de");
eq(translate("Save"), null, "nothing is found once the catalog is closed");
eq(held, german, "strings held by the script outlive the closed catalog");
eq(list, [ german.save, german.long, german.many ], "held in an array too");
eq(held.save + "!", "Sichern!", "a held string is still usable");

// The same language loaded anew gives its texts again, the old strings stay.
eq(load_catalog("de", dir), true, "de loads again");
eq(look_ups(), german, "the reloaded catalog gives each entry's text");
eq(held.long, german.long, "a string from before the reload is unchanged");

// Switching between loaded catalogs keeps what each has made.
eq(load_catalog("fr", dir), true, "fr loads");
eq(translate("Save"), "Sichern", "de stays active after fr loads");
eq(change_catalog("fr"), true, "fr becomes active");
eq(translate("Save"), "Enregistrer", "fr's text");
eq(translate("Yes"), null, "fr has no Yes");
eq(change_catalog("de"), true, "de becomes active again");
eq(look_ups(), german, "de's texts after the switch");
close_catalog("fr");
eq(translate("Save"), "Sichern", "closing fr leaves de's texts");

// Without a translation, ntranslate gives the text passed in for the count.
const singular = "%d unknown thing", plural = "%d unknown things";
for (let n in [ 0, 1, 2, -1 ])
	eq(ntranslate(n, singular, plural), n == 1 ? singular : plural, `untranslated count ${n}`);
eq(ntranslate(1, "a", "b"), "a", "short untranslated texts too");

close_catalog("de");
eq(held, german, "held strings outlive the second close too");
done();
