// qv platform (hidden) against the fake deployment.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeHome, qv } from './lib.mjs';
import { notConfigured, runCases, staged } from './resource_cases.mjs';

const P = '/admin/v1/temporary-policies';
const mutationRow = [['ID', 'EVENT TYPE', 'RESULT', 'VIA', 'TIMESTAMP', 'SUBJECTS'], ['m1', 'topic/create', 'ok', 'cli', '2026-12-14T09:00:00Z', 'c1, orders']];
const scheduledRow = [['ID', 'STATE', 'SCHEDULE', 'EVENT'], ['s1', 'PENDING', '2026-12-15T00:00:00Z', '{"type":"topic/delete"}']];
const create = ['platform', 'policy', 'create', '--duration-ms', '3600000', '--role', 'reader', '--effect', 'allow'];

runCases('platform', [
  {
    args: ['p', 'user', 'get'],
    ctx: 'nocluster',
    table: [['NAME', 'ROLES', 'TENANTS'], ['alice', 'admin, reader', 'acme, globex']],
    reqs: [['GET', '/user/v1']],
  },
  { args: ['platform', 'mutation', 'list'], table: mutationRow, reqs: [['GET', '/user/v1/mutations']] },
  { args: ['platform', 'mutation', 'get', 'm1'], table: mutationRow, reqs: [['GET', '/user/v1/mutations/m1']] },
  { args: ['platform', 'mutation', 'scheduled', 'list'], table: scheduledRow, reqs: [['GET', '/user/v1/scheduled-mutations']] },
  { args: ['platform', 'mutation', 'scheduled', 'get', 's1'], table: scheduledRow, reqs: [['GET', '/user/v1/scheduled-mutations/s1']] },
  {
    name: 'scheduled delete prints its line without a period, also with -o json',
    args: ['platform', 'mutation', 'scheduled', 'delete', 's1', '-o', 'json'],
    out: 'Scheduled mutation deleted\n',
    reqs: [['DELETE', '/user/v1/scheduled-mutations/s1']],
  },
  {
    args: ['platform', 'policy', 'list'],
    table: [['ID', 'CREATED TS', 'DURATION MS', 'POLICY'], ['p1', '1765702800000', '3600000', '{"effect":"allow","role":"reader"}']],
    reqs: [['GET', P]],
  },
  {
    name: 'policy get shows the object under temporary_policy with its keys as columns',
    args: ['platform', 'policy', 'get', 'p1'],
    table: [['CREATED TS', 'DURATION MS', 'ID'], ['1765702800000', '3600000', 'p1']],
    reqs: [['GET', `${P}/p1`]],
  },
  {
    args: [...create, '--action', 'topic/read', '--action', 'topic/write', '--resource', 'c1/orders'],
    out: 'Policy created.\n',
    reqs: [['POST', P, '{"duration_ms":3600000,"policy":{"actions":["topic/read","topic/write"],"effect":"allow","resource":["c1/orders"],"role":"reader"}}']],
  },
  {
    name: 'policy create: a comma splits resources unless escaped',
    args: [...create, '--action', 'a', '--resource', 'r1,r2', '--resource', 'x\\,y'],
    reply: { method: 'POST', path: P, ...staged },
    out: 'Mutation staged for admin approval\n',
    reqs: [['POST', P, '{"duration_ms":3600000,"policy":{"actions":["a"],"effect":"allow","resource":["r1","r2","x,y"],"role":"reader"}}']],
  },
  { args: ['platform', 'policy', 'delete', 'p1'], out: 'Policy deleted.\n', reqs: [['DELETE', `${P}/p1`]] },
  // errors
  { args: [...create, '--resource', 'r'], code: 80, err: 'missing flags: --action=STRING,...', reqs: [] },
  { args: [...create, '--action', 'a'], code: 80, err: 'missing flags: --resource=STRING,...', reqs: [] },
  {
    args: ['platform', 'policy', 'create', '--duration-ms', '1h', '--role', 'r', '--effect', 'e', '--action', 'a', '--resource', 'r'],
    code: 80,
    err: '--duration-ms: invalid integer "1h"',
    reqs: [],
  },
  { args: ['platform', 'policy', 'delete', '.'], code: 1, err: 'invalid id ".": a path segment cannot be empty, "." or ".."', reqs: [] },
  { args: ['platform', 'user', 'get'], ctx: 'none', code: 1, err: notConfigured, reqs: [] },
  {
    args: ['platform', 'policy', 'get', 'p9'],
    reply: { path: `${P}/p9`, body: { policy: {} } },
    code: 1,
    err: 'response has no "temporary_policy" key',
    reqs: [['GET', `${P}/p9`]],
  },
  {
    args: ['platform', 'mutation', 'get', 'm9'],
    reply: { path: '/user/v1/mutations/m9', status: 404 },
    code: 1,
    err: 'HTTP 404: Resource not found',
    reqs: [['GET', '/user/v1/mutations/m9']],
  },
]);

test('platform is left out of the root help but has help of its own', async () => {
  const home = makeHome();
  try {
    const root = await qv(['--help'], { home });
    assert.equal(root.code, 0);
    assert.match(root.stdout, /\n {2}kafka /);
    assert.doesNotMatch(root.stdout, /platform|mutation/);
    const own = await qv(['platform', '--help'], { home });
    assert.equal(own.code, 0);
    for (const word of ['user', 'mutation', 'policy']) assert.match(own.stdout, new RegExp(`\\n {2}${word} `));
  } finally {
    home.cleanup();
  }
});
