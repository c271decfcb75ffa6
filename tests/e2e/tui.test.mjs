// `qv tui` end to end against the fake deployment's live channel: the text
// dump of the views, the errors that stop a session before the UI opens, and
// the log file that --debug writes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, beforeEach, test } from 'node:test';
import { homeFor, qv, spawnQv, startFake, waitUntil } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake();
});
after(() => fake.close());
beforeEach(() => {
  fake.reset();
  // Basic sign-in on the legacy endpoint with the credentials homeFor writes.
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
});

const dumpEnv = (extra = {}) => ({ QV_TUI_DUMP: '1', ...extra });

test('the text dump lists the views in order, the Connect rows and the domains present', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  const r = await qv(['tui', '--debug'], { home, env: dumpEnv(), timeoutMs: 60000 });
  assert.equal(r.code, 0, r.stderr);
  const headings = [...r.stdout.matchAll(/^== (.*) ==$/gm)].map((m) => m[1]);
  assert.deepEqual(headings.slice(0, 1), ['Overview']);
  assert.deepEqual(headings.slice(-3, -1), ['Snapshots', 'WS Log']);
  assert.ok(headings.indexOf('Connect') > 0, headings.join(', '));
  assert.match(headings.at(-1), /^domains present: \[.*\]$/);
  for (const d of ['kafka/cluster', 'kafka/topic-summary', 'kafka/group-summary', 'kafka/connect']) {
    assert.ok(headings.at(-1).includes(d), d);
  }
  assert.ok(headings.at(-1).includes('cluster|c1|kafka/topic-summary'));

  // The Connect rows, sorted by name (the dump cuts long JSON at 900 bytes).
  const connect = r.stdout.split('== Connect ==\n')[1].split('\n')[0];
  assert.match(connect, /^  \{"connectors":\[\{"name":"checkpoint-central-to-dr",/);
  assert.ok(connect.includes('{"name":"customers-cdc","type":"source","state":"PAUSED","worker":"connect-1:8083",' +
    '"tasks":1,"class":"PostgresSourceConnector","auto_restart":"","lag":""}'), connect);
  assert.ok(!headings.includes('MM2'), 'MM2 only with --future');

  // --debug: the log file is named on standard error, private, and holds no secret.
  const m = r.stderr.match(/^debug log: (.*)$/m);
  assert.ok(m, r.stderr);
  const log = m[1];
  assert.ok(log.startsWith(home.path('.qv/logs/tui-')), log);
  assert.equal(fs.statSync(log).mode & 0o777, 0o600);
  assert.equal(fs.statSync(home.path('.qv/logs')).mode & 0o777, 0o700);
  const text = fs.readFileSync(log, 'utf8');
  assert.match(text, /snapshots-update/);
  assert.doesNotMatch(text, /secret|YWRtaW46c2VjcmV0/, 'no password, no Basic credentials');
  home.cleanup();
});

test('with --future the dump shows the MirrorMaker 2 flows, expanded, and their topic diagrams', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  const r = await qv(['tui', '--future'], { home, env: dumpEnv({ QV_TUI_DUMP_WAIT: '3' }), timeoutMs: 60000 });
  assert.equal(r.code, 0, r.stderr);
  const headings = [...r.stdout.matchAll(/^== (.*) ==$/gm)].map((m) => m[1]);
  assert.equal(headings[headings.indexOf('Connect') + 1], 'MM2', headings.join(', '));
  const mm2 = r.stdout.split('== MM2 ==\n')[1].split('\n==')[0].split('\n');
  assert.deepEqual(mm2.slice(0, 8), [
    '  central → dr mm2 flow',
    '  central → dr source mm2-central-to-dr',
    '  central → dr checkpoint checkpoint-central-to-dr',
    '  central → dr heartbeat missing',
    '  east → west mm2 flow',
    '  east → west source mm2-east-to-west-connector',
    '  east → west checkpoint checkpoint-east-to-west',
    '  east → west heartbeat heartbeat-east-to-west',
  ]);
  // The source pattern c[a-z]+ mirrors the topics beginning with "c".
  assert.deepEqual(mm2.slice(8, 10), ['  clickstream replication', '  customers replication']);
  home.cleanup();
});

test('the dump expands the Flink clusters that start expanded, and prints a job graph and a drill-in', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  const r = await qv(['tui'], { home, env: dumpEnv({ QV_TUI_DUMP_WAIT: '2' }), timeoutMs: 60000 });
  assert.equal(r.code, 0, r.stderr);
  const flink = r.stdout.split('== Flink ==\n')[1].split('\n== ')[0];
  assert.match(flink, /^  prod-flink f1 flink 1\.18\.1\n  nightly-backfill FINISHED f1\n  orders-enrich RUNNING f1\n  payments-agg FAILED f1\n  10\.0\.0\.7:6122-abc taskmanager f1\n  10\.0\.0\.8:6122-def taskmanager f1\n  dev-flink f2 flink 1\.19\.0\n  pending\n/, flink);
  assert.match(flink, /-- graph: orders-enrich · topology \(5 nodes, 4 edges\) --\n  node v4 Source: rates \+ Filter\(valid\) /, flink);
  assert.match(flink, /  edge v1 -> v2 \(REBAL\)\n  edge v4 -> v2 \(BCAST\)\n  edge v2 -> v3 \(HASH\)\n  edge v2 -> v5 \(FWD\)\n/, flink);
  // The inspection the graph asked for when it opened has arrived.
  assert.match(flink, /-- node panel --\n    status  RUNNING   p=1\n[^]*    Watermarks\n      0 = — \(no watermark\)/, flink);
  assert.match(flink, /-- drill-in --\nnightly-backfill  ● FINISHED \ntype             BATCH   jid        1b2c3d4e5f60718293a4b5c6d7e8f901\n/, flink);
  home.cleanup();
});

test('QV_TUI_DUMP_WAIT=0 dumps at once; without --debug there are no debug views', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  const r = await qv(['tui'], { home, env: dumpEnv({ QV_TUI_DUMP_WAIT: '0' }) });
  assert.equal(r.code, 0, r.stderr);
  const headings = [...r.stdout.matchAll(/^== (.*) ==$/gm)].map((m) => m[1]);
  assert.ok(!headings.includes('Snapshots') && !headings.includes('WS Log'), headings.join(', '));
  assert.equal(r.stderr, '');
  home.cleanup();
});

test('an interrupt ends the dump wait: the views print at once and the store shuts down', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  const wsLog = home.path('ws.log');
  const { child, done } = spawnQv(['tui'], { home, env: dumpEnv({ QV_TUI_DUMP_WAIT: '30', QV_WS_LOG: wsLog }) });
  // Interrupted once the snapshot has come in: the channel's log shows it.
  const logText = () => (fs.existsSync(wsLog) ? fs.readFileSync(wsLog, 'utf8') : '');
  await waitUntil(() => /← trevisk\/snapshots-update/.test(logText()), 'the snapshot received', 10000, logText);
  const t = Date.now();
  child.kill('SIGINT');
  const r = await done;
  assert.ok(Date.now() - t < 5000, `took ${Date.now() - t} ms`);
  assert.equal(r.code, 0, r.stderr);
  assert.match(r.stdout, /^== Overview ==$/m);
  assert.match(r.stdout, /^== domains present: \[.*kafka\/topic-summary.*\] ==$/m);
  home.cleanup();
});

test('errors that end the session before the UI opens', async () => {
  const cases = [
    {
      name: 'unknown theme, nothing sent',
      args: ['tui', '--theme', 'neon'],
      ctx: { cluster: 'c1' },
      stderr: /^unknown theme "neon" — available: /,
      contacted: false,
    },
    {
      name: 'no cluster',
      args: ['tui'],
      ctx: {},
      stderr: /^--cluster is required \(or set a default with: qv config set cluster <id>\)\n$/,
      contacted: false,
    },
    {
      name: 'browser sign-in needed: the hint once',
      args: ['tui', '--cluster', 'c1'],
      ctx: {},
      legacy: 'sso',
      stderr: /^websocket connect: .*browser SSO[^\n]*run `qv auth login`\n$/,
      contacted: true,
    },
    {
      name: 'wrong password',
      args: ['tui', '--cluster', 'c1'],
      ctx: { password: 'nope' },
      stderr: /^websocket connect: /,
      contacted: true,
    },
  ];
  for (const c of cases) {
    fake.reset();
    fake.plugins.chsk.set({ live: true, legacy: c.legacy ?? 'basic', user: 'admin', password: 'secret' });
    const home = homeFor(fake, c.ctx);
    const r = await qv(c.args, { home, env: dumpEnv({ QV_TUI_DUMP_WAIT: '0' }) });
    assert.equal(r.code, 1, c.name);
    assert.match(r.stderr, c.stderr, c.name);
    assert.equal((r.stderr.match(/qv auth login/g) || []).length <= 1, true, c.name);
    assert.equal(fake.requests().length > 0, c.contacted, c.name);
    home.cleanup();
  }
});
