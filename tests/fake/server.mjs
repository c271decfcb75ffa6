// A stand-in deployment on loopback for qv's end-to-end tests.
//
// It answers REST calls from scripted replies and fixture files, records every
// request exactly as it arrived (the raw request target is kept: no decoding,
// no dot-segment removal) and offers a control API under /__fake/ so that a
// test in another process can script it. Extra handlers (the live-data
// WebSocket, an identity provider, ...) plug in from tests/fake/plugins/*.mjs.
//
// Use in-process:   const fake = await createFake(); ... await fake.close();
// Or as a process:  node tests/fake/server.mjs [--port N] [--port-file F]
//                   [--fixtures DIR] [--no-plugins] [--tls-cert F --tls-key F]
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import zlib from 'node:zlib';
import { once } from 'node:events';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const defaultFixturesDir = path.join(here, 'fixtures');
export const defaultPluginsDir = path.join(here, 'plugins');
const CONTROL = '/__fake/';

// Splits a raw request target into its path and query without decoding either.
export function splitTarget(target) {
  const q = target.indexOf('?');
  return q < 0 ? { path: target, query: '' } : { path: target.slice(0, q), query: target.slice(q + 1) };
}

// A reply rule. Matching: `method` ('*' or absent = any), then exactly one of
// `path` (equal to the raw path), `prefix` (raw path starts with it) or
// `pathRegex` (a RegExp or its source, tested on the raw path); `query`, when
// given, must equal the raw query text. Reply: `status` (200), `headers`,
// `body` (a string is sent verbatim, anything else as JSON), `delayMs`.
// `times` limits how often a rule answers before it is spent. `gzip: true`
// sends the body gzip-compressed and chunked, `repeat` times over (1), so a
// small rule can stand for a reply that inflates to any size.
function normaliseRule(r) {
  if (!r || typeof r !== 'object') throw new Error('reply rule must be an object');
  const rule = { ...r };
  if (rule.path === undefined && rule.prefix === undefined && rule.pathRegex === undefined) {
    throw new Error('reply rule needs path, prefix or pathRegex');
  }
  rule.method = (rule.method || '*').toUpperCase();
  if (rule.pathRegex !== undefined && !(rule.pathRegex instanceof RegExp)) {
    rule.pathRegex = new RegExp(rule.pathRegex);
  }
  rule.status ??= 200;
  rule.used = 0;
  return rule;
}

function ruleMatches(rule, method, p, query) {
  if (rule.method !== '*' && rule.method !== method) return false;
  if (rule.times !== undefined && rule.used >= rule.times) return false;
  if (rule.query !== undefined && rule.query !== query) return false;
  if (rule.path !== undefined) return rule.path === p;
  if (rule.prefix !== undefined) return p.startsWith(rule.prefix);
  return rule.pathRegex.test(p);
}

// Reads every *.json file of a directory; each holds an array of rules or an
// object {"replies": [...]}. Files load in name order; within the fake, later
// rules win, so a more specific fixture file can override a general one.
export function loadFixtures(dir) {
  if (!dir || !fs.existsSync(dir)) return [];
  const rules = [];
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
    const doc = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
    const list = Array.isArray(doc) ? doc : doc.replies || [];
    for (const r of list) rules.push(normaliseRule(r));
  }
  return rules;
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function sendJSON(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(text) });
  res.end(text);
}

function headerObject(rawHeaders) {
  // Lower-cased names; a repeated header keeps every value joined by ", ".
  const out = {};
  for (let i = 0; i + 1 < rawHeaders.length; i += 2) {
    const k = rawHeaders[i].toLowerCase();
    out[k] = k in out ? `${out[k]}, ${rawHeaders[i + 1]}` : rawHeaders[i + 1];
  }
  return out;
}

export async function createFake(options = {}) {
  const fixturesDir = options.fixturesDir === undefined ? defaultFixturesDir : options.fixturesDir;
  const pluginsDir = options.pluginsDir === undefined ? defaultPluginsDir : options.pluginsDir;
  let fixtureRules = loadFixtures(fixturesDir);
  let scripted = [];
  let requests = [];
  let seq = 0;
  const routes = []; // plugin handlers: {method, match(path) -> bool, handler}
  const resetHooks = [];
  const sockets = new Set();

  const handler = async (req, res) => {
    const { path: rawPath, query } = splitTarget(req.url);
    if (rawPath.startsWith(CONTROL)) return control(req, res, rawPath.slice(CONTROL.length));
    const body = await readBody(req).catch(() => Buffer.alloc(0));
    const rec = fake.record({
      method: req.method,
      url: req.url,
      path: rawPath,
      query,
      headers: headerObject(req.rawHeaders),
      rawHeaders: req.rawHeaders.slice(),
      body: body.toString('utf8'),
    });
    res.on('close', () => {
      if (!res.writableFinished) rec.aborted = true;
    });
    const ctx = { rawPath, query, body, record: rec };

    const rule = scripted.findLast((r) => ruleMatches(r, req.method, rawPath, query));
    if (rule) return reply(res, rule);
    for (let i = routes.length - 1; i >= 0; i--) {
      const route = routes[i];
      if (route.method !== '*' && route.method !== req.method) continue;
      if (!route.match(rawPath, query)) continue;
      try {
        await route.handler(req, res, ctx);
      } catch (err) {
        if (!res.headersSent) sendJSON(res, 500, { error: `fake plugin: ${err.message}` });
        else res.destroy();
      }
      return;
    }
    const fixture = fixtureRules.findLast((r) => ruleMatches(r, req.method, rawPath, query));
    if (fixture) return reply(res, fixture);
    sendJSON(res, 404, { error: `fake: no reply for ${req.method} ${rawPath}` });
  };

  function reply(res, rule) {
    rule.used++;
    const send = () => {
      if (res.destroyed) return;
      const headers = { ...(rule.headers || {}) };
      let text = '';
      if (rule.body !== undefined && rule.body !== null) {
        if (typeof rule.body === 'string') {
          text = rule.body;
        } else {
          text = JSON.stringify(rule.body);
          if (!Object.keys(headers).some((k) => k.toLowerCase() === 'content-type')) {
            headers['content-type'] = 'application/json';
          }
        }
      }
      if (rule.gzip) return sendGzip(res, rule, headers, text);
      // A verbatim body is encoded once: benchmarks fetch tens of megabytes.
      const bytes = typeof rule.body === 'string' ? (rule.bytes ??= Buffer.from(text)) : Buffer.from(text);
      headers['content-length'] = bytes.length;
      res.writeHead(rule.status, headers);
      res.end(bytes);
    };
    if (rule.delayMs > 0) {
      const t = setTimeout(send, rule.delayMs);
      res.on('close', () => clearTimeout(t));
    } else {
      send();
    }
  }

  async function sendGzip(res, rule, headers, text) {
    headers['content-encoding'] = 'gzip';
    res.writeHead(rule.status, headers);
    // The fastest level: a test's huge reply is mostly repeats anyway.
    const z = zlib.createGzip({ level: 1 });
    z.pipe(res);
    const closed = once(res, 'close');
    const chunk = Buffer.from(text);
    for (let i = 0; i < (rule.repeat ?? 1) && !res.destroyed; i++) {
      if (!z.write(chunk)) await Promise.race([once(z, 'drain'), closed]);
    }
    z.end();
  }

  async function control(req, res, what) {
    try {
      const raw = (await readBody(req)).toString('utf8');
      const body = raw ? JSON.parse(raw) : undefined;
      const key = `${req.method} ${what}`;
      switch (key) {
        case 'GET health':
          return sendJSON(res, 200, { ok: true, port: fake.port });
        case 'GET requests':
          return sendJSON(res, 200, requests);
        case 'DELETE requests':
          requests = [];
          return sendJSON(res, 200, { ok: true });
        case 'POST replies':
          fake.reply(body);
          return sendJSON(res, 200, { ok: true });
        case 'DELETE replies':
          scripted = [];
          return sendJSON(res, 200, { ok: true });
        case 'POST reset':
          fake.reset();
          return sendJSON(res, 200, { ok: true });
        default:
          return sendJSON(res, 404, { error: `fake: unknown control ${key}` });
      }
    } catch (err) {
      return sendJSON(res, 400, { error: `fake: ${err.message}` });
    }
  }

  const server = options.tls
    ? https.createServer({ key: options.tls.key, cert: options.tls.cert }, handler)
    : http.createServer(handler);
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });

  const fake = {
    server,
    host: '127.0.0.1',
    port: 0,
    url: '',
    /// Every request so far (control calls excluded), oldest first.
    requests: () => requests,
    /// Adds an entry to the request log; plugins call it for what they
    /// answer outside the HTTP handler (e.g. WebSocket upgrades, messages).
    record(entry) {
      const rec = { seq: ++seq, time: Date.now(), ...entry };
      requests.push(rec);
      return rec;
    },
    /// Adds scripted replies (one rule or a list); the newest match wins.
    reply(rules) {
      for (const r of Array.isArray(rules) ? rules : [rules]) scripted.push(normaliseRule(r));
    },
    /// Forgets scripted replies and recorded requests; fixtures stay.
    reset() {
      scripted = [];
      requests = [];
      for (const rule of fixtureRules) rule.used = 0;
      for (const hook of resetHooks) hook();
    },
    reloadFixtures(dir = fixturesDir) {
      fixtureRules = loadFixtures(dir);
    },
    /// For plugins: route(method, pathOrPrefixOrRegexOrFn, handler). A string
    /// ending in "*" matches by prefix; handler(req, res, {rawPath, query, body, record}).
    route(method, match, fn) {
      let test;
      if (typeof match === 'function') test = match;
      else if (match instanceof RegExp) test = (p) => match.test(p);
      else if (match.endsWith('*')) test = (p) => p.startsWith(match.slice(0, -1));
      else test = (p) => p === match;
      routes.push({ method: (method || '*').toUpperCase(), match: test, handler: fn });
    },
    /// For plugins: called on reset() so they can drop their own state.
    onReset(fn) {
      resetHooks.push(fn);
    },
    async close() {
      for (const hook of fake.closeHooks) await hook();
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(() => resolve()));
    },
    closeHooks: [],
    plugins: {},
  };

  if (pluginsDir && fs.existsSync(pluginsDir)) {
    for (const name of fs.readdirSync(pluginsDir).filter((n) => n.endsWith('.mjs')).sort()) {
      const mod = await import(pathToFileURL(path.join(pluginsDir, name)).href);
      if (typeof mod.setup === 'function') {
        fake.plugins[name.replace(/\.mjs$/, '')] = (await mod.setup(server, fake)) ?? true;
      }
    }
  }

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port || 0, '127.0.0.1', () => resolve());
  });
  fake.port = server.address().port;
  fake.url = `${options.tls ? 'https' : 'http'}://127.0.0.1:${fake.port}`;
  return fake;
}

async function main(argv) {
  const opts = {};
  let portFile;
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--port') opts.port = Number(next());
    else if (a === '--port-file') portFile = next();
    else if (a === '--fixtures') opts.fixturesDir = next();
    else if (a === '--no-plugins') opts.pluginsDir = null;
    else if (a === '--tls-cert') (opts.tls ??= {}).cert = fs.readFileSync(next());
    else if (a === '--tls-key') (opts.tls ??= {}).key = fs.readFileSync(next());
    else throw new Error(`unknown argument ${a}`);
  }
  const fake = await createFake(opts);
  if (portFile) {
    const tmp = `${portFile}.tmp${process.pid}`;
    fs.writeFileSync(tmp, `${fake.port}\n`);
    fs.renameSync(tmp, portFile);
  }
  process.stdout.write(`${JSON.stringify({ port: fake.port, url: fake.url })}\n`);
  const stop = () => fake.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((err) => {
    process.stderr.write(`fake: ${err.message}\n`);
    process.exit(2);
  });
}
