{%
// The PoE page of the sample web interface: a request handler of the router's web server,
//   uhttpd ... -o /poe -O /usr/share/webui-sample/handler.uc
// The code at the top runs once, when the server starts: it loads the catalogs of every
// language found in the catalog directory. The server forks a child per request, which calls
// handle_request(); what a request changes (the active catalog) ends with its child.
//
// Every text of the page is in the templates (view/), where it goes through the catalogs. The
// handler picks the visitor's language, reads the controller from the bus object `poe`, and
// renders: the whole page at /poe, or at /poe/state only the part that follows the controller,
// which the page's script asks for when the bus object tells it that something changed.
// Changes of a port do not come here: the page's script calls the bus through the server's
// JSON-RPC endpoint (/ubus) with the visitor's login, so that rpcd's ACL decides.
'use strict';

import { lsdir } from 'fs';
import { connect } from 'ubus';
import { load_catalog, change_catalog, translate, ntranslate } from 'syslang';
import { for_request } from './language.uc';

const CATALOG_DIR = '/usr/share/syslang/i18n';
const SOURCE_LANG = 'en';     // the language the page's texts are written in
const BUS_TIMEOUT = 20;       // seconds for one call of the bus object
const STATIC = '/webui-sample';  // where the server has the page's style and script

// Names of the languages, in their own language, for the language menu.
const LANGUAGE_NAMES = { de: 'Deutsch', en: 'English', pl: 'Polski' };

// --- At start: the catalogs ----------------------------------------------------------------

// A catalog tag must fit the module's 5 characters to be found again by change_catalog.
let tags = [];
for (let name in sort(lsdir(CATALOG_DIR) ?? [])) {
	let m = match(name, /\.([A-Za-z0-9_-]{1,5})\.tcf$/);
	if (m && !(m[1] in tags) && load_catalog(m[1], CATALOG_DIR))
		push(tags, m[1]);
}
// The source language is always there, as an empty catalog if it has no archive: with it
// active, translate() finds nothing and ntranslate() gives the source texts.
if (!(SOURCE_LANG in tags)) {
	load_catalog(SOURCE_LANG, CATALOG_DIR);
	push(tags, SOURCE_LANG);
}

// --- Helpers of the templates ----------------------------------------------------------------

// These three are globals, so that every template and the templates it includes see them.

// Text made safe for HTML element content and attribute values.
global.h = function(value) {
	return replace(`${value ?? ''}`, /[&<>"']/g, (c) => ({
		'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'
	})[c]);
};

// A message in the visitor's language, or its source text.
global._ = function(msg, ctx) {
	return translate(msg, ctx) ?? msg;
};

// A message with a count, in the plural form the visitor's language needs for it, with the
// count filled in. ntranslate() falls back to the source forms by itself while a catalog is
// active; the `??` covers a server that found no catalog directory at all.
global.N_ = function(n, one, many, ctx) {
	return sprintf(ntranslate(n, one, many, ctx) ?? (n == 1 ? one : many), n);
};

// --- The bus ------------------------------------------------------------------------------

// Calls `method` of the bus object `poe`: { status, data } with the bus status (0 success)
// and the answer (on failure the object's { error, err_descr } where it gave one).
function poe_call(method, args) {
	let conn = connect(null, BUS_TIMEOUT);
	if (!conn)
		return { status: -1, data: null };

	let status = null, data = null;
	let req = conn.defer('poe', method, args, (rc, reply) => {
		status = rc;
		data = reply;
	});
	if (req)
		req.await();
	else
		status = conn.error(true);
	conn.disconnect();
	return { status, data };
}

// --- Requests -------------------------------------------------------------------------------

function send_page(status, headers, body) {
	let head = `Status: ${status}\r\n`;
	for (let k, v in headers)
		head += `${k}: ${v}\r\n`;
	uhttpd.send(`${head}\r\n`, body);
}

global.handle_request = function(env) {
	let part = env.PATH_INFO ?? '/';
	if (part != '/' && part != '/state') {
		send_page('404 Not Found', { 'Content-Type': 'text/plain; charset=utf-8' }, 'Not Found\n');
		return;
	}

	let choice = for_request(env, tags, SOURCE_LANG, uhttpd.urldecode), lang = choice.lang;
	change_catalog(lang);

	let headers = {
		'Content-Type': 'text/html; charset=utf-8',
		'Cache-Control': 'no-store',
		'Content-Language': lang,
		'Vary': 'Accept-Language, Cookie',
		'X-Content-Type-Options': 'nosniff',
		'Content-Security-Policy': "default-src 'self'; frame-ancestors 'none'"
	};

	let info = poe_call('info', {});
	let state = {
		info: info.status == 0 ? info.data : null,
		fault: info.status == 0 ? null : info
	};

	// The script names the page's language in its request for the part; that is no choice of
	// the visitor's to keep.
	if (part == '/state')
		return send_page('200 OK', headers, render('view/state.ut', state));

	if (choice.chosen)
		headers['Set-Cookie'] = `lang=${lang}; Path=/; Max-Age=31536000; SameSite=Lax`;
	let languages = map(sort([...tags]), (t) => ({ tag: t, name: LANGUAGE_NAMES[t] ?? t }));
	send_page('200 OK', headers, render('view/page.ut', { lang, languages, static_dir: STATIC, ...state }));
};
