// The text dump of `qv tui` (QV_TUI_DUMP=1) for the Signals, Streams and
// Platform views against the fake deployment's live channel: kinds expanded
// into their issues, applications expanded with the graph of the first
// topology and its panel, and the Platform view only with --future.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { homeFor, qv, startFake } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake();
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
});
after(() => fake.close());

const section = (out, name) => (out.split(`== ${name} ==\n`)[1] ?? '').split('\n== ')[0];

test('the dump prints Signals, Streams with its graph, and Platform with --future', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  const r = await qv(['tui', '--future'], { home, env: { QV_TUI_DUMP: '1', QV_TUI_DUMP_WAIT: '3' }, timeoutMs: 60000 });
  assert.equal(r.code, 0, r.stderr);
  const headings = [...r.stdout.matchAll(/^== (.*) ==$/gm)].map((m) => m[1]);
  assert.deepEqual(headings.slice(0, 12),
    ['Overview', 'Signals', 'Inspect', 'Topics', 'Groups', 'Streams', 'Schema', 'Brokers', 'Connect', 'MM2', 'Flink',
      'Platform']);

  const signals = section(r.stdout, 'Signals');
  assert.match(signals, /Partition data skew topic\/partition-skew error Partition sizes deviate/);
  // Expanded: errors first, then by topic and partition as a number.
  const issues = [...signals.matchAll(/^ {2}(payments|orders) (error|warn) topic\/partition-skew/gm)].map((m) => m[1]);
  assert.deepEqual(issues, ['payments', 'orders', 'orders']);

  const streams = section(r.stdout, 'Streams');
  assert.match(streams, /fraud-scorer topology/);
  assert.match(streams, /op-3-c3/);
  assert.match(streams, /-- graph: fraud-scorer · topology \(5 nodes, 4 edges\) --/);
  assert.match(streams, /node app:frau fraud-scorer\s+\[application · REBALANCING agent 3\.7\.0 · 1 instance\]/);
  assert.match(streams, /-- node panel --\n {4}fraud-scorer\n/);

  const platform = section(r.stdout, 'Platform');
  assert.match(platform, /KAFKA CLUSTERS\n {2}Main c1 kafka acme\n {2}Analytics c2 kafka __platform_global/);
  assert.match(platform, /ksqlDB main ksql-main ksqldb/);

  const plain = await qv(['tui'], { home, env: { QV_TUI_DUMP: '1', QV_TUI_DUMP_WAIT: '0' } });
  assert.equal(plain.code, 0, plain.stderr);
  assert.ok(!/^== Platform ==$/m.test(plain.stdout), 'no Platform without --future');
  home.cleanup();
});
