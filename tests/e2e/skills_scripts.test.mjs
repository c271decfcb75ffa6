// The agent skills' collect scripts, run as an agent runs them: the real qv
// on PATH (next to bash, jq and the few tools the scripts use, nothing else),
// a HOME whose context points at the fake deployment, and per test a fixture
// of the deployment's replies. Each test checks the JSON document a script
// prints, its error forms and its exit status.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, beforeEach, test } from 'node:test';
import { cleanEnv, homeFor, qvBin, startFake } from './lib.mjs';

const SKILLS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../skills');
const K = '/kafka/v1/clusters';

let fake;
let home;
let tools; // bash, jq and friends, no qv
let withQv; // tools plus qv
before(async () => {
  fake = await startFake({ fixturesDir: null, pluginsDir: null });
  home = homeFor(fake, { cluster: 'c1' });
  tools = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-tools-'));
  withQv = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-bin-'));
  const which = (t) => ['/usr/bin', '/bin', '/usr/local/bin'].map((d) => path.join(d, t)).find((p) => fs.existsSync(p));
  for (const t of ['bash', 'jq', 'date', 'mktemp', 'rm', 'cp', 'mv', 'sleep']) {
    fs.symlinkSync(which(t), path.join(tools, t));
    if (t !== 'jq') fs.symlinkSync(which(t), path.join(withQv, t));
  }
  fs.symlinkSync(which('jq'), path.join(withQv, 'jq'));
  fs.symlinkSync(path.resolve(qvBin()), path.join(withQv, 'qv'));
});
after(async () => {
  await fake.close();
  home.cleanup();
  fs.rmSync(tools, { recursive: true, force: true });
  fs.rmSync(withQv, { recursive: true, force: true });
});
beforeEach(() => fake.reset());

// Runs a script of a skill; resolves to {code, stdout, stderr, doc}.
function run(skill, args, { PATH = withQv, script = 'collect.sh', command } = {}) {
  const file = command ? '/bin/bash' : path.join(SKILLS, skill, 'scripts', script);
  const argv = command ? ['-c', command] : args;
  return new Promise((resolve, reject) => {
    const child = spawn(file, argv, { env: cleanEnv(home, { PATH }), stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (c) => out.push(c));
    child.stderr.on('data', (c) => err.push(c));
    child.on('error', reject);
    child.on('close', (code) => {
      const stdout = Buffer.concat(out).toString();
      let doc;
      try {
        doc = stdout ? JSON.parse(stdout) : undefined;
      } catch {
        doc = undefined;
      }
      resolve({ code, stdout, stderr: Buffer.concat(err).toString(), doc });
    });
  });
}

const get = (p, body, extra = {}) => fake.reply({ method: 'GET', path: p, body, ...extra });
const missing = (p) => fake.reply({ method: 'GET', path: p, status: 404, body: { error: 'not found' } });
const NOT_FOUND = 'HTTP 404: Resource not found';

// ---- zarvo-replay-topic ----

test('replay plan: targets per partition, and its command resets exactly that through qv', async () => {
  const group = "grp 'x'";
  const topic = 't,1';
  get(`${K}/c2/consumers/groups/grp%20%27x%27`, { group_name: group, state: 'EMPTY', members: [] });
  get(`${K}/c2/topics/t%2C1/partitions`, { partitions: [
    { partition_id: 1, start_offset: 10, end_offset: 500 },
    { partition_id: 0, start_offset: 0, end_offset: 50 }] });
  get(`${K}/c2/consumers/groups/grp%20%27x%27/assignments`, { assignments: [
    { topic_name: topic, partition_id: 0, offset: 40 }, { topic_name: 'other', partition_id: 1, offset: 7 }] });
  const r = await run('zarvo-replay-topic', [group, topic, '--to', 'back:100', '--cluster', 'c2', '--tenant', 'acme'],
    { script: 'plan.sh' });
  assert.equal(r.code, 0, r.stderr);
  assert.ok(fake.requests().every((q) => q.headers['x-tenant-id'] === 'acme'));
  const { sampled_at: at, ...doc } = r.doc;
  assert.match(at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.deepEqual(doc, {
    group, topic, to: 'back:100', cluster: 'c2', tenant: 'acme', state: 'EMPTY', members: 0,
    can_apply: true, valid: true, problems: [],
    partitions: [
      { partition: 0, start_offset: 0, end_offset: 50, current_offset: 40, target: 0, in_range: true, messages_to_reread: 50 },
      { partition: 1, start_offset: 10, end_offset: 500, current_offset: null, target: 400, in_range: true, messages_to_reread: 100 },
    ],
    messages_to_reread: 150,
    command: "qv kafka group reset-offsets 'grp '\\''x'\\''' --assignment 't\\,1:0:0' --assignment 't\\,1:1:400' --cluster c2 --tenant acme",
  });
  assert.equal(Object.keys(r.doc).at(-1), 'command');

  fake.reset();
  fake.reply({ method: 'POST', pathRegex: '/reset-offsets$', body: {} });
  const applied = await run(null, null, { command: doc.command });
  assert.equal(applied.stdout, 'Offsets reset.\n', applied.stderr);
  const post = fake.last();
  assert.equal(post.path, `${K}/c2/consumers/groups/grp%20%27x%27/reset-offsets`);
  assert.equal(post.headers['x-tenant-id'], 'acme');
  assert.deepEqual(JSON.parse(post.body), { assignments: [
    { offset: 0, partition_id: 0, topic_name: topic }, { offset: 400, partition_id: 1, topic_name: topic }] });
});

test('replay plan: refuses an active group and targets out of range', async () => {
  const cases = [
    { to: 'earliest', state: 'Stable', members: 2, want: { can_apply: false, valid: true, targets: [5] } },
    { to: 'latest', state: 'Empty', members: 0, want: { can_apply: true, valid: true, targets: [60] } },
    { to: 'offset:70', state: 'Empty', members: 0,
      want: { can_apply: true, valid: false, targets: [70], problems: ['partition 0: target 70 is outside 5..60'] } },
    { to: 'back:1000', state: 'Empty', members: 0, want: { can_apply: true, valid: true, targets: [5] } },
  ];
  for (const c of cases) {
    fake.reset();
    get(`${K}/c1/consumers/groups/g`, { group_name: 'g', state: c.state, members: Array(c.members).fill({ member_id: 'm' }) });
    get(`${K}/c1/topics/t/partitions`, { partitions: [{ partition_id: 0, start_offset: 5, end_offset: 60 }] });
    const r = await run('zarvo-replay-topic', ['g', 't', '--to', c.to], { script: 'plan.sh' });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.doc.can_apply, c.want.can_apply, c.to);
    assert.equal(r.doc.valid, c.want.valid, c.to);
    assert.deepEqual(r.doc.partitions.map((p) => p.target), c.want.targets, c.to);
    if (c.want.problems) assert.deepEqual(r.doc.problems, c.want.problems);
    assert.ok(!r.doc.command.includes('--cluster'), 'no --cluster when the plan used the default');
  }
});

test('every script: error documents, usage errors and missing tools', async () => {
  const noJq = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-nojq-'));
  for (const t of fs.readdirSync(withQv)) if (t !== 'jq') fs.symlinkSync(fs.readlinkSync(path.join(withQv, t)), path.join(noJq, t));
  const scripts = [
    ['zarvo-replay-topic', 'plan.sh', ['g', 't', '--to', 'latest'], ['g', 't', '--to', 'back:x']],
    ['zarvo-consumer-health', 'collect.sh', ['g', '--gap', '0'], ['g', '--gap', 'soon']],
    ['zarvo-why-no-data', 'collect.sh', ['t', 'svc', '--gap', '0'], ['t', 'svc', 'extra']],
    ['zarvo-lag-triage', 'collect.sh', [], ['--noise-lag', '-1']],
    ['zarvo-topic-overview', 'collect.sh', ['topic', 't'], ['everything']],
    ['zarvo-connect-status', 'collect.sh', [], ['--bogus']],
    ['zarvo-lineage', 'collect.sh', ['prefix', 'p'], ['topic']],
  ];
  try {
    for (const [skill, script, good, bad] of scripts) {
      const usage = await run(skill, bad, { script });
      assert.equal(usage.code, 2, `${skill} usage`);
      assert.equal(usage.stdout, '');
      assert.match(usage.stderr, new RegExp(`^usage: ${script.replace('.', '\\.')} `));
      const help = await run(skill, ['--help'], { script });
      assert.equal(help.code, 2);

      for (const [PATH, tool] of [[tools, 'qv'], [noJq, 'jq']]) {
        const r = await run(skill, good, { script, PATH });
        assert.equal(r.code, 1, `${skill} without ${tool}`);
        assert.equal(r.stdout, `{"error":"${tool} not on PATH"}\n`);
      }

      // Nothing answers: the first call the document needs fails, and its
      // message becomes the document's error; the script still exits 0.
      fake.reset();
      const r = await run(skill, good, { script });
      assert.equal(r.code, 0, `${skill}: ${r.stderr}`);
      assert.equal(r.doc.error, NOT_FOUND, skill);
    }
  } finally {
    fs.rmSync(noJq, { recursive: true, force: true });
  }
});

// ---- zarvo-consumer-health ----

// One group reading topic "t": rows are [partition, lag, consume rate, write rate, inactive minutes].
function healthFixture(name, { state = 'Stable', members = 2, rows }) {
  get(`${K}/c1/consumers/groups/${name}`, {
    group_name: name, state, assignor: 'range', coordinator: 1,
    counts: { member_count: members, active_member_count: members }, lag: 1, offset_delta: 1,
    members: Array.from({ length: members }, (_, i) => ({ member_id: `m${i}`, client_id: `c${i}`, consumer_id: `x${i}`, host: `/10.0.0.${i}` })),
  });
  get(`${K}/c1/consumers/groups/${name}/assignments`, { assignments: rows.map(([p, lag, rate, , idle]) => ({
    group_name: name, topic_name: 't', partition_id: p, member_id: `m${p % Math.max(members, 1)}`,
    offset: 0, end_offset: lag, lag, offset_delta: rate, inactive_minutes: idle })) });
  get(`${K}/c1/topics/t/partitions`, { partitions: rows.map(([p, , , w]) => ({ partition_id: p, end_delta: w })) });
}

test('consumer health: one verdict per group, by the rules in order', async () => {
  const cases = [
    { name: 'idle', state: 'EMPTY', members: 0, rows: [[0, 5000, 0, 1, 30]], want: 'not_running' },
    { name: 'stuck', rows: [[0, 500, 0, 1, 10], [1, 0, 0, 1, 0]], want: 'stalled' },
    { name: 'recent', rows: [[0, 500, 0, 1, 1]], want: 'healthy' },
    { name: 'behind', rows: [[0, 900, 1, 2, 0], [1, 0, 2, 2, 0]], want: 'slow', behind: 225 },
    { name: 'connect-sink', rows: [[0, 400, 1, 2, 0]], want: 'healthy', behind: 200 },
    { name: 'connect-late', rows: [[0, 700, 1, 2, 0]], want: 'slow', behind: 350 },
    { name: 'hot', rows: [[0, 100, 2, 1, 0], [1, 1, 2, 1, 0], [2, 0, 2, 1, 0], [3, 0, 2, 1, 0]], want: 'hot_partition' },
  ];
  for (const c of cases) {
    fake.reset();
    healthFixture(c.name, c);
    const r = await run('zarvo-consumer-health', [c.name, '--gap', '0']);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.doc.verdict, c.want, c.name);
    if (c.behind !== undefined) assert.equal(r.doc.totals.seconds_behind, c.behind, c.name);
    assert.equal(r.doc.totals.is_connector_group, c.name.startsWith('connect-'));
  }
  assert.deepEqual(
    (await run('zarvo-consumer-health', ['hot', '--gap', '0'])).doc.hot_partitions,
    [{ topic: 't', partition: 0, lag: 100 }],
  );
});

test('consumer health: the restart check compares two samples by member id', async () => {
  healthFixture('g', { rows: [[0, 0, 1, 1, 0]] });
  const again = { group_name: 'g', state: 'Stable', counts: { member_count: 2 }, members: [
    { member_id: 'm0', client_id: 'c0-new', consumer_id: 'x0', host: '/10.0.0.9' },
    { member_id: 'm1', client_id: 'c1', consumer_id: 'x1', host: '/10.0.0.1' }] };
  // The newest rule answers first: the first sample once, then the second.
  fake.reply({ method: 'GET', path: `${K}/c1/consumers/groups/g`, body: again });
  fake.reply({ method: 'GET', path: `${K}/c1/consumers/groups/g`, times: 1, body: {
    group_name: 'g', state: 'Stable', counts: { member_count: 2 }, members: [
      { member_id: 'm0', client_id: 'c0', consumer_id: 'x0', host: '/10.0.0.0' },
      { member_id: 'm1', client_id: 'c1', consumer_id: 'x1', host: '/10.0.0.1' }] } });
  const r = await run('zarvo-consumer-health', ['g', '--gap', '1']);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.doc.restart_check, {
    verdict: 'churn', gap_seconds: 1, members_before: 2, members_after: 2,
    changed: [{ member_id: 'm0', client_id_before: 'c0', client_id_after: 'c0-new',
      host_before: '10.0.0.0', host_after: '10.0.0.9', same_host: false }] });
  assert.deepEqual(r.doc.leads, ['restart_check: churn']);
  assert.deepEqual(r.doc.members_detail.map((m) => m.host), ['10.0.0.0', '10.0.0.1']);
});

test('consumer health: an unknown group lists similar names and the total', async () => {
  missing(`${K}/c1/consumers/groups/Billing-Servce`);
  get(`${K}/c1/consumers/groups`, { groups: [
    { group_name: 'billing-service' }, { group_name: 'BILLING.audit' }, { group_name: 'orders' }, { group_name: 'servce-x' }] });
  const r = await run('zarvo-consumer-health', ['Billing-Servce', '--gap', '0']);
  assert.equal(r.code, 0);
  const { sampled_at: _, ...doc } = r.doc;
  assert.deepEqual(doc, { group: 'Billing-Servce', error: NOT_FOUND,
    similar_groups: ['billing-service', 'BILLING.audit', 'servce-x'], groups_total: 4 });
});

// ---- zarvo-why-no-data ----

function topicFixture(topic, { write = 5, idle = 0, readers = [] } = {}) {
  get(`${K}/c1/topics/${topic}/partitions`, { partitions: [
    { partition_id: 0, start_offset: 0, end_offset: 100, end_delta: write, inactive_minutes: idle },
    { partition_id: 1, start_offset: 50, end_offset: 60, end_delta: 0, inactive_minutes: idle + 20 }] });
  get(`${K}/c1/topics/${topic}/assignments`, { assignments: readers });
}

test('why no data: a stalled Connect sink, found from a service word, with its failed task', async () => {
  topicFixture('orders', { readers: [
    { group_name: 'connect-s3-sink', topic_name: 'orders', partition_id: 0, lag: 500, offset_delta: 0, inactive_minutes: 9 },
    { group_name: 'connect-s3-sink-coord', topic_name: 'orders', partition_id: 0, lag: 0, offset_delta: 0, inactive_minutes: 9 },
    { group_name: 'billing', topic_name: 'orders', partition_id: 0, lag: 0, offset_delta: 5, inactive_minutes: 0 }] });
  get(`${K}/c1/consumers/groups`, { groups: [{ group_name: 'connect-s3-sink' }, { group_name: 'connect-s3-sink-coord' }, { group_name: 's3-tools' }] });
  get(`${K}/c1/consumers/groups/connect-s3-sink`, { group_name: 'connect-s3-sink', state: 'Stable', members: [{ member_id: 'a', client_id: 'c', host: '/h' }] });
  get('/connect/v1/clusters', { clusters: [{ id: 'cc1' }, { id: 'cc2' }] });
  get('/connect/v1/apache/cc1/connectors', { connectors: [{ name: 's3-sink', type: 'sink', state: 'RUNNING',
    tasks: [{ id: 0, state: 'FAILED', worker_id: 'w1' }, { id: 1, state: 'RUNNING', worker_id: 'w1' }] }] });
  get('/connect/v1/apache/cc1/connectors/s3-sink/tasks/0/status', { id: 0, state: 'FAILED',
    trace: 'org.apache.kafka.connect.errors.ConnectException: Exiting\n\tat a.b(C.java:1)\nCaused by: java.io.IOException: disk\n\tat d\nCaused by: java.net.SocketTimeoutException: slow' });
  const r = await run('zarvo-why-no-data', ['orders', 'S3', '--gap', '0']);
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.doc.resolved_group, 'connect-s3-sink');
  assert.deepEqual(r.doc.candidates, ['connect-s3-sink', 'connect-s3-sink-coord', 's3-tools']);
  assert.equal(r.doc.verdict, 'stalled');
  assert.deepEqual(r.doc.topic, { name: 'orders', partitions: 2, write_rate: 5, retained_messages: 110, inactive_minutes: 0, last_write: null });
  assert.equal(r.doc.group.seconds_behind, 100);
  assert.deepEqual(r.doc.connectors, [{ connect: 'cc1', name: 's3-sink', state: 'RUNNING', type: 'sink', class: null, tasks: [
    { id: 0, state: 'FAILED', worker_id: 'w1', exception: 'org.apache.kafka.connect.errors.ConnectException: Exiting',
      causes: ['Caused by: java.io.IOException: disk', 'Caused by: java.net.SocketTimeoutException: slow'],
      root_cause: 'Caused by: java.net.SocketTimeoutException: slow' },
    { id: 1, state: 'RUNNING', worker_id: 'w1' }] }]);
});

test('why no data: verdicts before the consumer is looked at, and a wrong topic', async () => {
  const reader = { group_name: 'billing-a', topic_name: 't', partition_id: 0, lag: 0, offset_delta: 1, inactive_minutes: 0 };
  const cases = [
    { args: ['t', 'billing-a'], topic: { write: 0, idle: 30, readers: [reader] }, want: 'producer_stopped' },
    { args: ['t'], topic: { readers: [reader] }, want: 'producer_active' },
    { args: ['t', 'billing'], topic: { readers: [] }, groups: ['billing-a', 'billing-b'], want: 'consumer_not_identified' },
    { args: ['t', 'audit'], topic: { readers: [reader] }, groups: ['audit'], want: 'never_subscribed' },
    { args: ['t', 'billing-a'], topic: { readers: [reader] }, state: 'Empty', want: 'not_running' },
    { args: ['t', 'billing-a'], topic: { readers: [reader] }, want: 'receiving' },
  ];
  for (const c of cases) {
    fake.reset();
    topicFixture('t', c.topic);
    get(`${K}/c1/consumers/groups`, { groups: (c.groups || ['billing-a']).map((g) => ({ group_name: g })) });
    for (const g of ['billing-a', 'audit']) {
      get(`${K}/c1/consumers/groups/${g}`, { group_name: g, state: c.state || 'Stable', members: [{ member_id: 'm', client_id: 'c' }] });
    }
    const r = await run('zarvo-why-no-data', [...c.args, '--gap', '0']);
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.doc.verdict, c.want, JSON.stringify(c.args));
  }

  fake.reset();
  missing(`${K}/c2/topics/ordrs-v2/partitions`);
  get(`${K}/c2/topics`, { topics: [{ topic_name: 'orders-v2' }, { topic_name: 'ORDRS.raw' }, { topic_name: 'v2' }] });
  get(K, { clusters: [{ id: 'c1', label: 'Main' }, { id: 'c2', label: 'DR' }] });
  const r = await run('zarvo-why-no-data', ['ordrs-v2', '--cluster', 'c2', '--gap', '0']);
  assert.equal(r.code, 0);
  const { sampled_at: _, ...doc } = r.doc;
  assert.deepEqual(doc, { topic: 'ordrs-v2', service: null, error: NOT_FOUND, verdict: 'wrong_topic_or_cluster',
    similar_topics: ['ORDRS.raw'], clusters: [{ id: 'c1', label: 'Main' }, { id: 'c2', label: 'DR' }] });
});

// ---- zarvo-lag-triage ----

test('lag triage: ranks groups and classes them; internal groups and unreadable brokers are set aside', async () => {
  get(`${K}/c1/brokers`, { brokers: [{ broker_id: 1 }, { broker_id: 2 }, { broker_id: 3 }] });
  const a = (group, topic, p, member, lag, rate, idle) => ({ group_name: group, topic_name: topic, partition_id: p, member_id: member, lag, offset_delta: rate, inactive_minutes: idle });
  get(`${K}/c1/brokers/1/assignments`, { assignments: [
    a('g-slow', 't', 0, 'm1', 5000, 1, 0), a('g-noise', 't', 0, 'm', 10, 3, 0), a('qv.probe', 't', 0, '', 10000, 0, 50),
    a('g-skew', 'u', 0, 'm1', 900, 5, 0), a('g-ok', 't', 1, 'm', 0, 4, 0)] });
  get(`${K}/c1/brokers/2/assignments`, { assignments: [
    a('g-slow', 't', 1, 'm2', 100, 1, 0), a('g-stuck', 'u', 1, 'm', 1000, 0, 10), a('g-commit', 'u', 0, 'm', 1000, 0, 1),
    a('g-skew', 'u', 1, 'm2', 100, 5, 0), a('g-slow', 't', 1, 'm2', 100, 1, 0)] });
  fake.reply({ method: 'GET', path: `${K}/c1/brokers/3/assignments`, status: 500, body: { error: 'boom' } });
  get(`${K}/c1/topics/t/partitions`, { partitions: [{ partition_id: 0, end_delta: 10 }, { partition_id: 1, end_delta: 0 }] });
  get(`${K}/c1/topics/u/partitions`, { partitions: [{ partition_id: 0, end_delta: 50 }, { partition_id: 1, end_delta: 50 }] });
  const r = await run('zarvo-lag-triage', []);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.doc.totals, { groups_with_lag: 5, internal_dropped: 1, lag: 8110 });
  assert.deepEqual(r.doc.brokers_unread, ['3']);
  assert.deepEqual(r.doc.groups.map((g) => [g.group, g.class]), [
    ['g-slow', 'slow'], ['g-commit', 'between_commits'], ['g-skew', 'skewed'], ['g-stuck', 'stuck'], ['g-noise', 'noise']]);
  const slow = r.doc.groups[0];
  assert.deepEqual([slow.lag, slow.consume_rate, slow.write_rate, slow.seconds_behind, slow.members, slow.top_member_share_pct],
    [5100, 2, 10, 510, 2, 98.04], 'a partition reported by two brokers counts once');
  assert.deepEqual(r.doc.groups[2].top_partitions, [{ topic: 'u', partition: 0, lag: 900 }, { topic: 'u', partition: 1, lag: 100 }]);
  assert.equal(r.doc.groups[2].seconds_to_catch_up, null);
  assert.ok(!fake.requests().some((q) => q.path.endsWith('/topics/x/partitions')));

  const all = await run('zarvo-lag-triage', ['--include-internal', '--noise-lag', '5']);
  assert.equal(all.doc.totals.internal_dropped, 0);
  assert.ok(all.doc.groups.some((g) => g.group === 'qv.probe'));
});

// ---- zarvo-topic-overview ----

function brokerTopics() {
  get(`${K}/c1/brokers`, { brokers: [{ broker_id: 1 }, { broker_id: 2 }] });
  get(`${K}/c1/brokers/1/topics`, { topics: [
    { topic_name: 'orders', counts: { partition_count: 3 }, bytes: 3e9, bytes_leader: 1e9, last_write: '2026-12-14T09:00:00Z', inactive_minutes: 0 },
    { topic_name: '__consumer_offsets', counts: { partition_count: 50 }, bytes: 9e9, inactive_minutes: 0 },
    { topic_name: 'old', counts: { partition_count: 1 }, bytes: 10, inactive_minutes: 200 },
    { topic_name: 'older', counts: { partition_count: 1 }, bytes: 10, inactive_minutes: 500 }] });
  get(`${K}/c1/brokers/2/topics`, { topics: [
    { topic_name: 'orders', counts: { partition_count: 3 }, bytes: 3e9, bytes_leader: 2e9, last_write: '2026-12-14T09:01:00Z', inactive_minutes: 0 },
    { topic_name: 'connect-offsets', bytes: 5, inactive_minutes: 900 }] });
}

test('topic overview: inventory with totals, biggest, internal and idle topics', async () => {
  brokerTopics();
  get(`${K}/c1/topics`, { topics: ['orders', '__consumer_offsets', 'old', 'older', 'connect-offsets', 'new'].map((t) => ({ topic_name: t })) });
  const r = await run('zarvo-topic-overview', ['inventory', '--top', '2']);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.doc.totals, { topics: 6, internal_topics: 2, bytes: 15000000025, internal_bytes: 9000000005, brokers: 2 });
  assert.deepEqual(r.doc.biggest.map((t) => [t.name, t.bytes, t.bytes_leader, t.partitions, t.last_write]),
    [['orders', 6e9, 3e9, 3, '2026-12-14T09:01:00Z'], ['old', 10, 0, 1, null]]);
  assert.deepEqual(r.doc.biggest_internal.map((t) => t.name), ['__consumer_offsets', 'connect-offsets']);
  assert.deepEqual(r.doc.inactive_topics.map((t) => [t.name, t.inactive_hours]), [['older', 8], ['old', 3]]);
  assert.deepEqual(r.doc.topics.find((t) => t.name === 'new'), { name: 'new', internal: false, bytes: 0, bytes_leader: 0, partitions: null, last_write: null, inactive_minutes: null });

  const inc = await run('zarvo-topic-overview', ['inventory', '--top', '1', '--include-internal']);
  assert.deepEqual(inc.doc.biggest.map((t) => t.name), ['__consumer_offsets']);
});

test('topic overview: one topic with overrides, effective settings, replicas and readers', async () => {
  brokerTopics();
  get(`${K}/c1/topics/orders`, { topic_name: 'orders', topic_id: 'id-1', is_in_sync: false, replication_factor: 2, partition_count: 2, bytes_total: 6e9, start_delta: 0.5, inactive_minutes: 0 });
  get(`${K}/c1/topics/orders/partitions`, { partitions: [
    { partition_id: 1, broker_leader_id: 2, replicas: [1, 2], in_sync: [2], start_offset: 5, end_offset: 10, end_delta: 1.004 },
    { partition_id: 0, broker_leader_id: 2, replicas: [1, 2], in_sync: [1, 2], start_offset: 0, end_offset: 100, end_delta: 2 }] });
  get(`${K}/c1/topics/orders/configs`, { configs: {
    'retention.ms': { value: '1000', source: 'DYNAMIC_TOPIC_CONFIG', is_sensitive: false },
    'min.insync.replicas': { value: '2', source: 'STATIC_BROKER_CONFIG', is_sensitive: false },
    'sasl.secret': { value: 'hunter2', source: 'DYNAMIC_TOPIC_CONFIG', is_sensitive: true },
    'flush.ms': { value: '1', source: 'DEFAULT_CONFIG' }} });
  get(`${K}/c1/topics/orders/assignments`, { assignments: [
    { group_name: 'b', partition_id: 0, lag: 1, offset_delta: 1 }, { group_name: 'a', partition_id: 0, lag: 7, offset_delta: 2, inactive_minutes: 3 }] });
  const r = await run('zarvo-topic-overview', ['topic', 'orders']);
  assert.equal(r.code, 0, r.stderr);
  const t = r.doc.topic;
  assert.deepEqual([t.partitions, t.replication_factor, t.in_sync, t.under_replicated_partitions, t.bytes, t.retained_messages, t.write_rate, t.trim_rate, t.last_write],
    [2, 2, false, 1, 6e9, 105, 3, 0.5, '2026-12-14T09:01:00Z']);
  assert.deepEqual(t.leaders_per_broker, { 2: 2 });
  assert.deepEqual(t.partitions_detail.map((p) => p.partition), [0, 1]);
  assert.deepEqual(r.doc.config, {
    overrides: [{ name: 'retention.ms', value: '1000' }, { name: 'sasl.secret', value: '(sensitive)' }],
    effective: { 'min.insync.replicas': { value: '2', source: 'STATIC_BROKER_CONFIG' }, 'retention.ms': { value: '1000', source: 'DYNAMIC_TOPIC_CONFIG' } },
    sources: { DEFAULT_CONFIG: 1, DYNAMIC_TOPIC_CONFIG: 2, STATIC_BROKER_CONFIG: 1 } });
  assert.ok(!r.stdout.includes('hunter2'));
  assert.deepEqual(r.doc.readers, [
    { group: 'a', partitions: 1, lag: 7, consume_rate: 2, inactive_minutes: 3 },
    { group: 'b', partitions: 1, lag: 1, consume_rate: 1, inactive_minutes: null }]);

  missing(`${K}/c1/topics/ordres`);
  get(`${K}/c1/topics`, { topics: [{ topic_name: 'orders' }, { topic_name: 'res' }] });
  const nf = await run('zarvo-topic-overview', ['topic', 'ordres']);
  assert.deepEqual([nf.doc.error, nf.doc.topic, nf.doc.similar_topics], [NOT_FOUND, 'ordres', []]);
});

// ---- zarvo-connect-status ----

test('connect status: health per connector, failed traces, sink groups and single-worker clusters', async () => {
  get('/connect/v1/clusters', { clusters: [{ id: 'cc1', label: 'One' }, { id: 'cc2', label: 'Two' }] });
  const task = (id, state, worker = 'w1') => ({ id, state, worker_id: worker });
  get('/connect/v1/apache/cc1/connectors', { connectors: [
    { name: 'paused', type: 'source', state: 'PAUSED', worker_id: 'w1', tasks: [task(0, 'PAUSED')] },
    { name: 'one-failed', type: 'source', state: 'RUNNING', worker_id: 'w1', tasks: [task(0, 'FAILED')] },
    { name: 'half', type: 'sink', state: 'RUNNING', worker_id: 'w1', tasks: [task(0, 'FAILED'), task(1, 'RUNNING')] },
    { name: 'waiting', type: 'source', state: 'RUNNING', worker_id: 'w1', tasks: [task(0, 'UNASSIGNED')] },
    { name: 'fine', type: 'source', state: 'RUNNING', worker_id: 'w1', tasks: [task(0, 'RUNNING')] },
    { name: 'listed-apart', type: 'source', state: 'RESTARTING', worker_id: 'w1' }] });
  get('/connect/v1/apache/cc1/connectors/listed-apart/tasks', { tasks: [task(0, 'RUNNING')] });
  fake.reply({ method: 'GET', path: '/connect/v1/apache/cc2/connectors', status: 502, body: { error: 'down' } });
  fake.reply({ method: 'GET', pathRegex: '^/connect/v1/apache/cc1/connectors/[^/]+/tasks/0/status$', body: {
    id: 0, state: 'FAILED', trace: 'java.lang.IllegalStateException: bad\nCaused by: org.x.DataError: root' } });
  get(`${K}/c1/consumers/groups/connect-half`, { group_name: 'connect-half', state: 'Stable', counts: { member_count: 1 }, lag: 10, offset_delta: 2 });
  const r = await run('zarvo-connect-status', []);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(Object.fromEntries(r.doc.connectors.map((c) => [c.name, c.health])), {
    'fine': 'healthy', 'half': 'degraded', 'listed-apart': 'other', 'one-failed': 'down', 'paused': 'deliberate', 'waiting': 'unassigned' });
  const half = r.doc.connectors.find((c) => c.name === 'half');
  assert.deepEqual(half.tasks[0], { id: 0, state: 'FAILED', worker_id: 'w1', exception: 'java.lang.IllegalStateException: bad',
    causes: ['Caused by: org.x.DataError: root'], root_cause: 'Caused by: org.x.DataError: root' });
  assert.deepEqual(half.groups, [{ group: 'connect-half', state: 'Stable', member_count: 1, lag: 10, consume_rate: 2, inactive_minutes: null }]);
  assert.ok(!fake.requests().some((q) => q.path.includes('/tasks/1/status')), 'running tasks are not looked up');
  assert.deepEqual(r.doc.summary.single_worker_clusters, ['cc1']);
  assert.deepEqual(r.doc.clusters[1], { id: 'cc2', label: 'Two', connectors: 0, workers: [], error: 'HTTP 502: down' });
  assert.deepEqual(r.doc.summary.by_health.down, ['one-failed']);

  const nf = await run('zarvo-connect-status', ['--connect', 'cc9']);
  assert.equal(nf.code, 0);
  assert.equal(nf.doc.error, 'no Connect cluster "cc9"');
  assert.deepEqual(nf.doc.clusters, [{ id: 'cc1', label: 'One' }, { id: 'cc2', label: 'Two' }]);
});

// ---- zarvo-lineage ----

function lineageFixture() {
  get(K, { clusters: [{ id: 'c1', label: 'Main' }, { id: 'c2', label: 'DR' }] });
  get('/connect/v1/clusters', { clusters: [{ id: 'cc1' }] });
  get('/connect/v1/apache/cc1/connectors', { connectors: [
    { name: 'pg-cdc', type: 'source', class: 'io.debezium.connector.postgresql.PostgresConnector', state: 'RUNNING', topics: ['orders'], tasks: [{ id: 0, state: 'RUNNING' }] },
    { name: 'lake', type: 'sink', class: 'io.tabular.iceberg.connect.IcebergSinkConnector', state: 'RUNNING', topics: ['orders'], tasks: [{ id: 0, state: 'FAILED' }] },
    { name: 'mm', type: 'source', class: 'org.apache.kafka.connect.mirror.MirrorSourceConnector', state: 'RUNNING', topics: ['ord.*'], tasks: [] }] });
  get('/connect/v1/apache/cc1/connectors/lake/tasks/0/status', { id: 0, state: 'FAILED', trace: 'org.x.DataException: bad "row"\nCaused by: java.lang.NullPointerException' });
  get('/schema_registry/v1/registries', { registries: [{ id: 'r1', label: 'R', type: 'confluent_schema' }, { id: 'g1', label: 'G', type: 'aws_glue' }] });
  get('/schema_registry/v1/confluent/registries/r1/subjects', { subjects: [{ subject_name: 'orders-value' }, { subject_name: 'orders-extra-value' }] });
}

test('lineage: a topic with its writers, readers, external ends, subjects and a Mermaid chart', async () => {
  lineageFixture();
  get(`${K}/c1/topics/orders/partitions`, { partitions: [{ partition_id: 0, end_delta: 5, start_offset: 0, end_offset: 100 }] });
  get(`${K}/c1/topics/orders/assignments`, { assignments: [
    { group_name: 'billing', lag: 4, offset_delta: 0 }, { group_name: 'connect-lake', lag: 1, offset_delta: 1 }] });
  const r = await run('zarvo-lineage', ['topic', 'orders']);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.doc.topics[0].subjects, [{ registry: 'r1', subject: 'orders-value' }]);
  assert.deepEqual(r.doc.connectors.map((c) => [c.name, c.endpoint]), [['pg-cdc', 'database_capture'], ['lake', 'iceberg_table']]);
  assert.deepEqual(r.doc.connectors[1].tasks_not_running, [{ id: 0, state: 'FAILED', exception: 'org.x.DataException: bad "row"', root_cause: 'Caused by: java.lang.NullPointerException' }]);
  const edges = r.doc.edges.map((e) => `${e.from} -${e.kind}-> ${e.to}`).sort();
  assert.deepEqual(edges, [
    'connector:lake -delivers-> external:iceberg_table:lake',
    'connector:pg-cdc -writes-> topic:orders',
    'external:database_capture:pg-cdc -captures-> connector:pg-cdc',
    'topic:orders -consumes-> group:billing',
    'topic:orders -reads-> connector:lake',
  ]);
  assert.equal(r.doc.edges.find((e) => e.kind === 'consumes').stalled_hint, true);
  const lines = r.doc.mermaid.split('\n');
  assert.equal(lines[0], 'flowchart LR');
  assert.equal(lines.length, 1 + 6 + 5, 'six nodes, five edges');
  assert.ok(lines.includes('  n6["topic:orders"]'));
  assert.ok(lines.includes('  n6 -->|consumes| n5'));
  assert.equal(r.doc.unobservable.length, 2);
});

test('lineage: replication pairs mirrored topics with their source and measures the copy', async () => {
  lineageFixture();
  get(`${K}/c1/topics`, { topics: [{ topic_name: 'orders' }, { topic_name: 'other' }] });
  get(`${K}/c2/topics`, { topics: [{ topic_name: 'main.orders' }, { topic_name: 'main.other' }, { topic_name: 'x' }] });
  get(`${K}/c1/topics/orders/partitions`, { partitions: [{ partition_id: 0, end_delta: 5, start_offset: 0, end_offset: 100 }] });
  get(`${K}/c1/topics/orders/assignments`, { assignments: [] });
  get(`${K}/c2/topics/main.orders/partitions`, { partitions: [{ partition_id: 0, end_delta: 4, start_offset: 0, end_offset: 40 }] });
  get(`${K}/c2/topics/main.orders/assignments`, { assignments: [] });
  const r = await run('zarvo-lineage', ['replication']);
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(r.doc.replication.map((p) => [p.source_cluster, p.topic, p.target_cluster, p.target_topic, p.connector, p.source.retained_messages, p.target.retained_messages, p.caught_up_pct]),
    [['c1', 'orders', 'c2', 'main.orders', 'mm', 100, 40, 40]]);
  assert.ok(r.doc.edges.some((e) => e.kind === 'mirrors' && e.from === 'topic:c1/orders' && e.to === 'topic:c2/main.orders'));
});

test('lineage: prefix and connectors modes choose the topics in scope', async () => {
  lineageFixture();
  get(`${K}/c1/topics`, { topics: ['orders', 'ord-returns', 'xorders'].map((t) => ({ topic_name: t })) });
  fake.reply({ method: 'GET', pathRegex: `^${K}/c1/topics/[^/]+/partitions$`, body: { partitions: [{ partition_id: 0, end_delta: 1, start_offset: 0, end_offset: 10 }] } });
  fake.reply({ method: 'GET', pathRegex: `^${K}/c1/topics/[^/]+/assignments$`, body: { assignments: [] } });
  const prefix = await run('zarvo-lineage', ['prefix', 'ord']);
  assert.equal(prefix.code, 0, prefix.stderr);
  assert.deepEqual(prefix.doc.topics.map((t) => t.name), ['ord-returns', 'orders']);
  assert.deepEqual(prefix.doc.connectors.map((c) => c.name), ['pg-cdc', 'lake']);

  const conns = await run('zarvo-lineage', ['connectors']);
  assert.equal(conns.code, 0, conns.stderr);
  assert.deepEqual(conns.doc.topics.map((t) => t.name), ['orders'], "a mirror connector's patterns are not topics");
});
