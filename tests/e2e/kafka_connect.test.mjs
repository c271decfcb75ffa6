// qv kafka connect against the fake deployment.
import { notConfigured, runCases, staged } from './resource_cases.mjs';

const A = '/connect/v1/apache/cc1';
const row = [['NAME', 'TYPE', 'STATE', 'CLASS', 'WORKER ID'], ['files', 'source', 'RUNNING', 'io.example.FileSource', 'w1:8083']];
const asIs = [['NAME', 'TYPE'], ['files', 'source']];

runCases('kafka connect', [
  {
    name: 'cluster list needs no Connect cluster and no Kafka cluster',
    args: ['kafka', 'connect', 'cluster', 'list'],
    ctx: 'nocluster',
    table: [['ID', 'LABEL', 'TYPE'], ['cc1', 'Connect One', 'apache']],
    reqs: [['GET', '/connect/v1/clusters']],
  },
  {
    args: ['kafka', 'connect', 'plugin', 'list', '--connect', 'cc1'],
    ctx: 'nocluster',
    table: [['CLASS', 'TYPE', 'VERSION'], ['io.example.FileSource', 'source', '1.2.0'], ['io.example.HttpSink', 'sink', '0.9']],
    reqs: [['GET', `${A}/connector-plugins`]],
  },
  {
    name: 'plugin validate: a dotted class is sent unescaped, the pairs are the whole body',
    args: ['kafka', 'connect', 'plugin', 'validate', 'io.example.FileSource', '--connect-id', 'cc1', '--set', 'tasks.max=1', '--set', 'file=/tmp/x'],
    table: [['ERROR COUNT', 'NAME'], ['0', 'io.example.FileSource']],
    reqs: [['PUT', `${A}/connector-plugins/io.example.FileSource/config/validate`, '{"file":"/tmp/x","tasks.max":"1"}']],
  },
  { args: ['kafka', 'connect', 'connector', 'list', '--connect', 'cc1'], table: row, reqs: [['GET', `${A}/connectors`]] },
  { args: ['kafka', 'connect', 'connector', 'get', 'files', '--connect', 'cc1'], table: row, reqs: [['GET', `${A}/connectors/files`]] },
  {
    name: 'connector create: config pairs sorted, name last',
    args: ['kafka', 'connect', 'connector', 'create', 'files', '--connect', 'cc1', '--set', 'tasks.max=1', '--set', 'connector.class=X'],
    table: asIs,
    reqs: [['POST', `${A}/connectors`, '{"config":{"connector.class":"X","tasks.max":"1"},"name":"files"}']],
  },
  {
    args: ['kafka', 'connect', 'connector', 'delete', 'my connector/1', '--connect', 'cc1'],
    out: 'Connector deleted.\n',
    reqs: [['DELETE', `${A}/connectors/my%20connector%2F1`]],
  },
  {
    name: 'connector config get makes one row per key, sorted',
    args: ['kafka', 'connect', 'connector', 'config', 'get', 'files', '--connect', 'cc1'],
    table: [['NAME', 'VALUE'], ['connector.class', 'io.example.FileSource'], ['tasks.max', '1']],
    reqs: [['GET', `${A}/connectors/files/config`]],
  },
  {
    args: ['kafka', 'connect', 'connector', 'config', 'update', 'files', '--connect', 'cc1', '--set', 'b=2;a=1'],
    table: asIs,
    reqs: [['PUT', `${A}/connectors/files/config`, '{"a":"1","b":"2"}']],
  },
  ...[
    ['stop', 'PUT', 'Connector stopped.'],
    ['restart', 'POST', 'Connector restarted.'],
    ['pause', 'PUT', 'Connector paused.'],
    ['resume', 'PUT', 'Connector resumed.'],
  ].map(([verb, method, line]) => ({
    args: ['kafka', 'connect', 'connector', verb, 'files', '--connect', 'cc1'],
    out: `${line}\n`,
    reqs: [[method, `${A}/connectors/files/${verb}`]],
  })),
  {
    args: ['kafka', 'connect', 'connector', 'pause', 'files', '--connect', 'cc1'],
    reply: { method: 'PUT', path: `${A}/connectors/files/pause`, ...staged },
    out: 'Mutation staged for admin approval\n',
    reqs: [['PUT', `${A}/connectors/files/pause`]],
  },
  {
    args: ['kafka', 'connect', 'task', 'list', 'files', '--connect', 'cc1', '--sort-by', 'state:desc'],
    table: [['ID', 'STATE', 'WORKER ID'], ['0', 'RUNNING', 'w1:8083'], ['1', 'FAILED', 'w2:8083']],
    reqs: [['GET', `${A}/connectors/files/tasks`]],
  },
  {
    args: ['kafka', 'connect', 'task', 'status', 'files', '1', '--connect', 'cc1'],
    table: [['ID', 'STATE', 'WORKER ID', 'TRACE'], ['1', 'FAILED', 'w2:8083', 'boom']],
    reqs: [['GET', `${A}/connectors/files/tasks/1/status`]],
  },
  {
    args: ['kafka', 'connect', 'task', 'restart', 'files', '1', '--connect', 'cc1'],
    out: 'Task restarted.\n',
    reqs: [['POST', `${A}/connectors/files/tasks/1/restart`]],
  },
  // errors
  ...[
    ['plugin', 'list'],
    ['plugin', 'validate', 'P', '--set', 'a=1'],
    ['connector', 'list'],
    ['connector', 'get', 'x'],
    ['connector', 'create', 'x', '--set', 'a=1'],
    ['connector', 'delete', 'x'],
    ['connector', 'config', 'get', 'x'],
    ['connector', 'config', 'update', 'x', '--set', 'a=1'],
    ['connector', 'stop', 'x'],
    ['connector', 'restart', 'x'],
    ['connector', 'pause', 'x'],
    ['connector', 'resume', 'x'],
    ['task', 'list', 'x'],
    ['task', 'status', 'x', '0'],
    ['task', 'restart', 'x', '0'],
  ].map((words) => ({ args: ['kafka', 'connect', ...words], code: 80, err: 'missing flags: --connect=STRING', reqs: [] })),
  { args: ['kafka', 'connect', 'connector', 'create', 'x', '--connect', 'cc1'], code: 80, err: 'missing flags: --set=KEY=VALUE;...', reqs: [] },
  { args: ['kafka', 'connect', 'connector', 'create', 'x', '--connect', 'cc1', '--set', 'a'], code: 80, err: '--set: expected key=value, got "a"', reqs: [] },
  {
    name: 'without a base URL the request fails as not configured, not for a cluster',
    args: ['kafka', 'connect', 'connector', 'list', '--connect', 'cc1'],
    ctx: 'none',
    code: 1,
    err: notConfigured,
    reqs: [],
  },
  { args: ['kafka', 'connect', 'connector', 'list', '--connect', '..'], code: 1, err: 'invalid --connect "..": a path segment cannot be empty, "." or ".."', reqs: [] },
  { args: ['kafka', 'connect', 'task', 'restart', 'files', '', '--connect', 'cc1'], code: 1, err: 'invalid task-id "": a path segment cannot be empty, "." or ".."', reqs: [] },
  {
    args: ['kafka', 'connect', 'connector', 'config', 'get', 'files', '--connect', 'cc1'],
    reply: { path: `${A}/connectors/files/config`, body: { config: ['a'] } },
    code: 1,
    err: 'expected map, got array',
    reqs: [['GET', `${A}/connectors/files/config`]],
  },
  {
    args: ['kafka', 'connect', 'connector', 'restart', 'files', '--connect', 'cc1'],
    reply: { method: 'POST', path: `${A}/connectors/files/restart`, status: 500, body: { error: 'worker down' } },
    code: 1,
    err: 'HTTP 500: worker down',
    reqs: [['POST', `${A}/connectors/files/restart`]],
  },
]);
