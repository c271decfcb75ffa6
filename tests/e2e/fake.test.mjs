// The fake deployment itself: what tests rely on when they assert on requests.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, beforeEach, test } from 'node:test';
import { startFake, waitUntil } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake({ fixturesDir: null, pluginsDir: null });
});
after(() => fake.close());
beforeEach(() => fake.reset());

// Raw request: node's fetch would normalise the path, so write it by hand.
function raw(method, target, { body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: fake.port, method, path: target, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

test('records method, raw path, query, headers and body exactly as sent', async () => {
  const cases = [
    ['GET', '/kafka/v1/clusters/a%2Fb/topics', '/kafka/v1/clusters/a%2Fb/topics', ''],
    ['GET', '/x/../y/./z?q=%41&b', '/x/../y/./z', 'q=%41&b'],
    ['DELETE', '/k//v', '/k//v', ''],
  ];
  for (const [method, target, path, query] of cases) {
    await raw(method, target, { headers: { 'X-Tenant-Id': 't1' } });
    const r = fake.last();
    assert.deepEqual([r.method, r.path, r.query, r.url, r.headers['x-tenant-id']], [method, path, query, target, 't1']);
  }
  await raw('POST', '/p', { body: '{"a":1}', headers: { 'content-type': 'application/json' } });
  assert.equal(fake.last().body, '{"a":1}');
  assert.equal(fake.requests().length, 4);
});

test('scripted replies: newest match wins, times limit, verbatim string bodies, 404 otherwise', async () => {
  fake.reply({ method: 'GET', path: '/a', body: { v: 1 } });
  fake.reply({ method: 'GET', path: '/a', status: 503, body: 'down', times: 1 });
  fake.reply({ prefix: '/big/', body: '{"n":12345678901234567890}' });
  const seen = [];
  for (const [m, t] of [['GET', '/a'], ['GET', '/a'], ['PUT', '/big/x'], ['POST', '/a']]) {
    const r = await raw(m, t);
    seen.push([r.status, r.body]);
  }
  assert.deepEqual(seen, [
    [503, 'down'],
    [200, '{"v":1}'],
    [200, '{"n":12345678901234567890}'],
    [404, '{"error":"fake: no reply for POST /a"}'],
  ]);
});

test('control API scripts replies and lists requests; control calls are not recorded', async () => {
  const set = await raw('POST', '/__fake/replies', { body: JSON.stringify({ path: '/c', status: 201, headers: { 'x-k': 'v' }, body: [] }) });
  assert.equal(set.status, 200);
  const r = await raw('GET', '/c');
  assert.deepEqual([r.status, r.headers['x-k'], r.body], [201, 'v', '[]']);
  const list = JSON.parse((await raw('GET', '/__fake/requests')).body);
  assert.deepEqual(list.map((q) => q.path), ['/c']);
  await raw('POST', '/__fake/reset');
  assert.equal((await raw('GET', '/c')).status, 404);
  assert.equal((await raw('POST', '/__fake/nope')).status, 404);
  assert.equal((await raw('POST', '/__fake/replies', { body: '{"status":200}' })).status, 400);
});

test('a delayed reply marks the request aborted when the client gives up', async () => {
  fake.reply({ path: '/slow', delayMs: 5000, body: {} });
  await new Promise((resolve) => {
    const req = http.request({ host: '127.0.0.1', port: fake.port, path: '/slow' });
    req.on('error', () => resolve());
    req.end();
    setTimeout(() => req.destroy(), 100);
  });
  await waitUntil(() => fake.last()?.aborted, 'the request marked aborted', 10000, () => JSON.stringify(fake.last()));
});

test('plugins from a directory add routes; scripted replies still override them', async () => {
  const fs = await import('node:fs');
  const os = await import('node:os');
  const path = await import('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-fake-plugins-'));
  fs.writeFileSync(path.join(dir, 'echo.mjs'), `export function setup(server, app) {
    app.route('GET', '/echo/*', (req, res, ctx) => { res.writeHead(200); res.end(ctx.rawPath); });
    return { loaded: true };
  }`);
  const other = await startFake({ fixturesDir: null, pluginsDir: dir });
  try {
    const get = (p) => new Promise((resolve) => http.get({ host: '127.0.0.1', port: other.port, path: p }, (res) => {
      let b = '';
      res.on('data', (c) => (b += c));
      res.on('end', () => resolve(b));
    }));
    assert.deepEqual(other.plugins, { echo: { loaded: true } });
    assert.equal(await get('/echo/a%20b'), '/echo/a%20b');
    other.reply({ path: '/echo/x', body: 'scripted' });
    assert.equal(await get('/echo/x'), 'scripted');
  } finally {
    await other.close();
    fs.rmSync(dir, { recursive: true });
  }
});
