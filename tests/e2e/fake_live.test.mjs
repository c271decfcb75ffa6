// The fake deployment's live data: what `qv tui` and the demo rely on.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { startFake } from './lib.mjs';

// The fake's own packages.
const require = createRequire(new URL('../fake/package.json', import.meta.url));
const transit = require('transit-js');
const WebSocket = require('ws');

const kw = (s) => transit.keyword(s);
const reader = transit.reader('json');
const writer = transit.writer('json');

let fake;
before(async () => {
  fake = await startFake({ fixturesDir: null });
  fake.plugins.chsk.set({ live: true });
});
after(() => fake.close());

// Connects with the fake's bearer token and collects the pushed events.
async function connect() {
  const ws = new WebSocket(`${fake.url.replace('http', 'ws')}/tui/chsk?client-id=t`, {
    headers: { authorization: 'Bearer good-token' },
  });
  const events = [];
  ws.on('message', (d) => {
    const text = d.toString();
    const v = reader.read(text.startsWith('+') ? text.slice(1) : text);
    for (const e of v) events.push({ id: String(e[0]).slice(1), payload: e[1] });
  });
  await new Promise((r) => ws.on('open', r));
  const waitFor = async (id) => {
    for (let i = 0; i < 200; i++) {
      const e = events.find((x) => x.id === id);
      if (e) return e;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error(`no ${id}`);
  };
  const send = (id, payload) => ws.send(writer.write([[kw(id), payload]]));
  return { ws, waitFor, send, events };
}

const ctx = (cluster, type = 'zarvo') =>
  transit.map([kw('type'), kw(type), kw('tenant-id'), 'acme', kw('cluster-id'), cluster]);

test('initial state, snapshots of the pulled cluster and metrics from each cursor', async () => {
  const c = await connect();
  const init = await c.waitFor('zarvo/initial-state');
  const acme = init.payload.get(kw('tenancy')).get('acme');
  assert.equal(acme.get(kw('clusters')).length, 2);
  assert.equal(acme.get(kw('connect-clusters')).get([kw('connect'), 'cc1']).get(kw('cluster-id')), 'c1');

  c.send('snapshot/pull', transit.map([kw('job-ids'), transit.map(), kw('request/ctx'), ctx('c1')]));
  const up = await c.waitFor('trevisk/snapshots-update');
  const keys = [];
  up.payload.get(kw('snapshots')).forEach((v, k) => keys.push(k.map(String).join('|')));
  for (const d of ['kafka/cluster', 'kafka/topic-summary', 'kafka/group-summary']) {
    assert.ok(keys.includes(`:cluster|c1|:${d}`), d);
  }
  assert.ok(keys.includes(':connect|cc1|:kafka/connect'));
  assert.equal(keys.filter((k) => k.endsWith('schema-registry-summary')).length, 2);
  assert.ok(!keys.some((k) => k.includes('|c2|')), 'only the pulled cluster');

  const start = Date.now() - 5 * 60000;
  const cursors = transit.map([
    [kw('cluster'), 'c1', ['topic.end.delta.total']], transit.map([kw('start'), start]),
    [kw('cluster'), 'c1', ['topic.end.delta', 'orders']], transit.map([kw('start'), 0]),
  ]);
  c.send('query/metrics', transit.map([kw('request-id'), 'metrics', kw('cursors'), cursors]));
  const m = await c.waitFor('trevisk/metrics');
  const series = new Map();
  m.payload.get(kw('metrics')).forEach((v, k) => series.set(k.join('|'), v));
  const total = series.get(':cluster|c1|topic.end.delta.total');
  assert.ok(total.length >= 4 && total.length <= 6, `${total.length} points`);
  assert.ok(total.every(([t, v]) => t >= start && typeof v === 'number'));
  assert.equal(series.get(':cluster|c1|topic.end.delta|orders').length, 61, 'newest 61 points at most');
  c.ws.close();
});

test('mutations change the live data as a deployment would, then push the cluster again', async () => {
  const c = await connect();
  await c.waitFor('zarvo/initial-state');
  const mutation = (id, kv) => {
    const rc = transit.map([kw('type'), kw('zarvo'), kw('tenant-id'), 'acme', kw('cluster-id'), 'c1',
      kw('mutation/instance-id'), `i-${id}`]);
    c.send(id, transit.map([...kv, kw('request/ctx'), rc]));
  };
  const outcomes = async (n) => {
    for (let i = 0; i < 200; i++) {
      const got = c.events.filter((e) => e.id === 'trevisk/mutation');
      if (got.length >= n) return got.map((e) => e.payload[1]);
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error('no mutation replies');
  };
  mutation('mutation/create-topic', [kw('topic-name'), 'events', kw('partitions'), '4', kw('replication-factor'), '1']);
  mutation('mutation/create-topic', [kw('topic-name'), 'orders', kw('partitions'), '1', kw('replication-factor'), '1']);
  mutation('mutation/skip-group-offset', [kw('group'), 'billing', kw('topic'), 'payments', kw('partition'), 0]);
  const [created, dup, skip] = await outcomes(3);
  assert.equal(String(created.get(kw('type'))), ':mutation/done');
  assert.equal(created.get(kw('data')).get(kw('error')), undefined);
  assert.equal(dup.get(kw('data')).get(kw('error/message')), "Topic 'orders' already exists.");
  assert.equal(String(skip.get(kw('type'))), ':mutation/scheduled-mutation');
  const up = await c.waitFor('trevisk/snapshots-update');
  let names = [];
  up.payload.get(kw('snapshots')).forEach((v, k) => {
    if (String(k[2]) === ':kafka/topic-summary') {
      names = v.get(kw('data')).get(kw('summary')).get(kw('topic')).map((t) => t.get(kw('topic')));
    }
  });
  assert.ok(names.includes('events'), names.join(','));
  c.ws.close();
  fake.plugins.chsk.reset();
  fake.plugins.chsk.set({ live: true });
});
