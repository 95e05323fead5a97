// The page's catalogs: the languages of the catalog directory, loaded once when the server
// starts, and the one that a request is answered in.
'use strict';

import { lsdir } from 'fs';
import { load_catalog, change_catalog, close_catalog } from 'syslang';

// Loads a catalog for every language that has an archive `NAME.TAG.tcf` in `dir`, and for
// `source`, the language the texts are written in, even without an archive (an empty catalog:
// with it active, translate() finds nothing and ntranslate() gives the source forms). A tag is
// kept whole, as the module keeps it (`zh-Hans`, `sr-Latn`); it is made of letters, digits, `-`,
// `_` and `@`, so that it can go into a header and a cookie as it is. Returns the tags loaded.
export function load_languages(dir, source) {
	let tags = [];
	for (let name in sort(lsdir(dir) ?? [])) {
		let m = match(name, /\.([A-Za-z0-9_@-]+)\.tcf$/);
		if (m && !(m[1] in tags) && load_catalog(m[1], dir))
			push(tags, m[1]);
	}
	// An empty catalog is kept though load_catalog() says false: change_catalog() finds it.
	if (!(source in tags) && (load_catalog(source, dir) || change_catalog(source)))
		push(tags, source);
	return tags;
}

// Makes `lang`, one of `tags`, the language of the request, and gives the language the page is
// then in: `lang`, or `source` when the catalog of `lang` cannot be made active. When not even
// the source's can, every catalog of `tags` is closed, so that none is active and every text
// shows in the source language. A page is never in one language while it says it is in another.
// Closing is for the request alone: each request runs in a child of the server of its own.
export function use_language(lang, tags, source) {
	if (change_catalog(lang))
		return lang;
	if (lang != source && change_catalog(source))
		return source;
	for (let t in tags)
		close_catalog(t);
	return source;
}
