// The page's choice of language (samples/webui/www/language.uc), in the real interpreter: the
// Accept-Language header with qualities, region subtags and `*`, malformed headers, and the
// `lang` query parameter and cookie that override it.
import { eq, done } from "expect";
import { accepted_ranges, from_header, for_request } from "../../samples/webui/www/language.uc";

const TAGS = [ "de", "en", "pl", "pt_BR" ];

// [ Accept-Language, expected tag ]
const HEADERS = [
	[ "de", "de" ],
	[ "pl-PL", "pl" ],                       // a region falls back to its language
	[ "de-CH-1996", "de" ],                  // every subtag is dropped in turn
	[ "pt-br", "pt_BR" ],                    // case and - / _ do not matter
	[ "pt-PT", "en" ],                       // no language catalog "pt": the source language
	[ "fr, pl;q=0.8, de;q=0.9", "de" ],      // the best quality with a catalog wins
	[ "pl;q=0.5, de;q=0.5", "pl" ],          // equal qualities keep the header's order
	[ "de;q=0, pl", "pl" ],                  // quality 0: not acceptable
	[ "fr, *;q=0.5, pl;q=0.1", "en" ],       // `*` stands for the source language
	[ "*", "en" ],
	[ "fr", "en" ],                          // unknown language: source texts
	[ "", "en" ],
	[ null, "en" ],
	[ "de;q=2, pl", "pl" ],                  // a quality above 1 is malformed: entry left out
	[ "de;q=abc, pl", "pl" ],
	[ "de;x=1, pl", "pl" ],                  // unknown parameters make the entry malformed
	[ "../../etc, pl", "pl" ],               // not a language range
	[ "de_DE, pl", "pl" ],                   // `_` is no range syntax
	[ "verylonglanguage, pl", "pl" ],        // a subtag has at most 8 letters
	[ " de ; Q = 0.7 , pl;q=0.6", "de" ],
	[ `${join(",", map([ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
	    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 ], () => "fr"))},de`, "en" ]  // only 32 entries read
];

for (let c in HEADERS)
	eq(from_header(c[0], TAGS, "en"), c[1], `Accept-Language ${c[0]}`);

eq(accepted_ranges("fr;q=0.3, de-AT, *;q=0.1, pl;q=0.3"), [ "de-AT", "fr", "pl", "*" ],
   "ranges best first, equal qualities in order");

function decode(s) {
	if (index(s, "%zz") >= 0)
		die("malformed");
	return replace(s, "%5F", "_");
}

// [ query string, cookie header, Accept-Language, expected { lang, chosen } ]
const REQUESTS = [
	[ "lang=pl", null, "de", { lang: "pl", chosen: true } ],
	[ "x=1&lang=pt%5FBR", null, "de", { lang: "pt_BR", chosen: true } ],  // URL-decoded
	[ "lang=fr", "lang=pl", "de", { lang: "pl", chosen: false } ],        // unknown: cookie next
	[ "lang=%zz", null, "de", { lang: "de", chosen: false } ],            // malformed encoding
	[ null, "a=b; lang=de; c=d", "pl", { lang: "de", chosen: false } ],
	[ null, "lang=xx", "pl", { lang: "pl", chosen: false } ],
	[ null, "mylang=de", "pl", { lang: "pl", chosen: false } ],
	[ "lang=", null, null, { lang: "en", chosen: false } ],
];

for (let c in REQUESTS) {
	let env = { QUERY_STRING: c[0], headers: { cookie: c[1], "accept-language": c[2] } };
	eq(for_request(env, TAGS, "en", decode), c[3], `query ${c[0]}, cookie ${c[1]}, header ${c[2]}`);
}
eq(for_request({}, TAGS, "en", decode), { lang: "en", chosen: false }, "a request without headers");

done();
