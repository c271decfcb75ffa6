// Table-driven checks of one-shot resource commands against the fake: each
// case runs qv once and compares the exit status, what qv printed and every
// request the fake received (method, raw path, body text, headers).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { basicAuth, homeFor, makeHome, qv, startFake, writeConfig } from './lib.mjs';

/// The cells of a box-drawn table, one array per text line between the side
/// borders (a multi-line row gives several), header line first.
export function tableCells(text) {
  return text
    .split('\n')
    .filter((l) => l.startsWith('│'))
    .map((l) => l.slice(1, -1).split('│').map((c) => c.trim()));
}

/// Contexts the cases may ask for by name.
const contexts = {
  default: { cluster: 'c1' },
  nocluster: {},
  tenant: { cluster: 'c1', tenant: 'acme' },
};

/// Runs `cases` as tests of one describe block named `name`. A case:
///   args      qv's arguments
///   ctx       'default' (cluster c1), 'nocluster', 'tenant', or 'none' (no config at all)
///   reply     scripted reply rule(s) for this case, over the fixtures
///   stdin     text for standard input (absent: /dev/null)
///   files     {relative name: content} written under HOME before the run
///   code      exit status (default 0)
///   out       exact standard output, or
///   table     the expected tableCells() of standard output
///   err       exact standard error (default ''); for code 80 only the
///             "qv: error: ..." line is compared
///   reqs      the requests the fake must have seen: [method, path] or
///             [method, path, body text]
///   headers   extra headers every request must carry ({name: value})
///   name      test name (default: the arguments)
export function runCases(name, cases) {
  describe(name, () => {
    let fake;
    const homes = {};
    before(async () => {
      fake = await startFake();
      for (const [k, ctx] of Object.entries(contexts)) homes[k] = homeFor(fake, ctx);
      homes.none = makeHome();
      writeConfig(homes.none, {});
    });
    after(async () => {
      await fake.close();
      for (const h of Object.values(homes)) h.cleanup();
    });

    for (const c of cases) {
      test(c.name ?? c.args.join(' '), async () => {
        fake.reset();
        if (c.reply) fake.reply(c.reply);
        const home = homes[c.ctx ?? 'default'];
        for (const [rel, text] of Object.entries(c.files ?? {})) home.write(rel, text);
        const r = await qv(c.args, { home, stdin: c.stdin, env: c.env });
        const code = c.code ?? 0;
        const reqs = fake.requests().map((q) => (q.body === '' ? [q.method, q.path] : [q.method, q.path, q.body]));
        const got = { code: r.code, reqs };
        const want = { code, reqs: c.reqs };
        if (code === 80) {
          got.err = r.stderr;
          want.err = `qv: error: ${c.err}\n`;
        } else {
          got.err = r.stderr;
          want.err = c.err === undefined ? '' : `${c.err}\n`;
        }
        if (c.out !== undefined) {
          got.out = r.stdout;
          want.out = c.out;
        } else if (c.table !== undefined) {
          got.table = tableCells(r.stdout);
          want.table = c.table;
        } else if (code === 1) {
          got.out = r.stdout;
          want.out = '';
        }
        assert.deepEqual(got, want);
        for (const q of fake.requests()) {
          assert.equal(q.headers.authorization, basicAuth('admin', 'secret'), `${q.method} ${q.path}: authorization`);
          const type = q.body === '' ? undefined : 'application/json';
          assert.equal(q.headers['content-type'], type, `${q.method} ${q.path}: content type`);
          for (const [h, v] of Object.entries(c.headers ?? {})) assert.equal(q.headers[h], v, `${q.method} ${q.path}: ${h}`);
          if (!c.headers?.['x-tenant-id']) assert.equal(q.headers['x-tenant-id'], undefined);
        }
      });
    }
  });
}

export const noCluster = '--cluster is required (or set a default with: qv config set cluster <id>)';
export const notConfigured = 'qv is not configured — run `qv config configure` (or pass --base-url / set QV_BASE_URL)';
export const staged = { body: { metadata: { is_staged: true } } };

/// Cases asserting that each command fails without a cluster and sends nothing.
export function noClusterCases(commands) {
  return commands.map((args) => ({ name: `no cluster: ${args.join(' ')}`, args, ctx: 'nocluster', code: 1, err: noCluster, reqs: [] }));
}
