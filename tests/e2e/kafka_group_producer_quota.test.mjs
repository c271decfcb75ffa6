// qv kafka group, producer and quota against the fake deployment.
import { noClusterCases, notConfigured, runCases, staged } from './resource_cases.mjs';

const C = '/kafka/v1/clusters/c1';
const G = `${C}/consumers/groups`;

runCases('kafka group', [
  {
    args: ['kafka', 'group', 'list', '--filter', 'state=STABLE'],
    table: [['GROUP NAME', 'STATE', 'IS SIMPLE CONSUMER'], ['billing', 'STABLE', 'false']],
    reqs: [['GET', G]],
  },
  {
    args: ['kafka', 'group', 'get', 'billing'],
    table: [
      ['GROUP NAME', 'STATE', 'ASSIGNOR', 'COORDINATOR', 'IS SIMPLE CONSUMER', 'MEMBER COUNT', 'ACTIVE MEMBER COUNT', 'TOPICS COUNT', 'ASSIGNMENTS COUNT', 'LAG', 'OFFSET DELTA', 'LAST READ', 'INACTIVE MINUTES'],
      ['billing', 'STABLE', 'range', '2', 'false', '3', '2', '1', '6', '17', '4', '2026-12-14T09:00:00Z', '0'],
    ],
    reqs: [['GET', `${G}/billing`]],
  },
  {
    args: ['kafka', 'group', 'assignments', 'billing'],
    table: [
      ['GROUP NAME', 'TOPIC NAME', 'PARTITION ID', 'MEMBER ID', 'BROKER ID', 'OFFSET', 'END OFFSET', 'LAG', 'OFFSET DELTA', 'LAST READ', 'FIRST OBSERVED', 'INACTIVE MINUTES'],
      ['billing', 'orders', '1', 'm-2', '2', '10', '27', '17', '4', '2026-12-14T09:00:00Z', '2026-12-01T00:00:00Z', '0'],
    ],
    reqs: [['GET', `${G}/billing/assignments`]],
  },
  { args: ['kafka', 'group', 'delete', 'billing'], out: 'Consumer group deleted.\n', reqs: [['DELETE', `${G}/billing`]] },
  {
    args: ['kafka', 'group', 'delete', 'billing'],
    reply: { method: 'DELETE', path: `${G}/billing`, ...staged },
    out: 'Mutation staged for admin approval\n',
    reqs: [['DELETE', `${G}/billing`]],
  },
  {
    args: ['kafka', 'group', 'reset-offsets', 'billing', '--assignment', 'orders:0:42', '--assignment', 'orders:1:-2'],
    out: 'Offsets reset.\n',
    reqs: [['POST', `${G}/billing/reset-offsets`,
      '{"assignments":[{"offset":42,"partition_id":0,"topic_name":"orders"},{"offset":-2,"partition_id":1,"topic_name":"orders"}]}']],
  },
  {
    name: 'reset-offsets: one value holds two assignments; an empty topic and a plus sign pass',
    args: ['kafka', 'group', 'reset-offsets', 'billing', '--assignment', 'a:0:1,:+1:9223372036854775807'],
    out: 'Offsets reset.\n',
    reqs: [['POST', `${G}/billing/reset-offsets`,
      '{"assignments":[{"offset":1,"partition_id":0,"topic_name":"a"},{"offset":9223372036854775807,"partition_id":1,"topic_name":""}]}']],
  },
  // errors: every faulty --assignment stops the command before any request
  ...[
    ['orders:0', 'invalid --assignment "orders:0": expected topic:partition:offset'],
    ['a:b:1:2', 'invalid --assignment "a:b:1:2": expected topic:partition:offset'],
    ['orders:x:1', 'invalid partition in --assignment "orders:x:1": invalid syntax'],
    ['orders:0x1:1', 'invalid partition in --assignment "orders:0x1:1": invalid syntax'],
    ['orders: 1:1', 'invalid partition in --assignment "orders: 1:1": invalid syntax'],
    ['orders:0:1.5', 'invalid offset in --assignment "orders:0:1.5": invalid syntax'],
    ['orders:0:', 'invalid offset in --assignment "orders:0:": invalid syntax'],
    ['orders:0:9223372036854775808', 'invalid offset in --assignment "orders:0:9223372036854775808": value out of range'],
  ].map(([value, err]) => ({
    args: ['kafka', 'group', 'reset-offsets', 'billing', '--assignment', 'ok:0:0', '--assignment', value],
    code: 1,
    err,
    reqs: [],
  })),
  { args: ['kafka', 'group', 'reset-offsets', 'billing'], code: 80, err: 'missing flags: --assignment=STRING,...', reqs: [] },
  { args: ['kafka', 'group', 'delete', '..'], code: 1, err: 'invalid group-id "..": a path segment cannot be empty, "." or ".."', reqs: [] },
  { args: ['kafka', 'group', 'list'], ctx: 'none', code: 1, err: notConfigured, reqs: [] },
  {
    args: ['kafka', 'group', 'get', 'billing'],
    reply: { path: `${G}/billing`, status: 401, body: { error: 'Not authenticated.' } },
    code: 1,
    err: 'HTTP 401: Authentication failed: check your credentials',
    reqs: [['GET', `${G}/billing`]],
  },
  ...noClusterCases([
    ['kafka', 'group', 'list'],
    ['kafka', 'group', 'get', 'g'],
    ['kafka', 'group', 'assignments', 'g'],
    ['kafka', 'group', 'delete', 'g'],
    ['kafka', 'group', 'reset-offsets', 'g', '--assignment', 't:0:0'],
  ]),
]);

runCases('kafka producer', [
  {
    args: ['kafka', 'producer', 'get', '42'],
    table: [['PRODUCER ID', 'PARTITIONS'], ['42', '{"partition_id":0,"topic_name":"orders"}']],
    reqs: [['GET', `${C}/producers/42`]],
  },
  {
    args: ['kafka', 'producer', 'transaction', 'get', 'tx-1'],
    table: [['TRANSACTIONAL ID', 'PRODUCER ID', 'STATE'], ['tx-1', '42', 'Ongoing']],
    reqs: [['GET', `${C}/transactions/tx-1`]],
  },
  {
    name: 'fence is a GET confirmed like a change',
    args: ['kafka', 'producer', 'transaction', 'fence', 'tx-1'],
    out: 'Producer fenced.\n',
    reqs: [['GET', `${C}/transactions/tx-1/fence-producer`]],
  },
  {
    args: ['kafka', 'producer', 'transaction', 'fence', 'tx 1'],
    reply: { method: 'GET', path: `${C}/transactions/tx%201/fence-producer`, ...staged },
    out: 'Mutation staged for admin approval\n',
    reqs: [['GET', `${C}/transactions/tx%201/fence-producer`]],
  },
  {
    args: ['kafka', 'producer', 'transaction', 'abort', '42', 'orders', '3'],
    out: 'Transaction aborted.\n',
    reqs: [['POST', `${C}/producers/42/topics/orders/partitions/3/abort-transaction`]],
  },
  { args: ['kafka', 'producer', 'transaction', 'abort', '42', 'orders'], code: 80, err: 'partition is required', reqs: [] },
  {
    args: ['kafka', 'producer', 'transaction', 'abort', '42', '.', '3'],
    code: 1,
    err: 'invalid topic ".": a path segment cannot be empty, "." or ".."',
    reqs: [],
  },
  {
    args: ['kafka', 'producer', 'get', '43'],
    reply: { path: `${C}/producers/43`, status: 502, body: '' },
    code: 1,
    err: 'HTTP 502: Bad Gateway',
    reqs: [['GET', `${C}/producers/43`]],
  },
  ...noClusterCases([
    ['kafka', 'producer', 'get', '1'],
    ['kafka', 'producer', 'transaction', 'get', 't'],
    ['kafka', 'producer', 'transaction', 'fence', 't'],
    ['kafka', 'producer', 'transaction', 'abort', '1', 't', '0'],
  ]),
]);

const Q = `${C}/quotas`;
const asIsQuota = [['CLIENT ID', 'USER'], ['default', 'alice']];

runCases('kafka quota', [
  {
    args: ['kafka', 'quota', 'client', 'list'],
    table: [['USER', 'CLIENT ID', 'PRODUCER BYTE RATE', 'CONSUMER BYTE RATE', 'REQUEST PERCENTAGE'], ['alice', 'default', '1048576', '', '12.5']],
    reqs: [['GET', `${Q}/client-quotas`]],
  },
  {
    name: 'client create with no rate sends only user and client id',
    args: ['kafka', 'quota', 'client', 'create', 'alice', 'default'],
    table: asIsQuota,
    reqs: [['POST', `${Q}/client-quotas`, '{"client_id":"default","user":"alice"}']],
  },
  {
    name: 'client create: a zero rate is sent, the percentage in its shortest form',
    args: ['kafka', 'quota', 'client', 'create', 'alice', 'app', '--consumer-byte-rate', '0', '--producer-byte-rate', '0x400', '--request-percentage', '50.0'],
    table: asIsQuota,
    reqs: [['POST', `${Q}/client-quotas`, '{"client_id":"app","consumer_byte_rate":0,"producer_byte_rate":1024,"request_percentage":50,"user":"alice"}']],
  },
  {
    args: ['kafka', 'quota', 'client', 'create', 'alice', 'app', '--request-percentage', '1.25e1'],
    table: asIsQuota,
    reqs: [['POST', `${Q}/client-quotas`, '{"client_id":"app","request_percentage":12.5,"user":"alice"}']],
  },
  {
    name: 'client update with no rate sends the empty object',
    args: ['kafka', 'quota', 'client', 'update', 'alice', 'default'],
    table: asIsQuota,
    reqs: [['PUT', `${Q}/client-quotas/alice/default`, '{}']],
  },
  {
    args: ['kafka', 'quota', 'client', 'update', 'user/x', 'default', '--producer-byte-rate', '5'],
    table: asIsQuota,
    reqs: [['PUT', `${Q}/client-quotas/user%2Fx/default`, '{"producer_byte_rate":5}']],
  },
  {
    name: 'client delete prints its line without a period',
    args: ['kafka', 'quota', 'client', 'delete', 'alice', 'default'],
    out: 'Client quota deleted\n',
    reqs: [['DELETE', `${Q}/client-quotas/alice/default`]],
  },
  {
    args: ['kafka', 'quota', 'ip', 'list'],
    table: [['IP ADDRESS', 'CONNECTION CREATION RATE'], ['10.0.0.1', '50']],
    reqs: [['GET', `${Q}/ip-quotas`]],
  },
  {
    args: ['kafka', 'quota', 'ip', 'create', '10.0.0.1', '--connection-creation-rate', '50'],
    table: [['CONNECTION CREATION RATE', 'IP ADDRESS'], ['50', '10.0.0.1']],
    reqs: [['POST', `${Q}/ip-quotas`, '{"connection_creation_rate":50,"ip_address":"10.0.0.1"}']],
  },
  {
    args: ['kafka', 'quota', 'ip', 'update', 'fe80::1', '--connection-creation-rate', '60'],
    table: [['CONNECTION CREATION RATE', 'IP ADDRESS'], ['60', '10.0.0.1']],
    reqs: [['PUT', `${Q}/ip-quotas/fe80::1`, '{"connection_creation_rate":60}']],
  },
  { args: ['kafka', 'quota', 'ip', 'delete', 'default'], out: 'IP quota deleted\n', reqs: [['DELETE', `${Q}/ip-quotas/default`]] },
  // errors: rates that cannot be sent are refused before the request
  ...[
    [['--request-percentage', 'NaN'], '--request-percentage: invalid number "NaN"'],
    [['--request-percentage', 'inf'], '--request-percentage: invalid number "inf"'],
    [['--request-percentage', '1e999'], '--request-percentage: number "1e999" out of range'],
    [['--producer-byte-rate', '1.5'], '--producer-byte-rate: invalid integer "1.5"'],
  ].map(([flags, err]) => ({ args: ['kafka', 'quota', 'client', 'create', 'alice', 'default', ...flags], code: 80, err, reqs: [] })),
  { args: ['kafka', 'quota', 'ip', 'create', '10.0.0.1'], code: 80, err: 'missing flags: --connection-creation-rate=INT', reqs: [] },
  { args: ['kafka', 'quota', 'client', 'delete', 'alice', ''], code: 1, err: 'invalid client-id "": a path segment cannot be empty, "." or ".."', reqs: [] },
  {
    args: ['kafka', 'quota', 'ip', 'delete', '10.0.0.9'],
    reply: { method: 'DELETE', path: `${Q}/ip-quotas/10.0.0.9`, status: 409, body: 'quota in use' },
    code: 1,
    err: 'HTTP 409: quota in use',
    reqs: [['DELETE', `${Q}/ip-quotas/10.0.0.9`]],
  },
  ...noClusterCases([
    ['kafka', 'quota', 'client', 'list'],
    ['kafka', 'quota', 'client', 'create', 'u', 'c'],
    ['kafka', 'quota', 'client', 'update', 'u', 'c'],
    ['kafka', 'quota', 'client', 'delete', 'u', 'c'],
    ['kafka', 'quota', 'ip', 'list'],
    ['kafka', 'quota', 'ip', 'create', 'i', '--connection-creation-rate', '1'],
    ['kafka', 'quota', 'ip', 'update', 'i', '--connection-creation-rate', '1'],
    ['kafka', 'quota', 'ip', 'delete', 'i'],
  ]),
]);
