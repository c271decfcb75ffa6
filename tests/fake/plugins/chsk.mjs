// The live-data channel of the fake deployment: WebSocket endpoints /tui/chsk
// (bearer token) and /chsk (Basic or the form login's session cookie), the
// handshake, replies to requests, mutation replies and pushes, all in Transit
// JSON. Also the deployment's sign-in pages for the legacy endpoint (GET / and
// POST /j_security_check) while `legacy` is set, and an HTTP CONNECT proxy.
//
// Scripting, in process through app.plugins.chsk or over HTTP:
//   POST /__chsk/config   merge options (see defaults below; `rules` replaces)
//   POST /__chsk/push     {frames: [text...], binary?, big?: N, stall?, close?: {code, reason}, terminate?}
//   GET  /__chsk/received every text message received: {path, text, events}
//   POST /__chsk/reset    defaults, no received messages, connections dropped
// A rule (options.rules[eventId]) says how to answer an event:
//   {reply: 'x/y', via: 'request-id'|'callback-id', data: <transit text>?, delayMs?}
//   {mutation: <outcome transit text>, delayMs?}  answers with trevisk/mutation
//   {drop: true}          drops the connection without a close frame
//   {unauthorized: true}  pushes system/unauthorized
//   {push: 'x/y', data: <transit text>?, delayMs?}  pushes x/y with that payload
//                         (the received payload when no data is given)
// Per connection, options.connectScript (a list) is consumed one element per
// new connection: {handshake?: bool, frames?: [text...]} overrides whether the
// handshake is sent and adds frames sent after it; without an element the
// defaults apply.
// With `live` set, the fixture deployment's live data (../live.mjs) answers
// what no rule answers: the initial state after the handshake, snapshot pulls
// and metrics queries.
import net from 'node:net';
import { STATUS_CODES } from 'node:http';
import transit from 'transit-js';
import { WebSocketServer } from 'ws';
import { answerSample, sampleDefaults } from '../sample.mjs';
import { liveAnswers, loadLive } from '../live.mjs';

const kw = (s) => transit.keyword(s);

function defaults() {
  return {
    token: 'good-token', // accepted bearer token on /tui/chsk (or a list of them)
    resourceMetadata: null, // named in the 401's WWW-Authenticate when set
    upgradeReply: null, // {status, headers}: refuse every upgrade this way
    upgradeHang: false, // never answer an upgrade
    legacy: null, // 'basic' | 'form' | 'sso' | 'open' ; null: no sign-in pages
    user: 'admin',
    password: 'secret',
    uid: 'user-1',
    handshake: true,
    handshakes: 1, // how many handshake events to send
    proxyHosts: {}, // CONNECT proxy: host name -> address to reach it at (names a test made up)
    connectFrames: [], // text frames sent to every new connection after the handshake
    connectScript: [], // per new connection, in order: {handshake?, frames?}
    rules: {},
    sample: sampleDefaults(), // how query/sample is answered (../sample.mjs)
    live: false, // serve the fixture deployment's live data (fixtures/live)
  };
}

export function setup(server, app) {
  let opts = defaults();
  let received = [];
  const sessions = new Set();
  const conns = new Set();
  let sessionCounter = 0;
  const wss = new WebSocketServer({ noServer: true, maxPayload: 512 * 1024 * 1024 });
  const reader = transit.reader('json');
  const writer = transit.writer('json');

  const basicOK = (h) =>
    h === `Basic ${Buffer.from(`${opts.user}:${opts.password}`).toString('base64')}`;
  const cookieOK = (h) =>
    (h || '')
      .split(';')
      .map((s) => s.trim())
      .some((c) => c.startsWith('JSESSIONID=') && sessions.has(c.slice('JSESSIONID='.length)));

  // How GET / answers someone not signed in, by sign-in mode.
  function unauthenticated(mode) {
    switch (mode) {
      case 'basic':
        return { status: 401, headers: { 'www-authenticate': 'Basic realm="deployment"' } };
      case 'form':
        return { status: 302, headers: { location: '/login.html' } };
      case 'sso':
        return { status: 302, headers: { location: '/oauth2/authorization/idp' } };
      default:
        return null;
    }
  }

  app.route('GET', (p) => p === '/' && opts.legacy !== null, (req, res) => {
    const signedIn = basicOK(req.headers.authorization) || cookieOK(req.headers.cookie);
    const r = signedIn ? null : unauthenticated(opts.legacy);
    if (!r) {
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end('<html>app</html>');
    }
    res.writeHead(r.status, r.headers);
    res.end();
  });

  app.route('POST', (p) => p === '/j_security_check' && opts.legacy !== null, (req, res, { body }) => {
    const form = new URLSearchParams(body.toString('utf8'));
    if (form.get('j_username') === opts.user && form.get('j_password') === opts.password) {
      const sid = `s${++sessionCounter}`;
      sessions.add(sid);
      res.writeHead(302, { location: '/', 'set-cookie': [`JSESSIONID=${sid}; Path=/; HttpOnly`] });
    } else {
      res.writeHead(302, { location: '/login.html?error' });
    }
    res.end();
  });

  const encode = (v) => writer.write(v);
  const send = (ws, text) => {
    if (ws.readyState === ws.OPEN) ws.send(text);
  };
  const event = (id, payload) => encode([[kw(id), payload]]);
  const get = (m, k) => (m && typeof m.get === 'function' ? m.get(kw(k)) : undefined);
  let liveCache = null;
  const live = () => (liveCache ??= liveAnswers(loadLive()));
  const pushTo = (ws) => (id, payload) => send(ws, '+' + event(id, payload));

  function answer(ws, id, payload) {
    if (!opts.rules[id] && answerSample(opts.sample, id, payload, (i, p) => send(ws, '+' + event(i, p)))) return;
    const rule = opts.rules[id];
    if (!rule) {
      if (opts.live) live().answer(id, payload, pushTo(ws));
      return;
    }
    const run = () => {
      if (rule.drop) return ws.terminate();
      if (rule.unauthorized) return send(ws, event('system/unauthorized', null));
      if (rule.push) {
        return send(ws, '+' + event(rule.push, rule.data !== undefined ? reader.read(rule.data) : payload));
      }
      if (rule.mutation !== undefined) {
        const outcome = reader.read(rule.mutation);
        return send(ws, '+' + event('trevisk/mutation', [[kw(id), payload], outcome]));
      }
      if (rule.reply) {
        const out = transit.map();
        if (rule.via === 'callback-id') {
          const ctx = transit.map();
          ctx.set(kw('callback-id'), get(get(payload, 'request/ctx'), 'callback-id'));
          out.set(kw('request/ctx'), ctx);
        } else {
          out.set(kw('request-id'), get(payload, 'request-id'));
        }
        out.set(kw('data'), rule.data !== undefined ? reader.read(rule.data) : payload);
        return send(ws, '+' + event(rule.reply, out));
      }
    };
    if (rule.delayMs > 0) setTimeout(run, rule.delayMs);
    else run();
  }

  // Events of a decoded message, flattened as the client does.
  function events(v, out) {
    if (!Array.isArray(v) || v.length === 0) return out;
    if (transit.isKeyword(v[0])) {
      out.push({ id: String(v[0]).replace(/^:/, ''), payload: v.length > 1 ? v[1] : null });
      return out;
    }
    for (const x of v) events(x, out);
    return out;
  }

  wss.on('connection', (ws, req) => {
    conns.add(ws);
    ws.on('close', () => conns.delete(ws));
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString('utf8');
      let evs = [];
      try {
        evs = events(reader.read(text.startsWith('+') ? text.slice(1) : text), []);
      } catch {
        evs = [];
      }
      received.push({ path: req.url, text, events: evs.map((e) => e.id) });
      for (const e of evs) answer(ws, e.id, e.payload);
    });
    const script = (opts.connectScript || []).length ? opts.connectScript.shift() : {};
    if (script.handshake ?? opts.handshake) {
      for (let i = 0; i < opts.handshakes; i++) {
        send(ws, '+' + event('chsk/handshake', [opts.uid, null, i === 0]));
      }
    }
    if (opts.live) live().onConnect(pushTo(ws));
    for (const f of [...(opts.connectFrames || []), ...(script.frames || [])]) send(ws, f);
  });

  function refuse(socket, status, headers = {}) {
    const lines = [`HTTP/1.1 ${status} ${STATUS_CODES[status] || 'Unknown'}`];
    for (const [k, v] of Object.entries(headers)) lines.push(`${k}: ${v}`);
    lines.push('Connection: close', 'Content-Length: 0', '', '');
    socket.end(lines.join('\r\n'));
  }

  server.on('upgrade', (req, socket, head) => {
    const p = req.url.split('?')[0];
    if (p !== '/tui/chsk' && p !== '/chsk') return;
    app.record({
      method: req.method,
      url: req.url,
      path: p,
      query: req.url.includes('?') ? req.url.slice(req.url.indexOf('?') + 1) : '',
      headers: { ...req.headers },
      body: '',
      upgrade: true,
    });
    if (opts.upgradeHang) return; // the socket stays open, unanswered, until the fake closes
    if (opts.upgradeReply) return refuse(socket, opts.upgradeReply.status, opts.upgradeReply.headers || {});
    if (p === '/tui/chsk') {
      if (![].concat(opts.token).some((t) => req.headers.authorization === `Bearer ${t}`)) {
        const h = opts.resourceMetadata
          ? { 'WWW-Authenticate': `Bearer resource_metadata="${opts.resourceMetadata}"` }
          : {};
        return refuse(socket, 401, h);
      }
    } else {
      const mode = opts.legacy;
      const ok =
        mode === 'open' ||
        (mode === 'basic' && basicOK(req.headers.authorization)) ||
        (mode === 'form' && cookieOK(req.headers.cookie));
      if (!ok) {
        const r = unauthenticated(mode) || { status: 401, headers: {} };
        return refuse(socket, r.status, r.headers);
      }
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req));
  });

  // An HTTP CONNECT proxy on the same port, for the upgrade through a proxy.
  server.on('connect', (req, client, head) => {
    app.record({ method: 'CONNECT', url: req.url, path: req.url, query: '', headers: { ...req.headers }, body: '' });
    const [host, port] = [req.url.slice(0, req.url.lastIndexOf(':')), req.url.slice(req.url.lastIndexOf(':') + 1)];
    const name = host.replace(/^\[|\]$/g, '');
    const upstream = net.connect(Number(port), opts.proxyHosts[name] ?? name, () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    const stop = () => {
      upstream.destroy();
      client.destroy();
    };
    upstream.on('error', () => {
      if (!client.destroyed) client.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
    });
    client.on('error', stop);
  });

  function push(body) {
    let n = 0;
    for (const ws of conns) {
      for (const f of body.frames || []) {
        if (body.binary) ws.send(Buffer.from(f), { binary: true });
        else send(ws, f);
      }
      if (body.big) {
        // A text message of exactly `big` bytes holding one test/big event.
        const shell = encode([[kw('test/big'), '']]);
        send(ws, shell.replace('""', `"${'x'.repeat(body.big - shell.length)}"`));
      }
      if (body.stall) ws._socket.pause(); // stop reading: the client's writes back up
      if (body.close) ws.close(body.close.code, body.close.reason);
      if (body.terminate) ws.terminate();
      n++;
    }
    return n;
  }

  const reset = () => {
    opts = defaults();
    liveCache = null; // mutations changed the live data: start from the fixtures again
    received = [];
    sessions.clear();
    sessionCounter = 0;
    for (const ws of conns) ws.terminate();
  };
  app.onReset(reset);
  app.closeHooks.push(async () => {
    for (const ws of conns) ws.terminate();
    wss.close();
  });

  const json = (res, status, v) => {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(JSON.stringify(v));
  };
  const parse = (body) => (body.length ? JSON.parse(body.toString('utf8')) : {});
  app.route('POST', '/__chsk/config', (req, res, { body }) => {
    const b = parse(body);
    if (b.sample) b.sample = { ...sampleDefaults(), ...b.sample };
    opts = { ...opts, ...b };
    json(res, 200, { ok: true });
  });
  app.route('POST', '/__chsk/push', (req, res, { body }) => json(res, 200, { sent: push(parse(body)) }));
  app.route('GET', '/__chsk/received', (req, res) => json(res, 200, received));
  app.route('GET', '/__chsk/state', (req, res) => json(res, 200, { connections: conns.size }));
  app.route('POST', '/__chsk/reset', (req, res) => {
    reset();
    json(res, 200, { ok: true });
  });

  return {
    set: (o) => {
      opts = { ...opts, ...o };
    },
    push,
    received: () => received,
    connections: () => conns.size,
    reset,
  };
}
