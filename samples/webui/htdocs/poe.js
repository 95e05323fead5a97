// The PoE page's script: logging in and setting a port's mode through the web server's
// JSON-RPC endpoint of the system bus (/ubus). Every call carries the login's session, and
// the server asks rpcd whether that session may call the method: the bus object's ACL
// decides, not this script. The texts come translated from the page (data-texts of #poe).
'use strict';

(function () {
  const page = document.getElementById('poe');
  const T = JSON.parse(page.dataset.texts);
  const NO_SESSION = '00000000000000000000000000000000';
  const KEY = 'poe.session';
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

  // One bus call: { status, data } (status 0 is success), or { denied: true } when the server
  // refused the session, or { failed: reason } when no answer came.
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
    if (body.error)
      return body.error.code === -32002 ? { denied: true } : { failed: body.error.message };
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

  function render() {
    const s = session();
    document.getElementById('login').hidden = !!s;
    document.getElementById('session').hidden = !s;
    document.getElementById('who').textContent = s ? format(T.logged_in, s.user) : '';
    // Without a login no change is offered; the change column needs the ports table.
    for (const el of document.querySelectorAll('.change'))
      el.hidden = !s;
  }

  function statusWord(s) {
    return typeof s === 'number' ? format(T.status_code, s) : (T.statuses[s] || s);
  }

  // Shows the ports of a `set` answer in the table.
  function update(ports) {
    for (const p of ports) {
      const row = page.querySelector(`tr[data-port="${p.port}"]`);
      if (!row)
        continue;
      row.querySelector('.mode').textContent = p.mode != null ? (T.modes[p.mode] || p.mode) : T.no_mode;
      const cell = row.querySelector('.status');
      cell.textContent = statusWord(p.status);
      cell.className = 'status status-' + (typeof p.status === 'number' ? 'code' : p.status);
    }
  }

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
    if (r.failed)
      return show(r.failed, true);
    if (r.status !== 0 || !r.data.ubus_rpc_session)
      return show(T.login_failed, true);

    // Whether rpcd granted `set` tells a refusal from an expired login later on.
    const poe = ((r.data.acls || {}).ubus || {}).poe || [];
    sessionStorage.setItem(KEY, JSON.stringify({
      sid: r.data.ubus_rpc_session, user, canSet: poe.includes('set') || poe.includes('*')
    }));
    document.getElementById('message').hidden = true;
    render();
  }

  function logout() {
    const s = session();
    sessionStorage.removeItem(KEY);
    if (s)
      call(s.sid, 'session', 'destroy', {});
    document.getElementById('message').hidden = true;
    render();
  }

  async function setPort(ev) {
    const row = ev.target.closest('tr');
    const port = Number(row.dataset.port);
    const mode = row.querySelector('select').value;
    const s = session();
    if (!s)
      return render();

    ev.target.disabled = true;
    const r = await call(s.sid, 'poe', 'set', { port, mode });
    ev.target.disabled = false;

    if (r.denied) {
      if (s.canSet) {
        sessionStorage.removeItem(KEY);
        render();
        return show(T.expired, true);
      }
      return show(T.denied, true);
    }
    if (r.failed)
      return show(format(T.set_failed, r.failed), true);
    if (r.status !== 0)
      return show(format(T.set_failed, r.data.err_descr || `bus status ${r.status}`), true);

    update(r.data.ports || []);
    show(format(T.set_done, port, T.modes[mode]), false);
  }

  document.getElementById('login').addEventListener('submit', login);
  document.getElementById('logout').addEventListener('click', logout);
  for (const b of document.querySelectorAll('button.set'))
    b.addEventListener('click', setPort);
  render();
})();
