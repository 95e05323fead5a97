{%
// The PoE page of the sample web interface: a request handler of the router's web server,
//   uhttpd ... -o /poe -O /usr/share/webui-sample/handler.uc
// The code at the top runs once, when the server starts: it loads the catalogs of every
// language found in the catalog directory (catalogs.uc). The server forks a child per request, which calls
// handle_request(); what a request changes (the active catalog) ends with its child.
//
// Every text of the page is in the templates (view/), where it goes through the catalogs. The
// handler picks the visitor's language, reads the controller from the bus object `poe`, and
// renders. Changes of a port do not come here: the page's script calls the bus through the
// server's JSON-RPC endpoint (/ubus) with the visitor's login, so that rpcd's ACL decides.
'use strict';

import { connect } from 'ubus';
import { translate, ntranslate } from 'syslang';
import { load_languages, use_language } from './catalogs.uc';
import { for_request } from './language.uc';

const CATALOG_DIR = '/usr/share/syslang/i18n';
const SOURCE_LANG = 'en';     // the language the page's texts are written in
const BUS_TIMEOUT = 20;       // seconds for one call of the bus object
const STATIC = '/webui-sample';  // where the server has the page's style and script

// Names of the languages, in their own language, for the language menu.
const LANGUAGE_NAMES = { de: 'Deutsch', en: 'English', pl: 'Polski' };

// --- At start: the catalogs ----------------------------------------------------------------

const tags = load_languages(CATALOG_DIR, SOURCE_LANG);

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
// active; the `??` covers a request that has none (no catalog directory, or use_language()
// closed them all).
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
	let choice = for_request(env, tags, SOURCE_LANG, uhttpd.urldecode);
	let lang = use_language(choice.lang, tags, SOURCE_LANG);

	let headers = {
		'Content-Type': 'text/html; charset=utf-8',
		'Cache-Control': 'no-store',
		'Content-Language': lang,
		'Vary': 'Accept-Language, Cookie',
		'X-Content-Type-Options': 'nosniff',
		'Content-Security-Policy': "default-src 'self'; frame-ancestors 'none'"
	};
	if (choice.chosen && lang == choice.lang)
		headers['Set-Cookie'] = `lang=${lang}; Path=/; Max-Age=31536000; SameSite=Lax`;

	let info = poe_call('info', {});
	let languages = map(sort([...tags]), (t) => ({ tag: t, name: LANGUAGE_NAMES[t] ?? t }));

	send_page('200 OK', headers, render('view/page.ut', {
		lang, languages, static_dir: STATIC,
		info: info.status == 0 ? info.data : null,
		fault: info.status == 0 ? null : info
	}));
};
