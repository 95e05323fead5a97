// The visitor's language: which of the loaded catalogs a request is answered in.
//
// A `lang` query parameter wins, then a `lang` cookie, then the Accept-Language header; each
// names a language only when a catalog of it was loaded at start. Catalog tags are compared
// without regard to case, with `-` and `_` as the same character, so `de-AT` finds `de_AT`.
'use strict';

// At most this many entries of an Accept-Language header are looked at.
const MAX_RANGES = 32;

// A tag as compared: lower case, `_` as `-`.
function folded(tag) {
	return replace(lc(tag), '_', '-');
}

// The language ranges of an Accept-Language header, best first: entries with a quality of 0
// and malformed entries are left out; entries of equal quality keep their order.
export function accepted_ranges(header) {
	if (type(header) != 'string')
		return [];

	let ranges = [];
	for (let entry in slice(split(header, ','), 0, MAX_RANGES)) {
		let params = map(split(entry, ';'), (p) => trim(p));
		let range = shift(params), q = 1.0, ok = true;

		if (!match(range, /^([A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*|\*)$/))
			continue;

		for (let p in params) {
			let m = match(p, /^[qQ] *= *(0(\.[0-9]{0,3})?|1(\.0{0,3})?)$/);
			if (m)
				q = +m[1];
			else
				ok = false;
		}
		if (ok && q > 0)
			push(ranges, { range, q, at: length(ranges) });
	}

	sort(ranges, (a, b) => (b.q - a.q) || (a.at - b.at));
	return map(ranges, (r) => r.range);
}

// The catalog tag of `tags` (the loaded ones) that the Accept-Language header selects: the
// first range, best first, that names a tag or whose shorter forms do (`de-CH-1996`, then
// `de-CH`, then `de`). `*` stands for the source language: it ends the search with `fallback`.
export function from_header(header, tags, fallback) {
	let by_folded = {};
	for (let t in tags)
		by_folded[folded(t)] = t;

	for (let range in accepted_ranges(header)) {
		if (range == '*')
			return fallback;

		for (let r = folded(range); ; ) {
			if (r in by_folded)
				return by_folded[r];
			let cut = rindex(r, '-');
			if (cut < 0)
				break;
			r = substr(r, 0, cut);
		}
	}
	return fallback;
}

// The value of cookie `name` in a Cookie header, or null.
function cookie(header, name) {
	for (let part in split(header ?? '', ';')) {
		let eq = index(part, '=');
		if (eq > 0 && trim(substr(part, 0, eq)) == name)
			return trim(substr(part, eq + 1));
	}
	return null;
}

// The value of parameter `name` in a query string, URL-decoded by `decode`, or null.
function query_param(query, name, decode) {
	for (let part in split(query ?? '', '&')) {
		let eq = index(part, '=');
		if (eq > 0 && substr(part, 0, eq) == name) {
			try {
				return decode(substr(part, eq + 1));
			}
			catch (e) {
				return null; // not a well-formed encoding
			}
		}
	}
	return null;
}

// The tag of `tags` that a value of the `lang` parameter or cookie names, or null.
function named(value, tags) {
	if (type(value) != 'string')
		return null;
	for (let t in tags)
		if (folded(t) == folded(value))
			return t;
	return null;
}

// The language of one request. `env` is the request as the web server gives it (QUERY_STRING,
// headers with lower-case names), `tags` the tags of the loaded catalogs, `fallback` the
// source language. Returns { lang, chosen }: `chosen` is set when the query named a language,
// which the page then keeps in the cookie.
export function for_request(env, tags, fallback, decode) {
	let asked = named(query_param(env.QUERY_STRING, 'lang', decode), tags);
	if (asked)
		return { lang: asked, chosen: true };

	let kept = named(cookie(env.headers?.cookie, 'lang'), tags);
	if (kept)
		return { lang: kept, chosen: false };

	return { lang: from_header(env.headers?.['accept-language'], tags, fallback), chosen: false };
}
