// qv kafka schema against the fake deployment: the registry is resolved from
// the deployment's list first, then the Confluent or AWS Glue request is made.
import { runCases } from './resource_cases.mjs';

const LIST = '/schema_registry/v1/registries';
const CF = '/schema_registry/v1/confluent/registries/sr1';
const GL = '/schema_registry/v1/glue/registries/g1';
const list = ['GET', LIST];
const registries = (...items) => ({ method: 'GET', path: LIST, body: { registries: items } });
const glue = registries({ id: 'g1', label: 'Glue', type: 'aws_glue' });
const two = registries({ id: 'b', label: 'Second', type: 'aws_glue' }, { id: 'a', label: 'First', type: 'confluent_schema' });
const created = [['ID'], ['7']];
const schema = '{"type":"string"}';
const schemaJSON = JSON.stringify(schema);

runCases('kafka schema: Confluent registry', [
  {
    name: 'registry list makes one request and needs no cluster',
    args: ['kafka', 'schema', 'registry', 'list'],
    ctx: 'nocluster',
    table: [['ID', 'LABEL', 'TYPE'], ['sr1', 'Main registry', 'confluent_schema']],
    reqs: [list],
  },
  {
    name: 'the only registry is used without --registry',
    args: ['kafka', 'schema', 'subject', 'list'],
    table: [['SUBJECT NAME', 'IS SOFT DELETED'], ['orders-value', 'false']],
    reqs: [list, ['GET', `${CF}/subjects`]],
  },
  {
    args: ['kafka', 'schema', 'subject', 'get', 'orders-value', '--registry', 'sr1'],
    table: [['SUBJECT NAME', 'SCHEMA TYPE', 'COMPATIBILITY', 'VERSION'], ['orders-value', 'AVRO', 'BACKWARD', '3']],
    reqs: [list, ['GET', `${CF}/subjects/orders-value`]],
  },
  {
    name: 'subject create with inline schema and references; reference numbers keep every digit',
    args: ['kafka', 'schema', 'subject', 'create', 'orders-value', '--schema-type', 'AVRO', '--schema', schema,
      '--references', '[{"version":9007199254740993,"name":"x","subject":"s<"}]'],
    table: created,
    reqs: [list, ['POST', `${CF}/subjects`,
      `{"references":[{"name":"x","subject":"s\\u003c","version":9007199254740993}],"schema":${schemaJSON},"schema_type":"AVRO","subject_name":"orders-value"}`]],
  },
  {
    name: 'subject create reads the schema from a file, line breaks included',
    args: ['kafka', 'schema', 'subject', 'create', 's', '--schema-type', 'avro', '--schema', '@schema.avsc'],
    files: { 'schema.avsc': '{\n  "type": "string"\n}\n' },
    table: created,
    reqs: [list, ['POST', `${CF}/subjects`, '{"schema":"{\\n  \\"type\\": \\"string\\"\\n}\\n","schema_type":"avro","subject_name":"s"}']],
  },
  {
    name: 'version create reads the schema from standard input, references from a file',
    args: ['kafka', 'schema', 'version', 'create', 's', '--schema', '-', '--references', '@refs.json'],
    stdin: '{\n  "type": "string"\n}\n',
    files: { 'refs.json': '[]' },
    table: [['ID'], ['8']],
    reqs: [list, ['POST', `${CF}/subjects/s/versions`, '{"references":[],"schema":"{\\n  \\"type\\": \\"string\\"\\n}\\n"}']],
  },
  { args: ['kafka', 'schema', 'subject', 'delete', 'a b'], out: 'Subject deleted.\n', reqs: [list, ['DELETE', `${CF}/subjects/a%20b`]] },
  {
    args: ['kafka', 'schema', 'version', 'list', 's'],
    table: [['VERSION', 'IS SOFT DELETED'], ['1', 'true'], ['2', 'false']],
    reqs: [list, ['GET', `${CF}/subjects/s/versions`]],
  },
  {
    args: ['kafka', 'schema', 'version', 'get', 's', 'latest'],
    table: [['VERSION', 'SCHEMA TYPE', 'SCHEMA'], ['2', 'AVRO', schema]],
    reqs: [list, ['GET', `${CF}/subjects/s/versions/latest`]],
  },
  { args: ['kafka', 'schema', 'version', 'delete', 's', '2'], out: 'Version deleted.\n', reqs: [list, ['DELETE', `${CF}/subjects/s/versions/2`]] },
  {
    name: 'compatibility is sent as typed',
    args: ['kafka', 'schema', 'compatibility', 'update', 's', 'backward_Transitive', '--registry-id', 'sr1'],
    table: [['COMPATIBILITY'], ['FULL']],
    reqs: [list, ['PUT', `${CF}/subjects/s/compatibility`, '{"compatibility":"backward_Transitive"}']],
  },
  {
    args: ['kafka', 'schema', 'validate', 's', '--schema', schema],
    table: [['IS COMPATIBLE'], ['true']],
    reqs: [list, ['POST', `${CF}/subjects/s/validate-schema`, `{"schema":${schemaJSON}}`]],
  },
  // errors after the list, before the command's own request
  ...[
    [['--references', '[1,'], 'invalid --references JSON: unexpected end of JSON input'],
    [['--references', '[] x'], "invalid --references JSON: invalid character 'x' after top-level value"],
    [['--schema', '@missing.avsc'], 'failed to read file "missing.avsc": open missing.avsc: no such file or directory'],
    [['--schema', '@'], 'failed to read file "": open : no such file or directory'],
  ].map(([flags, err]) => ({
    args: ['kafka', 'schema', 'validate', 's', '--schema', schema, ...flags],
    code: 1,
    err,
    reqs: [list],
  })),
  {
    name: 'schema and references both from standard input: the references find nothing left',
    args: ['kafka', 'schema', 'subject', 'create', 's', '--schema-type', 'AVRO', '--schema', '-', '--references', '-'],
    stdin: '[]',
    code: 1,
    err: 'invalid --references JSON: unexpected end of JSON input',
    reqs: [list],
  },
  { args: ['kafka', 'schema', 'subject', 'get', '..'], code: 1, err: 'invalid subject "..": a path segment cannot be empty, "." or ".."', reqs: [list] },
  { args: ['kafka', 'schema', 'subject', 'create', 's', '--schema', 'x'], code: 80, err: 'missing flags: --schema-type=STRING', reqs: [] },
  { args: ['kafka', 'schema', 'validate', 's'], code: 80, err: 'missing flags: --schema=STRING', reqs: [] },
]);

runCases('kafka schema: AWS Glue registry', [
  {
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: glue,
    table: [['SUBJECT NAME', 'ARN'], ['orders-value', 'arn:aws:glue:eu-west-1:1:schema/r/orders-value']],
    reqs: [list, ['GET', `${GL}/subjects`]],
  },
  {
    args: ['kafka', 'schema', 'subject', 'get', 'orders-value'],
    reply: glue,
    table: [['SUBJECT NAME', 'SCHEMA TYPE', 'COMPATIBILITY', 'VERSION', 'ARN'], ['orders-value', 'AVRO', 'BACKWARD', '3', 'arn:x']],
    reqs: [list, ['GET', `${GL}/subjects/orders-value`]],
  },
  {
    args: ['kafka', 'schema', 'subject', 'create', 's', '--schema-type', 'AVRO', '--schema', schema],
    reply: glue,
    table: created,
    reqs: [list, ['POST', `${GL}/subjects`, `{"schema":${schemaJSON},"schema_type":"AVRO","subject_name":"s"}`]],
  },
  { args: ['kafka', 'schema', 'subject', 'delete', 's'], reply: glue, out: 'Subject deleted.\n', reqs: [list, ['DELETE', `${GL}/subjects/s`]] },
  {
    args: ['kafka', 'schema', 'version', 'list', 's'],
    reply: glue,
    table: [['VERSION', 'STATUS'], ['1', 'AVAILABLE']],
    reqs: [list, ['GET', `${GL}/subjects/s/versions`]],
  },
  {
    args: ['kafka', 'schema', 'version', 'get', 's', '1'],
    reply: glue,
    table: [['VERSION', 'SCHEMA TYPE', 'SCHEMA'], ['2', 'AVRO', schema]],
    reqs: [list, ['GET', `${GL}/subjects/s/versions/1`]],
  },
  {
    args: ['kafka', 'schema', 'version', 'create', 's', '--schema', schema],
    reply: glue,
    table: [['ID'], ['8']],
    reqs: [list, ['POST', `${GL}/subjects/s/versions`, `{"schema":${schemaJSON}}`]],
  },
  { args: ['kafka', 'schema', 'version', 'delete', 's', '1'], reply: glue, out: 'Version deleted.\n', reqs: [list, ['DELETE', `${GL}/subjects/s/versions/1`]] },
  {
    args: ['kafka', 'schema', 'compatibility', 'update', 's', 'FULL'],
    reply: glue,
    table: [['COMPATIBILITY'], ['FULL']],
    reqs: [list, ['PUT', `${GL}/subjects/s/compatibility`, '{"compatibility":"FULL"}']],
  },
  {
    name: 'references are refused before the named file is read',
    args: ['kafka', 'schema', 'subject', 'create', 's', '--schema-type', 'AVRO', '--schema', schema, '--references', '@missing.json'],
    reply: glue,
    code: 1,
    err: '--references is not supported by AWS Glue registries',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'version', 'create', 's', '--schema', schema, '--references', '[]'],
    reply: glue,
    code: 1,
    err: '--references is not supported by AWS Glue registries',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'validate', 's', '--schema', schema],
    reply: glue,
    code: 1,
    err: 'AWS Glue registries do not support schema validation',
    reqs: [list],
  },
]);

runCases('kafka schema: resolving --registry', [
  {
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: two,
    code: 1,
    err: '--registry is required; this deployment has 2 registries: a (First), b (Second)',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'subject', 'list', '--registry', 'b'],
    reply: two,
    table: [['SUBJECT NAME', 'ARN'], ['orders-value', 'arn:aws:glue:eu-west-1:1:schema/r/orders-value']],
    reqs: [list, ['GET', '/schema_registry/v1/glue/registries/b/subjects']],
  },
  {
    name: 'ids compare exactly',
    args: ['kafka', 'schema', 'subject', 'list', '--registry', 'SR1'],
    code: 1,
    err: 'no schema registry "SR1"; this deployment has: sr1 (Main registry)',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'version', 'list', 's', '--registry', 'sr1'],
    reply: registries(),
    code: 1,
    err: 'this deployment has no schema registries',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: registries({ id: 'x', label: 'X', type: 'kafka_native' }),
    code: 1,
    err: 'registry x has unknown type "kafka_native"',
    reqs: [list],
  },
  {
    name: 'registry list still shows a registry of unknown type',
    args: ['kafka', 'schema', 'registry', 'list'],
    reply: registries({ id: 'x', label: 'X', type: 'kafka_native' }),
    table: [['ID', 'LABEL', 'TYPE'], ['x', 'X', 'kafka_native']],
    reqs: [list],
  },
  {
    name: 'a registry id that would leave its path segment is refused',
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: registries({ id: '..', label: 'Odd', type: 'confluent_schema' }),
    code: 1,
    err: 'invalid --registry "..": a path segment cannot be empty, "." or ".."',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: { method: 'GET', path: LIST, body: { registries: { id: 'a' } } },
    code: 1,
    err: 'reading the schema registry list: registries: expected array, got object',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: { method: 'GET', path: LIST, status: 503, body: { error: 'registry service down' } },
    code: 1,
    err: 'HTTP 503: registry service down',
    reqs: [list],
  },
  {
    name: 'server text in errors shows its control characters instead of acting on the terminal',
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: { method: 'GET', path: LIST, status: 500, body: { error: 'down\u001b]52;c;cXY=\u0007\u001b[2J\r\u009b1m' } },
    code: 1,
    err: 'HTTP 500: down␛]52;c;cXY=␇␛[2J␍\\u009b1m',
    reqs: [list],
  },
  {
    args: ['kafka', 'schema', 'subject', 'list'],
    reply: registries({ id: 'a\u001b]0;title\u0007', label: 'L\u001b[2J', type: 'confluent_schema' }, { id: 'b', label: 'B', type: 'aws_glue' }),
    code: 1,
    err: '--registry is required; this deployment has 2 registries: a␛]0;title␇ (L␛[2J), b (B)',
    reqs: [list],
  },
]);
