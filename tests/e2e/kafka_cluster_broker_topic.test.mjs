// qv kafka cluster, broker and topic against the fake deployment.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { homeFor, spawnQv, startFake } from './lib.mjs';
import { noClusterCases, notConfigured, runCases, staged } from './resource_cases.mjs';

const C = '/kafka/v1/clusters';
const configCols = ['NAME', 'VALUE', 'SOURCE', 'IS DEFAULT', 'IS READ ONLY', 'IS SENSITIVE'];

runCases('kafka cluster', [
  {
    args: ['kafka', 'cluster', 'list'],
    ctx: 'nocluster',
    out:
      '┌────┬───────────┬──────────────┐\n' +
      '│ ID │   LABEL   │ IS CONFLUENT │\n' +
      '├────┼───────────┼──────────────┤\n' +
      '│ c1 │ Main      │ false        │\n' +
      '│ c2 │ Analytics │ true         │\n' +
      '└────┴───────────┴──────────────┘\n',
    reqs: [['GET', C]],
  },
  {
    name: 'kraft-quorum: integers beyond 2^53 round in a table cell',
    args: ['k', 'cluster', 'kraft-quorum'],
    table: [['LEADER ID', 'LEADER EPOCH', 'HIGH WATERMARK', 'VOTERS', 'OBSERVERS'], ['1', '7', '9007199254740992', '1, 2, 3', '']],
    reqs: [['GET', `${C}/c1/kraft/quorum-info`]],
  },
  {
    name: 'kraft-quorum -o json keeps every digit',
    args: ['kafka', 'cluster', 'kraft-quorum', '-o', 'json', '--cluster', 'c1'],
    out: '{\n  "high_watermark": 9007199254740993,\n  "leader_epoch": 7,\n  "leader_id": 1,\n  "observers": [],\n  "voters": [\n    1,\n    2,\n    3\n  ]\n}\n',
    reqs: [['GET', `${C}/c1/kraft/quorum-info`]],
  },
  {
    args: ['kafka', 'cluster', 'reassignment', 'list', '--cluster-id', 'c1'],
    table: [['TOPIC NAME', 'PARTITION ID', 'ADDING REPLICAS', 'REMOVING REPLICAS', 'REPLICAS'], ['orders', '0', '3', '1', '1, 2, 3']],
    reqs: [['GET', `${C}/c1/reassignments`]],
  },
  {
    args: ['kafka', 'cluster', 'reassignment', 'alter', 'orders', '0', '--target-replica', '1,2', '--target-replica', '3'],
    table: [['PARTITION ID', 'STATE', 'TOPIC NAME'], ['0', 'IN_PROGRESS', 'orders']],
    reqs: [['POST', `${C}/c1/topics/orders/partitions/0/reassignments`, '{"target_replicas":[1,2,3]}']],
  },
  {
    args: ['kafka', 'cluster', 'reassignment', 'alter', 'orders', '0', '--target-replica', '0x10', '--cluster', 'c2'],
    table: [['PARTITION ID', 'STATE', 'TOPIC NAME'], ['0', 'IN_PROGRESS', 'orders']],
    reqs: [['POST', `${C}/c2/topics/orders/partitions/0/reassignments`, '{"target_replicas":[16]}']],
  },
  {
    args: ['kafka', 'cluster', 'reassignment', 'cancel', 'a/b', '0'],
    out: 'Reassignment cancelled.\n',
    reqs: [['DELETE', `${C}/c1/topics/a%2Fb/partitions/0/reassignments`]],
  },
  // errors
  { args: ['kafka', 'cluster', 'list'], ctx: 'none', code: 1, err: notConfigured, reqs: [] },
  { args: ['kafka', 'cluster', 'kraft-quorum'], ctx: 'none', code: 1, err: notConfigured, reqs: [] },
  {
    args: ['kafka', 'cluster', 'reassignment', 'alter', 'orders', '0', '--target-replica', '1,x'],
    code: 80,
    err: '--target-replica: invalid integer "x"',
    reqs: [],
  },
  {
    args: ['kafka', 'cluster', 'reassignment', 'alter', 'orders', '0'],
    code: 80,
    err: 'missing flags: --target-replica=INT,...',
    reqs: [],
  },
  {
    args: ['kafka', 'cluster', 'list'],
    reply: { path: C, status: 500, body: { error: 'cluster store unavailable' } },
    code: 1,
    err: 'HTTP 500: cluster store unavailable',
    reqs: [['GET', C]],
  },
  {
    args: ['kafka', 'cluster', 'list'],
    reply: { path: C, body: { items: [] } },
    code: 1,
    err: 'response has no "clusters" key',
    reqs: [['GET', C]],
  },
  ...noClusterCases([
    ['kafka', 'cluster', 'kraft-quorum'],
    ['kafka', 'cluster', 'reassignment', 'list'],
    ['kafka', 'cluster', 'reassignment', 'alter', 't', '0', '--target-replica', '1'],
    ['kafka', 'cluster', 'reassignment', 'cancel', 't', '0'],
  ]),
]);

runCases('kafka broker', [
  {
    args: ['kafka', 'broker', 'list'],
    table: [['BROKER ID', 'HOST', 'PORT'], ['1', 'b1.local', '9092'], ['2', 'b2.local', '9092']],
    reqs: [['GET', `${C}/c1/brokers`]],
  },
  {
    name: 'get: in-sync count is the sum over log directories, not the server total',
    args: ['kafka', 'broker', 'get', '1'],
    table: [
      ['BROKER ID', 'HOST', 'PORT', 'RACK', 'IS IN SYNC', 'TOPIC COUNT', 'PARTITION COUNT', 'LEADER COUNT', 'IN SYNC PARTITION COUNT'],
      ['1', 'b1.local', '9092', 'r1', 'true', '3', '10', '5', '9'],
    ],
    reqs: [['GET', `${C}/c1/brokers/1`]],
  },
  {
    name: 'get: no dirs gives 0 and a counts object is made',
    args: ['kafka', 'broker', 'get', '7', '-o', 'json'],
    reply: { path: `${C}/c1/brokers/7`, body: '{"broker_id":7,"counts":null}' },
    out: '{\n  "broker_id": 7,\n  "counts": {\n    "in_sync_partition_count": 0\n  }\n}\n',
    reqs: [['GET', `${C}/c1/brokers/7`]],
  },
  {
    name: 'get: re-encoding keeps integers beyond 2^53 exact',
    args: ['kafka', 'broker', 'get', '7', '-o', 'json'],
    reply: {
      path: `${C}/c1/brokers/7`,
      body: '{"broker_id":7,"counts":{"leader_count":9007199254740993},"dirs":[{"counts":{"in_sync_partition_count":9007199254740993}}]}',
    },
    out:
      '{\n  "broker_id": 7,\n  "counts": {\n    "in_sync_partition_count": 9007199254740993,\n    "leader_count": 9007199254740993\n  },\n' +
      '  "dirs": [\n    {\n      "counts": {\n        "in_sync_partition_count": 9007199254740993\n      }\n    }\n  ]\n}\n',
    reqs: [['GET', `${C}/c1/brokers/7`]],
  },
  {
    name: 'get: dirs of another shape leave the reply unchanged',
    args: ['kafka', 'broker', 'get', '7'],
    reply: { path: `${C}/c1/brokers/7`, body: { broker_id: 7, counts: { in_sync_partition_count: 99 }, dirs: [{ counts: { in_sync_partition_count: 'x' } }] } },
    table: [
      ['BROKER ID', 'HOST', 'PORT', 'RACK', 'IS IN SYNC', 'TOPIC COUNT', 'PARTITION COUNT', 'LEADER COUNT', 'IN SYNC PARTITION COUNT'],
      ['7', '', '', '', '', '', '', '', '99'],
    ],
    reqs: [['GET', `${C}/c1/brokers/7`]],
  },
  {
    name: 'config get masks sensitive values in the table only',
    args: ['kafka', 'broker', 'config', 'get', '1'],
    table: [
      configCols,
      ['log.retention.ms', '1000', 'DYNAMIC_BROKER_CONFIG', 'false', 'false', 'false'],
      ['ssl.key.password', '••••', 'STATIC_BROKER_CONFIG', 'false', 'true', 'true'],
    ],
    reqs: [['GET', `${C}/c1/brokers/1/configs`]],
  },
  {
    args: ['kafka', 'broker', 'config', 'get', '1', '-o', 'yaml'],
    reply: { path: `${C}/c1/brokers/1/configs`, body: { configs: { 'ssl.key.password': { value: 'hunter2', is_sensitive: true } } } },
    out: 'configs:\n    ssl.key.password:\n        is_sensitive: true\n        value: hunter2\n',
    reqs: [['GET', `${C}/c1/brokers/1/configs`]],
  },
  {
    name: 'config update sends the value as a string',
    args: ['kafka', 'broker', 'config', 'update', '1', 'log.retention.ms', '1000'],
    table: [['CONFIG', 'VALUE'], ['log.retention.ms', '1000']],
    reqs: [['PUT', `${C}/c1/brokers/1/configs`, '{"config":"log.retention.ms","value":"1000"}']],
  },
  {
    args: ['kafka', 'broker', 'assignments', '1', '--limit', '1'],
    table: [
      ['BROKER ID', 'TOPIC NAME', 'PARTITION ID', 'GROUP NAME', 'MEMBER ID', 'OFFSET', 'END OFFSET', 'LAG', 'OFFSET DELTA', 'LAST READ', 'FIRST OBSERVED', 'INACTIVE MINUTES'],
      ['1', 'orders', '0', 'billing', 'm-1', '40', '42', '2', '1', '2026-12-14T09:00:00Z', '2026-12-01T00:00:00Z', '0'],
    ],
    reqs: [['GET', `${C}/c1/brokers/1/assignments`]],
  },
  {
    name: 'topics flattens counts before filtering',
    args: ['kafka', 'broker', 'topics', '1', '--filter', 'leader_count=1'],
    table: [
      ['TOPIC NAME', 'IS IN SYNC', 'PARTITION COUNT', 'LEADER COUNT', 'BYTES', 'BYTES LEADER', 'LAST WRITE', 'FIRST OBSERVED', 'INACTIVE MINUTES'],
      ['orders', 'true', '3', '1', '2048', '1024', '2026-12-14T09:00:00Z', '2026-12-01T00:00:00Z', '3'],
    ],
    reqs: [['GET', `${C}/c1/brokers/1/topics`]],
  },
  { args: ['kafka', 'broker', 'unregister', '2'], out: 'Broker unregistered.\n', reqs: [['DELETE', `${C}/c1/brokers/2`]] },
  // errors
  {
    args: ['kafka', 'broker', 'get', '1'],
    reply: { path: `${C}/c1/brokers/1`, status: 404, body: { error: 'no such broker' } },
    code: 1,
    err: 'HTTP 404: Resource not found',
    reqs: [['GET', `${C}/c1/brokers/1`]],
  },
  {
    args: ['kafka', 'broker', 'get', '1'],
    reply: { path: `${C}/c1/brokers/1`, body: 'not json' },
    code: 1,
    err: 'cannot parse response: invalid character \'o\' in literal null (expecting \'u\')',
    reqs: [['GET', `${C}/c1/brokers/1`]],
  },
  { args: ['kafka', 'broker', 'config', 'update', '1', 'k'], code: 80, err: 'value is required', reqs: [] },
  { args: ['kafka', 'broker', 'unregister', '..'], code: 1, err: 'invalid broker-id "..": a path segment cannot be empty, "." or ".."', reqs: [] },
  { args: ['kafka', 'broker', 'list', '--cluster', '.'], code: 1, err: 'invalid --cluster ".": a path segment cannot be empty, "." or ".."', reqs: [] },
  ...noClusterCases([
    ['kafka', 'broker', 'list'],
    ['kafka', 'broker', 'get', '1'],
    ['kafka', 'broker', 'config', 'get', '1'],
    ['kafka', 'broker', 'config', 'update', '1', 'k', 'v'],
    ['kafka', 'broker', 'assignments', '1'],
    ['kafka', 'broker', 'topics', '1'],
    ['kafka', 'broker', 'unregister', '1'],
  ]),
]);

const createBody = (configs, p = 3, rf = 2, name = 't') =>
  `{"configs":${configs},"partition_count":${p},"replication_factor":${rf},"topic_name":"${name}"}`;
const created = [['PARTITION COUNT', 'REPLICATION FACTOR', 'TOPIC NAME'], ['3', '2', 'orders']];

runCases('kafka topic', [
  {
    args: ['kafka', 'topic', 'list', '--sort-by', 'topic_name'],
    table: [['TOPIC NAME', 'IS INTERNAL'], ['__consumer_offsets', 'true'], ['orders', 'false']],
    reqs: [['GET', `${C}/c1/topics`]],
  },
  {
    args: ['kafka', 'topic', 'get', 'orders'],
    table: [
      ['TOPIC NAME', 'TOPIC ID', 'IS IN SYNC', 'REPLICATION FACTOR', 'PARTITION COUNT', 'FIRST OBSERVED', 'INACTIVE MINUTES', 'BYTES TOTAL', 'START DELTA'],
      ['orders', 'Xy12', 'true', '3', '6', '2026-12-01T00:00:00Z', '0', '123456789', '12'],
    ],
    reqs: [['GET', `${C}/c1/topics/orders`]],
  },
  // Each topic name is one escaped path segment.
  ...[
    ['a b', 'a%20b'],
    ['a/b', 'a%2Fb'],
    ['$&+:=@x', '$&+:=@x'],
    ['50%?;,#', '50%25%3F%3B%2C%23'],
    ['ördén', '%C3%B6rd%C3%A9n'],
    ['...', '...'],
  ].map(([name, seg]) => ({
    name: `get escapes ${JSON.stringify(name)} as ${seg}`,
    args: ['kafka', 'topic', 'get', name, '-o', 'json'],
    reply: { path: `${C}/c1/topics/${seg}`, body: {} },
    out: '{}\n',
    reqs: [['GET', `${C}/c1/topics/${seg}`]],
  })),
  {
    name: 'create without --set sends an empty configs object',
    args: ['kafka', 'topic', 'create', 't', '--partitions', '3', '--replication-factor', '2'],
    table: created,
    reqs: [['POST', `${C}/c1/topics`, createBody('{}')]],
  },
  {
    args: ['kafka', 'topic', 'create', 't', '--partitions', '3', '--replication-factor', '2', '--set', 'a=1', '--set', 'b=2'],
    table: created,
    reqs: [['POST', `${C}/c1/topics`, createBody('{"a":"1","b":"2"}')]],
  },
  {
    name: 'create: one --set with several pairs, "=" in a value, an escaped ";" and a later pair replacing an earlier',
    args: ['kafka', 'topic', 'create', 't', '--partitions', '010', '--replication-factor', '0b10', '--set', 'b=x=y;a=1\\;2', '--set', 'b=3'],
    table: created,
    reqs: [['POST', `${C}/c1/topics`, createBody('{"a":"1;2","b":"3"}', 8)]],
  },
  {
    args: ['kafka', 'topic', 'create', 'big', '--partitions', '0x10', '--replication-factor', '1_000'],
    table: created,
    reqs: [['POST', `${C}/c1/topics`, createBody('{}', 16, 1000, 'big')]],
  },
  { args: ['kafka', 'topic', 'delete', 'orders'], out: 'Topic deleted.\n', reqs: [['DELETE', `${C}/c1/topics/orders`]] },
  {
    name: 'delete with -o json still prints only the line',
    args: ['kafka', 'topic', 'delete', 'orders', '-o', 'json'],
    out: 'Topic deleted.\n',
    reqs: [['DELETE', `${C}/c1/topics/orders`]],
  },
  {
    name: 'delete staged for approval',
    args: ['kafka', 'topic', 'delete', 'orders'],
    reply: { method: 'DELETE', path: `${C}/c1/topics/orders`, ...staged },
    out: 'Mutation staged for admin approval\n',
    reqs: [['DELETE', `${C}/c1/topics/orders`]],
  },
  {
    name: 'a string is_staged is not staged',
    args: ['kafka', 'topic', 'delete', 'orders'],
    reply: { method: 'DELETE', path: `${C}/c1/topics/orders`, body: { metadata: { is_staged: 'true' } } },
    out: 'Topic deleted.\n',
    reqs: [['DELETE', `${C}/c1/topics/orders`]],
  },
  {
    name: 'config get masks a sensitive row that has no value',
    args: ['kafka', 'topic', 'config', 'get', 'orders'],
    table: [configCols, ['retention.ms', '604800000', 'DEFAULT_CONFIG', 'true', 'false', 'false'], ['sasl.secret', '••••', 'DYNAMIC_TOPIC_CONFIG', 'false', 'false', 'true']],
    reqs: [['GET', `${C}/c1/topics/orders/configs`]],
  },
  {
    args: ['kafka', 'topic', 'config', 'update', 'orders', 'retention.ms', '1000'],
    table: [['CONFIG', 'VALUE'], ['retention.ms', '1000']],
    reqs: [['PUT', `${C}/c1/topics/orders/configs`, '{"config":"retention.ms","value":"1000"}']],
  },
  {
    args: ['kafka', 'topic', 'partition', 'list', 'orders'],
    table: [
      ['PARTITION ID', 'BROKER LEADER ID', 'REPLICAS', 'IN SYNC', 'IS LEADER PREFERRED', 'START OFFSET', 'END OFFSET', 'BYTES', 'BYTES LEADER', 'START DELTA', 'END DELTA', 'FIRST OBSERVED', 'INACTIVE MINUTES'],
      ['0', '1', '1, 2', '1, 2', 'true', '0', '100', '5000', '2500', '0', '4', '2026-12-01T00:00:00Z', '1'],
    ],
    reqs: [['GET', `${C}/c1/topics/orders/partitions`]],
  },
  {
    args: ['kafka', 'topic', 'partition', 'update', 'orders', '--partition-count', '12'],
    table: [['PARTITION COUNT', 'TOPIC NAME'], ['12', 'orders']],
    reqs: [['PUT', `${C}/c1/topics/orders/partitions`, '{"partition_count":12}']],
  },
  {
    args: ['kafka', 'topic', 'partition', 'delete', 'orders', '3'],
    out: 'Partition deleted.\n',
    reqs: [['POST', `${C}/c1/topics/orders/partitions/3/truncate`]],
  },
  {
    args: ['kafka', 'topic', 'assignments', 'orders'],
    table: [
      ['TOPIC NAME', 'PARTITION ID', 'GROUP NAME', 'MEMBER ID', 'BROKER ID', 'OFFSET', 'END OFFSET', 'LAG', 'OFFSET DELTA', 'LAST READ', 'FIRST OBSERVED', 'INACTIVE MINUTES'],
      ['orders', '0', 'billing', 'm-1', '1', '40', '42', '2', '1', '2026-12-14T09:00:00Z', '2026-12-01T00:00:00Z', '0'],
    ],
    reqs: [['GET', `${C}/c1/topics/orders/assignments`]],
  },
  {
    args: ['kafka', 'topic', 'elect-leader', 'orders', '0'],
    out: 'Leader election initiated.\n',
    reqs: [['POST', `${C}/c1/topics/orders/partitions/0/elect_leader`]],
  },
  {
    name: 'the tenant header goes with every request',
    args: ['kafka', 'topic', 'list'],
    ctx: 'tenant',
    headers: { 'x-tenant-id': 'acme' },
    table: [['TOPIC NAME', 'IS INTERNAL'], ['orders', 'false'], ['__consumer_offsets', 'true']],
    reqs: [['GET', `${C}/c1/topics`]],
  },
  // errors
  ...[
    [['--partitions', '08', '--replication-factor', '1'], '--partitions: invalid integer "08"'],
    [['--partitions', '1', '--replication-factor', 'two'], '--replication-factor: invalid integer "two"'],
    [['--partitions', '99999999999999999999', '--replication-factor', '1'], '--partitions: integer "99999999999999999999" out of range'],
    [['--replication-factor', '1'], 'missing flags: --partitions=INT'],
    [['--partitions', '1', '--replication-factor', '1', '--set', 'novalue'], '--set: expected key=value, got "novalue"'],
    [['--partitions', '1', '--replication-factor', '1', '--bogus'], 'unknown flag --bogus'],
  ].map(([flags, err]) => ({ args: ['kafka', 'topic', 'create', 't', ...flags], code: 80, err, reqs: [] })),
  { args: ['kafka', 'topic', 'get'], code: 80, err: 'topic is required', reqs: [] },
  ...['', '.', '..'].map((name) => ({
    args: ['kafka', 'topic', 'delete', name],
    code: 1,
    err: `invalid topic ${JSON.stringify(name)}: a path segment cannot be empty, "." or ".."`,
    reqs: [],
  })),
  {
    args: ['kafka', 'topic', 'delete', 'orders'],
    reply: { method: 'DELETE', path: `${C}/c1/topics/orders`, status: 403, body: { error: 'no tenant selected' } },
    code: 1,
    err:
      'HTTP 403: Authorization failed: insufficient permissions (no tenant selected)\n\n' +
      'Set a tenant for this context: `qv config switch tenant` to pick one, or `qv config set tenant-id <name>`.',
    reqs: [['DELETE', `${C}/c1/topics/orders`]],
  },
  {
    args: ['kafka', 'topic', 'list', '--filter', 'nope=1'],
    code: 1,
    err: 'unknown column "nope" (available: is_internal, topic_name)',
    reqs: [['GET', `${C}/c1/topics`]],
  },
  ...noClusterCases([
    ['kafka', 'topic', 'list'],
    ['kafka', 'topic', 'get', 't'],
    ['kafka', 'topic', 'create', 't', '--partitions', '1', '--replication-factor', '1'],
    ['kafka', 'topic', 'delete', 't'],
    ['kafka', 'topic', 'config', 'get', 't'],
    ['kafka', 'topic', 'config', 'update', 't', 'k', 'v'],
    ['kafka', 'topic', 'partition', 'list', 't'],
    ['kafka', 'topic', 'partition', 'update', 't', '--partition-count', '2'],
    ['kafka', 'topic', 'partition', 'delete', 't', '0'],
    ['kafka', 'topic', 'assignments', 't'],
    ['kafka', 'topic', 'elect-leader', 't', '0'],
  ]),
]);

test('an interrupt cancels the request in flight', async () => {
  const fake = await startFake();
  const home = homeFor(fake, { cluster: 'c1' });
  try {
    fake.reply({ path: `${C}/c1/topics`, delayMs: 20000, body: { topics: [] } });
    const { child, done } = spawnQv(['kafka', 'topic', 'list'], { home });
    await fake.waitFor();
    child.kill('SIGINT');
    const r = await done;
    assert.equal(r.code, 1);
    assert.equal(r.stdout, '');
    assert.match(r.stderr, /^execute request: .*cancel/i);
  } finally {
    await fake.close();
    home.cleanup();
  }
});
