// The sample PoE page in headless Chromium, with the real pieces behind it: uhttpd with the
// page's handler and the bus's JSON-RPC endpoint, rpcd with the ACL files, ubusd, and poed
// publishing `poe`, reading the controller simulator every second (scripts/web-env.sh).
//
//   node browser_test.js SOURCE_DIR ARTEFACT_DIR
//
// Covers: the page in German, Polish, English and an unknown language (texts, plural forms,
// the ports and readings from the simulator, ports numbered from 1), the language chosen by
// parameter and kept in a cookie, no change offered without a login, a read-only login refused
// by the ACL, an administrator setting the third port to automatic (the command for the bus's
// port 2 in the simulator's frame log, the new mode after a reload), a wrong password,
// controller faults shown as messages, and the 8-port board. The open page follows the
// controller without a reload and without asking while nothing changes: a device powered on a
// port, the controller failing and answering again, and poed restarting. And the daemons
// behind two open pages restarting (an administrator logged in on one): uhttpd on the same
// port, rpcd (away for a while, and back), and both; the login that rpcd lost found expired,
// in the page's language, and the pages following the ports again by themselves. Screenshots go to
// ARTEFACT_DIR. Everything runs on 127.0.0.1 and stops at the end, whatever happens. Exit
// status 77: cannot run here (skip).
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [src, artefacts] = process.argv.slice(2);
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const LIMIT_MS = 240000;   // the whole test; the daemons stop on their own after 300 s

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  console.error('puppeteer-core is not installed (npm ci in the test directory): skipped');
  process.exit(77);
}
if (!fs.existsSync(CHROMIUM)) {
  console.error(`${CHROMIUM} is missing: skipped`);
  process.exit(77);
}

const envScript = path.join(src, 'scripts/web-env.sh');
const running = new Set();   // run directories with daemons up
let browser = null;

class Skip extends Error {}
let failures = 0;

function stopAll() {
  for (const dir of running) {
    try {
      execFileSync('bash', [envScript, 'stop', dir], { stdio: 'inherit' });
    } catch (e) {
      console.error(`stopping ${dir}: ${e.message}`);
    }
    running.delete(dir);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function finish(status) {
  if (browser)
    await browser.close().catch(() => {});
  browser = null;
  stopAll();
  process.exit(status);
}

for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP'])
  process.on(sig, () => finish(1));
setTimeout(() => {
  console.error(`FAIL: the test took more than ${LIMIT_MS / 1000} s`);
  finish(1);
}, LIMIT_MS).unref();

function check(cond, what, detail) {
  if (cond) {
    console.log(`ok - ${what}`);
  } else {
    failures++;
    console.log(`FAIL - ${what}${detail !== undefined ? `\n  got: ${JSON.stringify(detail)}` : ''}`);
  }
}

function eq(actual, expected, what) {
  check(JSON.stringify(actual) === JSON.stringify(expected), what,
        JSON.stringify(actual) === JSON.stringify(expected) ? undefined : { actual, expected });
}

// A board behind the page: the daemons on a private bus in a short temporary directory (the
// bus socket's path is limited), the simulator's settings as `conf` lines.
class Router {
  // `poe`: poed's settings (etc/config/poe) beyond bus-env's.
  constructor(board, poe) {
    this.board = board;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'webui-'));
    if (poe) {
      fs.mkdirSync(path.join(this.dir, 'sim/etc/config'), { recursive: true });
      fs.writeFileSync(path.join(this.dir, 'sim/etc/config/poe'),
                       `config daemon\n\toption interval '1'\n\n${poe}`);
    }
  }

  start() {
    let out;
    try {
      out = execFileSync('bash', [envScript, 'start', this.dir], {
        env: { ...process.env, BUS_BOARD: String(this.board), BUS_LIFETIME: '300' },
        stdio: ['ignore', 'pipe', 'inherit']
      });
    } catch (e) {
      if (e.status === 77)
        throw new Skip();
      throw new Error(`web-env.sh start failed with status ${e.status}`);
    }
    running.add(this.dir);
    this.url = out.toString().trim();
  }

  // The simulator reads its settings afresh for every frame; poed sees them at its next
  // reading.
  configure(...conf) {
    const file = path.join(this.dir, 'sim/sim.conf');
    fs.writeFileSync(`${file}.new`, [`board=${this.board}`, ...conf, ''].join('\n'));
    fs.renameSync(`${file}.new`, file);
    // Modes set through the controller are kept in the simulator's state: start afresh.
    fs.rmSync(path.join(this.dir, 'sim/sim.state'), { force: true });
  }

  // The settings, once poed has read the controller with them.
  async simulate(...conf) {
    const at = this.frames().length;
    this.configure(...conf);
    await this.readings(at, 2);
  }

  frames() {
    const log = path.join(this.dir, 'sim/sim.log');
    return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
  }

  // How many times poed has opened the controller since the frame log was `at` long: each
  // reading opens it afresh, so once the second has begun, the first is done and told.
  opened(at) {
    return (this.frames().slice(at).match(/^open path=/gm) || []).length;
  }

  // Waits until poed has begun `n` readings since the frame log was `at` long.
  async readings(at, n) {
    for (let i = 0; i < 100 && this.opened(at) < n; i++)
      await new Promise((resolve) => setTimeout(resolve, 100));
    if (this.opened(at) < n)
      throw new Error(`poed did not read the controller ${n} times`);
  }

  // Ends one daemon (uhttpd, ubusd, rpcd or poed) and starts it again, as procd would
  // (web-env.sh kill / launch; uhttpd on the same port).
  kill(name) {
    execFileSync('bash', [envScript, 'kill', this.dir, name], { stdio: 'inherit' });
  }

  launch(name) {
    execFileSync('bash', [envScript, 'launch', this.dir, name],
                 { stdio: 'inherit', env: { ...process.env, BUS_LIFETIME: '300' } });
  }

  keepLogs(name) {
    for (const f of ['uhttpd.log', 'rpcd.log', 'ubusd.log', 'poed.log', 'sim/sim.log']) {
      const from = path.join(this.dir, f);
      if (fs.existsSync(from))
        fs.copyFileSync(from, path.join(artefacts, `${name}-${path.basename(f)}`));
    }
  }

  stop() {
    execFileSync('bash', [envScript, 'stop', this.dir], { stdio: 'inherit' });
    running.delete(this.dir);
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// What the page shows: texts of the parts the test looks at.
async function shown(page) {
  return page.evaluate(() => {
    const text = (sel) => document.querySelector(sel)?.textContent.trim() ?? null;
    const visible = (el) => !!el && el.getClientRects().length > 0;
    return {
      lang: document.documentElement.lang,
      title: document.title,
      h1: text('h1'),
      headings: [...document.querySelectorAll('h2')].filter(visible).map((e) => e.textContent.trim()),
      labels: [...document.querySelectorAll('dt')].map((e) => e.textContent.trim()),
      readings: ['#firmware', '#voltage', '#temperature'].map(text),
      summary: text('#summary')?.replace(/\s+/g, ' '),
      columns: [...document.querySelectorAll('thead th')].filter(visible).map((e) => e.textContent.trim()),
      rows: [...document.querySelectorAll('tbody tr')].map((r) =>
        [r.querySelector('th').textContent.trim(), r.querySelector('.mode').textContent.trim(),
         r.querySelector('.status').textContent.trim()]),
      // The checks of watched devices, where the page shows them.
      checks: [...document.querySelectorAll('tbody td.check')].map((e) => e.textContent.trim()),
      selectLabels: [...document.querySelectorAll('tbody select')].map((e) => e.getAttribute('aria-label')),
      changeOffered: [...document.querySelectorAll('.change, button.set')].some(visible),
      loginForm: visible(document.getElementById('login')),
      who: text('#who'),
      message: visible(document.getElementById('message')) ? text('#message') : null,
      fault: visible(document.getElementById('fault')) ?
        document.getElementById('fault').innerText.replace(/\s+/g, ' ').trim() : null,
      // Every element with text of its own; none may be empty.
      empty: [...document.querySelectorAll('h1, h2, dt, dd, th, td.mode, td.status, label, button, option, nav a')]
        .filter((e) => e.textContent.trim() === '').map((e) => e.outerHTML)
    };
  });
}

// Until the page follows the controller: subscribed, and its part fetched once since.
async function live(page) {
  await page.waitForSelector('#poe[data-live]', { timeout: 20000 });
}

async function open(page, url, acceptLanguage) {
  await page.setExtraHTTPHeaders(acceptLanguage ? { 'Accept-Language': acceptLanguage } : {});
  const res = await page.goto(url, { waitUntil: 'load', timeout: 30000 });
  check(res.status() === 200, `${url} (${acceptLanguage}) answers 200`, res.status());
  await live(page);
  return shown(page);
}

async function login(page, user, password) {
  await page.type('#login input[name=username]', user);
  await page.type('#login input[name=password]', password);
  await page.click('#login button[type=submit]');
  await page.waitForFunction(() => !document.getElementById('message').hidden ||
                             !document.getElementById('session').hidden, { timeout: 20000 });
  await live(page);   // subscribed again, with the login's session
}

async function logout(page) {
  if (await page.$eval('#session', (e) => !e.hidden)) {
    await page.click('#logout');
    await live(page);
  }
}

// Picks `mode` for `port` and presses its button; returns the message the page then shows.
async function setPort(page, port, mode) {
  await page.evaluate(() => { document.getElementById('message').hidden = true; });
  await page.select(`tr[data-port="${port}"] select`, mode);
  await page.click(`tr[data-port="${port}"] button.set`);
  await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 30000 });
  return (await shown(page)).message;
}

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(artefacts, `${name}.png`), fullPage: true });
}

// The 4-port board: languages, logins, the change of a port, faults.
async function fourPorts(page) {
  const router = new Router(1);
  router.start();
  try {
    // The bus's port 0 powered, 1 and 2 off, 3 automatic; readings that are not the
    // simulator's defaults. The page numbers the ports from 1.
    await router.simulate('modes=1,0,0,2', 'fw=0x0312', 'voltage=4870', 'temperature=800');

    let s = await open(page, router.url, 'de-DE,de;q=0.9,en;q=0.5');
    eq(s.lang, 'de', 'German: the page says its language');
    eq([s.title, s.h1, s.headings], ['PoE-Ports', 'Power over Ethernet', ['Controller', 'Ports', 'Anmeldung für Administratoren']],
       'German: title and headings');
    eq(s.labels, ['Firmware', 'Eingangsspannung', 'Temperatur'], 'German: reading labels');
    eq(s.readings, ['3.18', '48.7 V', '60 °C'], 'German: readings from the simulator');
    eq(s.summary, 'Dieser Controller hat 4 Ports. 1 Port liefert Strom.', 'German: plural forms for 4 and 1');
    eq(s.columns, ['Port', 'Modus', 'Status'], 'German: columns, no change column without login');
    eq(s.rows, [['1', 'Ein', 'Versorgt'], ['2', 'Aus', 'Abgeschaltet'], ['3', 'Aus', 'Abgeschaltet'],
                ['4', 'Automatisch', 'Sucht Gerät']],
       'German: ports numbered from 1, with mode and status words in context');
    eq([s.changeOffered, s.loginForm], [false, true], 'no login: no change offered, the login form shown');
    eq(s.empty, [], 'German: no empty text');
    await screenshot(page, 'poe-page-de');

    await router.simulate('modes=1,1,0,2');
    s = await open(page, router.url, 'pl');
    eq(s.lang, 'pl', 'Polish: the page says its language');
    eq([s.title, s.headings], ['Porty PoE', ['Kontroler', 'Porty', 'Logowanie administratora']], 'Polish: title and headings');
    eq(s.summary, 'Ten kontroler ma 4 porty. 2 porty zasilają urządzenia.', 'Polish: plural forms for 4 and 2');
    eq(s.rows[0], ['1', 'Włączony', 'Zasila'], 'Polish: a powered port');
    eq(s.empty, [], 'Polish: no empty text');
    await screenshot(page, 'poe-page-pl');

    await router.simulate('modes=1,0,0,2');
    s = await open(page, router.url, 'pl-PL, de;q=0.8');
    eq(s.summary, 'Ten kontroler ma 4 porty. 1 port zasila urządzenie.', 'Polish (pl-PL): plural form for 1');

    s = await open(page, router.url, 'en-US,en;q=0.9');
    eq([s.lang, s.h1, s.summary], ['en', 'Power over Ethernet', 'This controller has 4 ports. 1 port delivers power.'],
       'English: source texts with both plural forms');
    eq(s.rows[3], ['4', 'Automatic', 'Detecting'], 'English: mode and status words');

    s = await open(page, router.url, 'fr-FR, ja;q=0.8');
    eq([s.lang, s.title, s.summary], ['en', 'PoE ports', 'This controller has 4 ports. 1 port delivers power.'],
       'unknown language: source texts');
    eq([s.labels, s.empty], [['Firmware', 'Input voltage', 'Temperature'], []], 'unknown language: no empty text');

    // A language picked on the page: the parameter wins over the header and stays in a cookie.
    s = await open(page, `${router.url}?lang=pl`, 'de');
    eq(s.lang, 'pl', 'lang=pl overrides Accept-Language: de');
    s = await open(page, router.url, 'de');
    eq(s.lang, 'pl', 'the choice is kept in a cookie');
    await page.deleteCookie({ name: 'lang', url: router.url });
    s = await open(page, router.url, 'de');
    eq(s.lang, 'de', 'without the cookie the header decides again');

    // A read-only login: the change is offered, the ACL refuses it, the controller is not asked.
    s = await open(page, router.url, 'en');
    await login(page, 'viewer', 'secret');
    s = await shown(page);
    eq([s.who, s.changeOffered, s.columns.length], ['Logged in as viewer.', true, 4], 'read-only login');
    eq(s.selectLabels, ['New mode of port 1', 'New mode of port 2', 'New mode of port 3', 'New mode of port 4'],
       'the mode menus are labelled with the ports counted from 1');
    const framesBefore = router.frames().length;
    eq(await setPort(page, 2, 'auto'), 'This login may only read the ports: it cannot change them.',
       'read-only login: the change is refused with a message');
    check(!/ tx=44/.test(router.frames().slice(framesBefore)), 'read-only login: no set-mode command reached the controller');
    await logout(page);

    // A wrong password.
    await login(page, 'admin', 'wrong');
    eq((await shown(page)).message, 'Wrong user name or password.', 'a wrong password is refused');

    // The administrator sets the third port (the bus's port 2) to automatic.
    s = await open(page, router.url, 'en');
    await login(page, 'admin', 'secret');
    const logAt = router.frames().length;
    eq(await setPort(page, 2, 'auto'), 'Port 3 is now set to Automatic.', 'administrator: port 3 set, counted from 1');
    // Command 0x44, controller port 4 - 2 = 2, mode 2 (automatic), and its CRC.
    check(/ tx=440202[0-9A-F]{2}0{12} /.test(router.frames().slice(logAt)),
          'the frame log shows the set-mode command for the bus\'s port 2', router.frames().slice(logAt));
    eq((await shown(page)).rows[2], ['3', 'Automatic', 'Detecting'], 'the table shows the new mode at once');
    await page.reload({ waitUntil: 'load' });
    await live(page);
    s = await shown(page);
    eq(s.rows[2], ['3', 'Automatic', 'Detecting'], 'after a reload the page shows the new mode');
    eq([s.who, s.changeOffered], ['Logged in as admin.', true], 'the login survives the reload');
    s = await open(page, `${router.url}?lang=pl`, 'en');
    eq([s.who, s.columns[3]], ['Zalogowano jako admin.', 'Zmiana'], 'Polish, logged in: the change column');
    await screenshot(page, 'poe-page-pl-admin');
    await page.deleteCookie({ name: 'lang', url: router.url });
    await open(page, router.url, 'en');

    // The controller fails a set: a message, the page stays.
    await router.simulate('modes=1,0,0,2', 'fault.44=data_crc');
    const failed = await setPort(page, 1, 'on');
    check(/^The port was not changed: .+/.test(failed), 'a failed set shows the reason', failed);
    await logout(page);

    // The controller fails every answer: the page shows the fault instead of the ports.
    await router.simulate('fault.all=ff');
    s = await open(page, router.url, 'de');
    eq(s.fault, 'Der PoE-Controller konnte nicht gelesen werden. Meldung des Controllers: Cmd num error!: 0xff vs 0x41 (Code -102)',
       'a controller fault is shown as a message');
    eq([s.rows, s.headings], [[], ['Anmeldung für Administratoren']], 'no ports table under a fault');
    await screenshot(page, 'poe-page-fault-de');

    // No controller at all.
    await router.simulate('unopenable=/dev/spidev0.2,/dev/spidev2.0');
    s = await open(page, router.url, 'en');
    check(/^The PoE controller was not found on this router\. Controller says: .+ \(code -1\)$/.test(s.fault),
          'a missing controller device is shown as a message', s.fault);
  } finally {
    router.keepLogs('4-port');
    router.stop();
  }
}

// Armed before a restart: a function whose promise tells whether `page` opened a new stream
// and fetched its part since (the old stream had ended by then, so data-live is the new one's),
// within 30 s.
function streamAgain(page) {
  const opened = page.waitForResponse((res) => new URL(res.url()).pathname === '/ubus/subscribe/poe' &&
                                      (res.headers()['content-type'] || '').startsWith('text/event-stream'),
                                      { timeout: 30000 });
  return () => opened.then(() => live(page)).then(() => true, () => false);
}

// The page's words for the restarts, in each language the rows use.
const WORDS = {
  en: { detecting: 'Detecting', powered: 'Powered', done: 'Port 2 is now set to On.',
        expired: 'Your login has expired. Please log in again.' },
  de: { detecting: 'Sucht Gerät', powered: 'Versorgt', done: 'Port 2 ist jetzt auf „Ein“ gestellt.',
        expired: 'Ihre Anmeldung ist abgelaufen. Bitte melden Sie sich erneut an.',
        later: 'Der Port wurde nicht geändert: Der Router kann Anmeldungen gerade nicht prüfen. ' +
               'Bitte versuchen Sie es gleich noch einmal.' },
  pl: { detecting: 'Wykrywanie', powered: 'Zasila', done: 'Port 2 ma teraz tryb „Włączony”.',
        expired: 'Sesja wygasła. Zaloguj się ponownie.' }
};

// The daemons behind open pages restart, as procd restarts any that ends: an administrator is
// logged in on one page (in the row's language), a visitor without a login follows on
// another, in English. Rows: which daemons restart, and when the administrator's login is
// found gone (never: logins live in rpcd; at the next change; as soon as the page subscribes
// again, the stream having ended with uhttpd). After each row both pages show a change made
// then, by themselves, and nothing reached the controller without a valid login.
const RESTARTS = [
  { restart: ['uhttpd'], lang: 'en', expires: null },
  // While rpcd is away, a change is refused with "try again" and the login kept.
  { restart: ['rpcd'], lang: 'de', expires: 'at the next change', away: true },
  { restart: ['rpcd', 'uhttpd'], lang: 'pl', expires: 'when the page subscribes again' }
];

async function restarts(admin, guest) {
  const router = new Router(1);
  router.start();
  const subscriptions = new Map([[admin, 0], [guest, 0]]);
  const onRequest = (page) => (req) => {
    if (new URL(req.url()).pathname === '/ubus/subscribe/poe')
      subscriptions.set(page, subscriptions.get(page) + 1);
  };
  const listeners = [[admin, onRequest(admin)], [guest, onRequest(guest)]];
  for (const [page, listener] of listeners)
    page.on('request', listener);
  // Port 4's status, as a page shows it.
  const port4 = (page, word) => page.waitForFunction(
    (w) => document.querySelector('tr[data-port="3"] .status')?.textContent === w,
    { polling: 'mutation', timeout: 20000 }, word).then(() => true, () => false);
  try {
    await router.simulate('modes=1,0,0,2');
    await open(guest, router.url, 'en');
    await guest.evaluate(() => { window.notReloaded = true; });

    for (const row of RESTARTS) {
      const what = `${row.restart.join(' and ')} restarted`, w = WORDS[row.lang];
      await router.simulate('modes=1,0,0,2');
      check(await port4(guest, WORDS.en.detecting), `${what}: before, the visitor's page follows the ports`);
      await admin.bringToFront();
      await open(admin, router.url, row.lang);
      if (!(await shown(admin)).who)
        await login(admin, 'admin', 'secret');
      await admin.evaluate(() => { window.notReloaded = true; });

      const again = row.restart.includes('uhttpd') ? [admin, guest].map(streamAgain) : null;
      const before = new Map(subscriptions), framesAt = router.frames().length;
      for (const name of row.restart) {
        router.kill(name);
        if (row.away && name === 'rpcd') {
          eq(await setPort(admin, 1, 'on'), w.later, `${what}: while rpcd is away, a change is refused: try again`);
          const s = await shown(admin);
          eq([s.loginForm, s.changeOffered], [false, true], `${what}: while rpcd is away, the login is kept`);
          await guest.bringToFront();
          await login(guest, 'admin', 'secret');
          await admin.bringToFront();
          eq((await shown(guest)).message, 'The router cannot check logins at the moment. Please try again shortly.',
             `${what}: while rpcd is away, logging in is refused: try again`);
        }
        router.launch(name);
      }

      if (again) {
        eq(await Promise.all(again.map((follows) => follows())), [true, true],
           `${what}: both pages subscribe again by themselves`);
      } else {
        eq([subscriptions.get(admin) - before.get(admin), subscriptions.get(guest) - before.get(guest)], [0, 0],
           `${what}: the open streams go on`);
      }
      if (row.expires === 'when the page subscribes again') {
        const s = await shown(admin);
        eq([s.message, s.loginForm, s.changeOffered], [w.expired, true, false],
           `${what}: subscribing again, the page finds the login expired and offers the login`);
      }

      router.configure('modes=1,0,0,2', 'status.10=0x800F');
      check(await port4(admin, w.powered) && await port4(guest, WORDS.en.powered),
            `${what}: both pages follow a change made after it by themselves`);
      check(await admin.evaluate(() => window.notReloaded) && await guest.evaluate(() => window.notReloaded),
            `${what}: neither page was reloaded`);

      if (row.expires === 'at the next change') {
        eq(await setPort(admin, 1, 'on'), w.expired, `${what}: the next change finds the login expired`);
        const s = await shown(admin);
        eq([s.loginForm, s.changeOffered], [true, false], `${what}: the login is offered again`);
      }
      if (row.expires) {
        check(!/ tx=44/.test(router.frames().slice(framesAt)),
              `${what}: no set-mode command reached the controller without a valid login`);
        await login(admin, 'admin', 'secret');
      }
      const setAt = router.frames().length;
      eq(await setPort(admin, 1, 'on'), w.done, `${what}: the administrator${row.expires ? ', logged in again,' : ''} sets a port`);
      check(/ tx=44/.test(router.frames().slice(setAt)), `${what}: the set-mode command reached the controller`);
    }
    await screenshot(admin, 'poe-page-restarts-pl');
  } finally {
    for (const [page, listener] of listeners)
      page.off('request', listener);
    router.keepLogs('restarts');
    router.stop();
  }
}

// The 8-port board: Polish plural form for 5, and ports without a configured mode in `info`.
async function eightPorts(page) {
  // The device on port 1 is watched (it answers: the loopback address stands in for it).
  const router = new Router(2, "config recovery\n\toption port '0'\n\toption host '127.0.0.1'\n" +
                               "\toption check_interval '1'\n");
  router.start();
  try {
    await router.simulate('modes=1,1,1,1,1,0,0,2');
    const s = await open(page, router.url, 'pl');
    eq(s.summary, 'Ten kontroler ma 8 portów. 5 portów zasila urządzenia.', 'Polish: plural forms for 8 and 5');
    eq(s.rows.length, 8, 'eight ports');
    eq(s.rows[7], ['8', 'Nie podano', 'Wykrywanie'], 'a port without a configured mode');
    eq(s.columns.slice(3), ['Sprawdzanie urządzenia'], 'a column for the checks of watched devices');
    eq(s.checks, ['Odpowiada', '', '', '', '', '', '', ''], 'the check of port 1, translated');
    await screenshot(page, 'poe-page-pl-8-ports');
  } finally {
    router.keepLogs('8-port');
    router.stop();
  }
}

// The open page follows the controller, pushed by the bus object through the web server. A
// change must show before poed has begun a third reading since it was made: the first reading
// with it tells the bus, and the page has until the next one has ended to show it, so it
// shows within the interval (1 s here) plus the time of a reading and a redraw. Meanwhile the
// page is never reloaded, and while nothing changes it asks nothing.
async function following(page) {
  const router = new Router(1);
  router.start();
  const asked = [];   // the paths of the page's requests for the part and the subscription
  const onRequest = (req) => {
    const url = new URL(req.url());
    if (url.pathname === '/poe/state' || url.pathname === '/ubus/subscribe/poe')
      asked.push(url.pathname);
  };
  page.on('request', onRequest);
  try {
    await router.simulate('modes=1,0,0,2');
    let s = await open(page, router.url, 'en');
    await page.evaluate(() => { window.notReloaded = true; });

    // Two readings of poed without a change: no request of the page.
    let from = asked.length;
    await router.readings(router.frames().length, 2);
    eq(asked.slice(from), [], 'nothing changes: the page asks nothing');

    // Shows `what` once the page's `test` holds, within the bound above.
    async function shows(what, test, ...conf) {
      const at = router.frames().length, changedAt = Date.now();
      router.configure(...conf);
      await page.waitForFunction(test, { polling: 'mutation', timeout: 10000 }).catch(() => {});
      const readings = router.opened(at), shownNow = await page.evaluate(test);
      console.log(`# ${what}: shown ${Date.now() - changedAt} ms after the change`);
      check(shownNow && readings <= 2, `${what} shows on the open page before poed's third reading since`,
            { shown: shownNow, readings });
      check(await page.evaluate(() => window.notReloaded === true), `${what}: the page was not reloaded`);
      return shown(page);
    }

    // A device powered on the fourth port (the bus's port 3, status channel 10).
    from = asked.length;
    s = await shows('a device powered on port 4',
                    () => document.querySelector('tr[data-port="3"] .status')?.textContent === 'Powered',
                    'modes=1,0,0,2', 'status.10=0x800F');
    eq([s.rows[3], s.summary], [['4', 'Automatic', 'Powered'], 'This controller has 4 ports. 2 ports deliver power.'],
       'the powered port and the summary are redrawn');
    check(asked.slice(from).every((p) => p === '/poe/state') && asked.length - from >= 1,
          'the change is fetched from the handler, the subscription stays', asked.slice(from));
    await screenshot(page, 'poe-page-live-en');

    // The controller fails, and answers again.
    s = await shows('a controller failure', () => !!document.getElementById('fault'),
                    'modes=1,0,0,2', 'status.10=0x800F', 'fault.all=ff');
    eq([s.fault, s.rows], ['The PoE controller could not be read. Controller says: Cmd num error!: 0xff vs 0x41 (code -102)', []],
       'the failure replaces the ports');
    s = await shows('the controller answering again', () => !!document.querySelector('tr[data-port="3"]'),
                    'modes=1,0,0,2', 'status.10=0x800F');
    eq([s.fault, s.rows[3]], [null, ['4', 'Automatic', 'Powered']], 'the ports are back');

    // poed stops: the stream ends, the page says so and subscribes again after pauses, not in
    // a loop; poed back, the page follows it again.
    from = asked.length;
    const downAt = Date.now();
    router.kill('poed');
    await page.waitForFunction(() => /The PoE service is not running\./.test(document.getElementById('state').textContent),
                               { timeout: 20000 }).catch(() => {});
    s = await shown(page);
    check(/^The PoE service is not running\./.test(s.fault), 'poed stopped: the page says so', s.fault);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const attempts = asked.slice(from).filter((p) => p === '/ubus/subscribe/poe').length;
    const downFor = (Date.now() - downAt) / 1000;
    check(attempts >= 1 && attempts <= downFor + 1, 'without poed the page subscribes again after pauses',
          { attempts, seconds: downFor });
    router.launch('poed');
    await live(page);
    s = await shown(page);
    eq([s.fault, s.rows[3]], [null, ['4', 'Automatic', 'Powered']], 'poed back: the page shows the ports again');
    s = await shows('a device powered on port 3 after poed restarted',
                    () => document.querySelector('tr[data-port="2"] .status')?.textContent === 'Powered',
                    'modes=1,0,2,2', 'status.10=0x800F', 'status.11=0x800F');
    eq(s.rows[2], ['3', 'Automatic', 'Powered'], 'the third port powered');
  } finally {
    page.off('request', onRequest);
    router.keepLogs('live');
    router.stop();
  }
}

(async () => {
  fs.mkdirSync(artefacts, { recursive: true });
  const started = Date.now();
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run',
           '--disable-background-networking', '--disable-extensions',
           // Two pages are open at once in the restarts: the one behind runs as the front one
           // does (the test works in the front one).
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
           '--disable-backgrounding-occluded-windows']
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 760 });
  page.on('pageerror', (e) => check(false, `no script error on the page: ${e.message}`));

  await fourPorts(page);
  await following(page);
  const guest = await browser.newPage();
  await guest.setViewport({ width: 900, height: 760 });
  guest.on('pageerror', (e) => check(false, `no script error on the visitor's page: ${e.message}`));
  await restarts(page, guest);
  await guest.close();
  await eightPorts(page);

  console.log(`${failures ? 'FAILED' : 'passed'} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await finish(failures ? 1 : 0);
})().catch((e) => {
  if (e instanceof Skip)
    return finish(77);
  console.error(`FAIL: ${e.stack || e}`);
  finish(1);
});
