// The PoE page's script: logging in, setting a port's mode, and following the controller live.
//
// Calls go to the web server's JSON-RPC endpoint of the system bus (/ubus) with the login's
// session, and the server asks rpcd whether that session may call the method: the bus
// object's ACL decides, not this script. The logins live in rpcd's memory: a restart of rpcd
// forgets them, and the server then refuses a login's calls as it does while rpcd is away.
// The script asks rpcd's own object which of the two it is: an expired login is dropped, with
// a message and the login form; one refused while rpcd is away is kept, for the next try.
//
// Following the controller: the script subscribes to the bus object `poe` through the web
// server (/ubus/subscribe/poe, server-sent events), so nothing is asked while nothing changes.
// Whenever the object tells of a change (a port's status, the controller failing or answering
// again), the script fetches the changed part of the page from the page's own handler
// (/poe/state), rendered and translated there, and puts it in place. The stream ends when the
// server or the bus object goes away; the script then subscribes again after a pause, and
// fetches the part afresh, as something may have changed in between.
//
// The messages come translated from the page (data-texts of #poe); every other word is the
// page's own.
'use strict';

(function () {
  const page = document.getElementById('poe');
  const T = JSON.parse(page.dataset.texts);
  const NO_SESSION = '00000000000000000000000000000000';
  const KEY = 'poe.session';
  // Pause before subscribing again: PAUSE_MS after a stream that was open, doubled after each
  // attempt that got none, up to MAX_PAUSE_MS.
  const PAUSE_MS = 1000;
  const MAX_PAUSE_MS = 16000;
  // An event longer than this is no event of the object's: the buffer is dropped.
  const MAX_EVENT = 65536;
  let callId = 0;

  // "%d"/"%s" in order, as the server's sprintf does for these texts.
  function format(text, ...args) {
    return text.replace(/%[ds]/g, () => String(args.shift()));
  }

  function show(text, isError) {
    const box = document.getElementById('message');
    box.textContent = text;
    box.classList.toggle('error', !!isError);
    box.hidden = false;
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // One bus call: { status, data } (status 0 is success), or { denied: true } when the server
  // refused the session, or { failed: reason, code } when no answer came (code: the server's
  // JSON-RPC error code, if it gave one).
  async function call(sid, object, method, args) {
    let body;
    try {
      const res = await fetch('/ubus', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ jsonrpc: '2.0', id: ++callId, method: 'call',
                               params: [sid, object, method, args] })
      });
      body = await res.json();
    } catch (e) {
      return { failed: T.unreachable };
    }
    if (body.error) {
      return body.error.code === -32002 ? { denied: true } :
        { failed: body.error.message, code: body.error.code };
    }
    const [status, data] = body.result;
    return { status, data: data || {} };
  }

  function session() {
    try {
      return JSON.parse(sessionStorage.getItem(KEY));
    } catch (e) {
      return null;
    }
  }

  // Whether rpcd, which keeps the logins, is on the bus. The server refuses a call with "Access
  // denied" both when rpcd no longer knows the session (it was restarted: logins live in its
  // memory) and when rpcd is not there to ask; asked with the null session, rpcd's own object
  // answers, or is missing ("Object not found") while rpcd is away.
  async function loginsChecked() {
    return !(await call(NO_SESSION, 'session', 'access', {})).failed;
  }

  // The login `s` is gone: the page says so, offers the login again and follows the ports
  // without it.
  function expire(s) {
    if (session()?.sid !== s.sid)
      return;   // logged out or in again meanwhile
    sessionStorage.removeItem(KEY);
    render();
    resubscribe();
    show(T.expired, true);
  }

  function render() {
    const s = session();
    document.getElementById('login').hidden = !!s;
    document.getElementById('session').hidden = !s;
    document.getElementById('who').textContent = s ? format(T.logged_in, s.user) : '';
    // Without a login no change is offered; the change column needs the ports table.
    for (const el of document.querySelectorAll('.change'))
      el.hidden = !s;
  }

  // --- The part that follows the controller ---------------------------------------------

  // Fetches the part from the handler, in the page's language, and puts it in place. A mode
  // picked but not yet set, and the focus, stay where they were.
  async function redraw() {
    const url = `${location.pathname.replace(/\/$/, '')}/state?lang=` +
                encodeURIComponent(document.documentElement.lang);
    let html;
    try {
      const res = await fetch(url, { cache: 'no-store' });
      if (!res.ok)
        return;
      html = await res.text();
    } catch (e) {
      return;   // the next change or subscription tries again
    }

    const box = document.getElementById('state');
    const picked = [];
    for (const select of box.querySelectorAll('tr[data-port] select')) {
      if (!select.selectedOptions[0]?.defaultSelected)
        picked.push([select.closest('tr').dataset.port, select.value]);
    }
    const active = document.activeElement;
    const focus = box.contains(active) && active.closest('tr[data-port]') ?
      [active.closest('tr').dataset.port, active.tagName.toLowerCase()] : null;

    box.innerHTML = html;
    for (const [port, mode] of picked) {
      const select = box.querySelector(`tr[data-port="${port}"] select`);
      if (select)
        select.value = mode;
    }
    render();
    if (focus)
      box.querySelector(`tr[data-port="${focus[0]}"] ${focus[1]}`)?.focus();
  }

  // Redraws once for any number of changes told while a redraw is under way.
  let redrawing = null, again = false;
  function refresh() {
    if (redrawing) {
      again = true;
      return redrawing;
    }
    redrawing = (async () => {
      try {
        do {
          again = false;
          await redraw();
        } while (again);
      } finally {
        redrawing = null;
      }
    })();
    return redrawing;
  }

  // One subscription: true when the stream was open (until it ended) or the login it was asked
  // with has expired (the next one, without the login, may come as soon), false when the server
  // gave none (no such object, the session may not subscribe, no server). While it is open and
  // the part has been fetched once, #poe has data-live.
  let subscription = null;   // aborts the current one
  async function subscribe() {
    const s = session();
    const ours = new AbortController();
    subscription = ours;
    let res;
    try {
      res = await fetch('/ubus/subscribe/poe', {
        headers: { Authorization: `Bearer ${s ? s.sid : NO_SESSION}` },
        cache: 'no-store',
        signal: ours.signal
      });
    } catch (e) {
      return false;
    }
    // A refusal or a missing object comes as a JSON error with status 200: a refusal is
    // EACCES, code -13 (a missing object, with a session that may subscribe, is a bus status).
    if (!res.ok || !(res.headers.get('Content-Type') || '').startsWith('text/event-stream')) {
      let code;
      if (res.ok)
        code = (await res.json().catch(() => null))?.code;
      else
        res.body?.cancel().catch(() => {});
      // A login granted the subscription and refused it while rpcd answers has expired.
      if (s?.canFollow && code === -13 && !ours.signal.aborted && await loginsChecked()) {
        expire(s);
        return true;
      }
      return false;
    }

    await refresh();
    if (!ours.signal.aborted)
      page.dataset.live = 'true';
    const reader = res.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = '';
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done)
          break;
        // Events end with an empty line; any event of the object means a change.
        pending += value.replace(/\r\n?/g, '\n');
        const end = pending.lastIndexOf('\n\n');
        if (end >= 0) {
          if (/^event:/m.test(pending.slice(0, end)))
            refresh();
          pending = pending.slice(end + 2);
        }
        if (pending.length > MAX_EVENT)
          pending = '';
      }
    } catch (e) {
      // aborted, or the connection broke
    }
    delete page.dataset.live;
    // Ended by the other side (the service stopped, say): show how things are now.
    if (!ours.signal.aborted)
      refresh();
    return true;
  }

  async function follow() {
    for (let failures = 0; ; ) {
      failures = await subscribe() ? 0 : failures + 1;
      await sleep(Math.min(PAUSE_MS * 2 ** failures, MAX_PAUSE_MS));
    }
  }

  // A new login or none: subscribe again with the session the page now has.
  function resubscribe() {
    delete page.dataset.live;
    subscription?.abort();
  }

  // --- Logins and changes ---------------------------------------------------------------

  async function login(ev) {
    ev.preventDefault();
    const form = ev.target;
    const user = form.username.value;
    const button = form.querySelector('button');
    button.disabled = true;
    const r = await call(NO_SESSION, 'session', 'login',
                         { username: user, password: form.password.value });
    button.disabled = false;
    form.password.value = '';
    if (r.denied)
      return show(T.login_refused, true);
    // The session object missing: rpcd is away (restarting, say).
    if (r.code === -32000)
      return show(T.login_later, true);
    if (r.failed)
      return show(r.failed, true);
    if (r.status !== 0 || !r.data.ubus_rpc_session)
      return show(T.login_failed, true);

    // Whether rpcd granted `set` and the subscription tells a refusal from an expired login
    // later on.
    const poe = ((r.data.acls || {}).ubus || {}).poe || [];
    const granted = (fn) => poe.includes(fn) || poe.includes('*');
    sessionStorage.setItem(KEY, JSON.stringify({
      sid: r.data.ubus_rpc_session, user, canSet: granted('set'), canFollow: granted(':subscribe')
    }));
    document.getElementById('message').hidden = true;
    render();
    resubscribe();
  }

  function logout() {
    const s = session();
    sessionStorage.removeItem(KEY);
    if (s)
      call(s.sid, 'session', 'destroy', {});
    document.getElementById('message').hidden = true;
    render();
    resubscribe();
  }

  async function setPort(button) {
    const row = button.closest('tr');
    const port = Number(row.dataset.port);
    const select = row.querySelector('select');
    const mode = select.value;
    const modeWord = select.selectedOptions[0].textContent;
    const s = session();
    if (!s)
      return render();

    button.disabled = true;
    const r = await call(s.sid, 'poe', 'set', { port, mode });
    button.disabled = false;

    if (r.denied) {
      if (!s.canSet)
        return show(T.denied, true);
      // Refused while rpcd is away: the login may well be valid once rpcd is back (a reload
      // of rpcd keeps its sessions), so it is kept and tried again.
      if (!(await loginsChecked()))
        return show(T.set_later, true);
      return expire(s);
    }
    if (r.failed)
      return show(format(T.set_failed, r.failed), true);
    if (r.status !== 0)
      return show(format(T.set_failed, r.data.err_descr || `bus status ${r.status}`), true);

    // The selection is the new mode now, not a pick still to be set.
    for (const option of select.options)
      option.defaultSelected = option.selected;
    await refresh();
    show(format(T.set_done, port + 1, modeWord), false);
  }

  document.getElementById('login').addEventListener('submit', login);
  document.getElementById('logout').addEventListener('click', logout);
  // The rows are replaced on every redraw: one listener for all their buttons.
  page.addEventListener('click', (ev) => {
    const button = ev.target.closest('button.set');
    if (button)
      setPort(button);
  });
  render();
  follow();
})();
