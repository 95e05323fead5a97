// Status page of the sample web interface: picks the visitor's language and
// renders the PoE view.
'use strict';
import { load_catalog, change_catalog, translate, ntranslate } from 'syslang';
import { render } from 'view';

const _ = translate;  // the short name of the views: mkpot -k _

function use_language(lang) {
	if (!load_catalog(lang, '/usr/share/syslang/i18n'))
		change_catalog('en');
}

function summary(devices) {
	// Translators: shown on the status page, devices seen on PoE ports
	return ntranslate(devices, "%d device connected", "%d devices connected");
}

use_language(env.HTTP_ACCEPT_LANGUAGE ?? 'en');
render('view/poe', {
	title: translate("Network", "menu"),
	state: translate("Network", "status"),
	summary: summary(length(devices)),
	save: _("Save"),
});
