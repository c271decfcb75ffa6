// The command shell end to end: option precedence, exit statuses and their
// exact output, interrupts, and REST requests exactly as the deployment
// received them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import { after, before, beforeEach, test } from 'node:test';
import { spawn } from 'node:child_process';
import { basicAuth, cleanEnv, homeFor, makeHome, qv, qvBin, spawnQv, startFake, writeConfig } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake({ fixturesDir: null, pluginsDir: null });
});
after(() => fake.close());
beforeEach(() => {
  fake.reset();
  fake.reply({ method: 'GET', prefix: '/', body: { clusters: [] } });
});

const LIST = ['kafka', 'cluster', 'list', '-o', 'json'];

test('flag over each environment variable over the context; set-but-empty variables count', async () => {
  const home = makeHome();
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: `${fake.url}/ctx`, username: 'cu', password: 'cp', tenant: 'ct' } },
  });
  const cases = [
    { name: 'context alone', env: {}, args: [], path: '/ctx', auth: basicAuth('cu', 'cp'), tenant: 'ct' },
    {
      name: 'environment over context',
      env: { QV_BASE_URL: `${fake.url}/env`, QV_USERNAME: 'eu', QV_PASSWORD: 'ep', QV_TENANT: 'et' },
      args: [],
      path: '/env',
      auth: basicAuth('eu', 'ep'),
      tenant: 'et',
    },
    {
      name: 'flags over environment, also after the command words',
      env: { QV_BASE_URL: `${fake.url}/env`, QV_USERNAME: 'eu', QV_TENANT: 'et' },
      args: ['--base-url', `${fake.url}/flag`, '--username', 'fu', '--tenant-id', 'ft'],
      path: '/flag',
      auth: basicAuth('fu', 'cp'),
      tenant: 'ft',
    },
    { name: 'QV_TENANT_ID when QV_TENANT is unset', env: { QV_TENANT_ID: 'e2' }, args: [], path: '/ctx', auth: basicAuth('cu', 'cp'), tenant: 'e2' },
    {
      name: 'QV_TENANT set to empty hides QV_TENANT_ID and keeps the context',
      env: { QV_TENANT: '', QV_TENANT_ID: 'e2', QV_BASE_URL: '' },
      args: [],
      path: '/ctx',
      auth: basicAuth('cu', 'cp'),
      tenant: 'ct',
    },
  ];
  try {
    for (const c of cases) {
      fake.take();
      const r = await qv([...LIST, ...c.args], { home, env: c.env });
      assert.equal(r.code, 0, `${c.name}: ${r.stderr}`);
      const reqs = fake.take();
      assert.equal(reqs.length, 1, c.name);
      assert.equal(reqs[0].path, `${c.path}/kafka/v1/clusters`, c.name);
      assert.equal(reqs[0].headers.authorization, c.auth, c.name);
      assert.equal(reqs[0].headers['x-tenant-id'], c.tenant, c.name);
    }
  } finally {
    home.cleanup();
  }
});

test('exit statuses and the exact output of each', async () => {
  const home = homeFor(fake);
  try {
    const rootHelp = await qv(['--help'], { home });
    assert.equal(rootHelp.code, 0);
    assert.equal(rootHelp.stderr, '');
    assert.match(rootHelp.stdout, /^Usage: qv <command> \[flags\]\n/);
    assert.doesNotMatch(rootHelp.stdout, /platform/); // hidden

    const listHelp = await qv(['kafka', 'cluster', 'list', '-h'], { home });
    assert.equal(listHelp.code, 0);
    assert.match(listHelp.stdout, /^Usage: qv kafka cluster list \[flags\]\n\nList all Kafka clusters\n/);

    const cases = [
      { args: [], code: 80, stdout: `${rootHelp.stdout}\n`, stderr: /^qv: error: expected one of "kafka", .*\n$/ },
      { args: ['conf'], code: 80, stdout: `${rootHelp.stdout}\n`, stderr: /^qv: error: unexpected argument conf\n$/ },
      {
        args: ['kafka', 'cluster', 'list', '--limit', 'ten'],
        code: 80,
        stdout: `${listHelp.stdout}\n`,
        stderr: /^qv: error: --limit: invalid integer "ten"\n$/,
      },
      {
        args: ['k', 'cluster', 'list', '--auth', 'token'],
        code: 80,
        stdout: `${listHelp.stdout}\n`,
        stderr: /^qv: error: --auth must be one of "auto","basic","bearer" but got "token"\n$/,
      },
      {
        args: ['kafka', 'cluster', 'list', '--context', 'nope'],
        code: 1,
        stdout: `${listHelp.stdout}\n`,
        stderr: /^qv: error: no context "nope": configured contexts are test\n$/,
      },
      {
        args: ['kafka', 'cluster', 'list', '--sort-by', 'x:up'],
        code: 1,
        stdout: `${listHelp.stdout}\n`,
        stderr: /^qv: error: --sort-by "x:up": direction must be asc or desc\n$/,
      },
    ];
    for (const c of cases) {
      const r = await qv(c.args, { home });
      assert.equal(r.code, c.code, c.args.join(' '));
      assert.equal(r.stdout, c.stdout, c.args.join(' '));
      assert.match(r.stderr, c.stderr, c.args.join(' '));
    }

    // A command's own error is printed bare; a multi-line one stays as it is.
    fake.reply({ method: 'GET', path: '/kafka/v1/clusters', status: 403, body: { error: 'no tenant selected' } });
    const denied = await qv(LIST, { home });
    assert.equal(denied.code, 1);
    assert.equal(denied.stdout, '');
    assert.equal(
      denied.stderr,
      'HTTP 403: Authorization failed: insufficient permissions (no tenant selected)\n\n' +
        'Set a tenant for this context: `qv config switch tenant` to pick one, or `qv config set tenant-id <name>`.\n',
    );
  } finally {
    home.cleanup();
  }
});

test('an unparsable configuration file stops every command, version included', async () => {
  const home = makeHome();
  home.write('.qv/config.yaml', 'contexts:\n  a:\n    insecure: maybe\n');
  try {
    const r = await qv(['version'], { home });
    assert.equal(r.code, 1);
    assert.match(r.stderr, /^qv: error: parse config: yaml: line 3: cannot read "maybe" as a boolean for insecure\n$/);
  } finally {
    home.cleanup();
  }
});

test('version prints three lines and no banner when not on a terminal', async () => {
  const home = makeHome();
  try {
    const r = await qv(['version'], { home });
    assert.equal(r.code, 0);
    assert.match(r.stdout, /^Version: {4}\S+\nBuild Date: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\nCommit: {5}\S+\n$/);
  } finally {
    home.cleanup();
  }
});

// Runs qv with standard output on a pseudo-terminal (util-linux `script`).
function onTerminal(args, home) {
  return new Promise((resolve, reject) => {
    const cmd = [qvBin(), ...args].map((a) => `'${a}'`).join(' ');
    const child = spawn('script', ['-qec', cmd, '/dev/null'], { env: cleanEnv(home), stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    child.stdout.on('data', (c) => out.push(c));
    child.on('error', reject);
    child.on('close', (code) => resolve({ code, stdout: Buffer.concat(out).toString('utf8').replace(/\r\n/g, '\n') }));
  });
}

test('the banner heads the program help and version only on a terminal', async (t) => {
  const home = makeHome();
  try {
    const probe = await onTerminal(['version'], home).catch(() => null);
    if (!probe) {
      t.skip('script(1) is not available');
      return;
    }
    const cases = [
      [['--help'], true],
      [[], true], // a usage error of the program itself shows its help with the banner
      [['version'], true],
      [['kafka', '--help'], false],
    ];
    for (const [args, banner] of cases) {
      const r = await onTerminal(args, home);
      const firstLines = r.stdout.split('\n').slice(0, 8).join('\n');
      if (banner) {
        assert.match(firstLines, /^(.*\n){6}\n(Usage: qv|Version: )/, args.join(' '));
      } else {
        assert.match(r.stdout, /^Usage: qv kafka /, args.join(' '));
      }
    }
  } finally {
    home.cleanup();
  }
});

test('interrupt and terminate cancel the request in flight', async () => {
  fake.reply({ method: 'GET', path: '/kafka/v1/clusters', delayMs: 15000, body: { clusters: [] } });
  const home = homeFor(fake);
  try {
    for (const signal of ['SIGINT', 'SIGTERM']) {
      fake.take();
      const { child, done } = spawnQv(LIST, { home });
      for (let i = 0; i < 200 && fake.requests().length === 0; i++) await new Promise((r) => setTimeout(r, 25));
      assert.equal(fake.requests().length, 1, 'the request reached the fake');
      const sent = Date.now();
      child.kill(signal);
      const r = await done;
      assert.equal(r.signal, null, `${signal}: qv ends by itself, not by the signal`);
      assert.equal(r.code, 1, signal);
      assert.ok(Date.now() - sent < 5000, signal);
      assert.match(r.stderr, /^execute request: .*context canceled\n$/, signal);
    }
  } finally {
    home.cleanup();
  }
});

test('changes print the staged notice or their success line; row options only shape tables', async () => {
  const home = homeFor(fake, { cluster: 'c1' });
  try {
    const replies = [
      ['{"metadata":{"is_staged":true}}', 'Mutation staged for admin approval\n'],
      ['{"metadata":{"is_staged":"true"}}', 'Topic deleted.\n'],
      ['', 'Topic deleted.\n'],
      ['deleted', 'Topic deleted.\n'],
    ];
    for (const [body, stdout] of replies) {
      fake.reset();
      fake.reply({ method: 'DELETE', path: '/kafka/v1/clusters/c1/topics/t', body });
      const r = await qv(['kafka', 'topic', 'delete', 't'], { home });
      assert.equal(r.code, 0, r.stderr);
      assert.equal(r.stdout, stdout, body);
    }

    fake.reset();
    const clusters = [
      { id: 'c3', label: 'three', is_confluent: false },
      { id: 'c1', label: 'one', is_confluent: true },
      { id: 'c2', label: 'two', is_confluent: false },
    ];
    fake.reply({ method: 'GET', path: '/kafka/v1/clusters', body: { clusters } });
    const json = await qv(['kafka', 'cluster', 'list', '--limit', '1', '--sort-by', 'id', '-o', 'json'], { home });
    assert.equal(json.code, 0, json.stderr);
    assert.deepEqual(JSON.parse(json.stdout), { clusters });
    const table = await qv(['kafka', 'cluster', 'list', '--limit', '1', '--sort-by', 'id'], { home, env: { PAGER: 'false' } });
    assert.equal(table.code, 0, table.stderr);
    assert.match(table.stdout, /c1/);
    assert.doesNotMatch(table.stdout, /c2|c3/);
  } finally {
    home.cleanup();
  }
});

test('REST requests arrive exactly as sent', async () => {
  fake.reply({ method: '*', prefix: '/', body: { ok: true } });
  const home = homeFor(fake, { cluster: 'c1', tenant: 't1' });
  try {
    const cases = [
      { args: ['kafka', 'topic', 'get', 'a/b c', '-o', 'json'], method: 'GET', path: '/kafka/v1/clusters/c1/topics/a%2Fb%20c', body: '' },
      {
        args: ['kafka', 'topic', 'create', 't', '--partitions', '0x3', '--replication-factor', '1'],
        method: 'POST',
        path: '/kafka/v1/clusters/c1/topics',
        body: '{"configs":{},"partition_count":3,"replication_factor":1,"topic_name":"t"}',
      },
      { args: ['kafka', 'topic', 'delete', 't'], method: 'DELETE', path: '/kafka/v1/clusters/c1/topics/t', body: '' },
    ];
    for (const c of cases) {
      fake.take();
      const r = await qv(c.args, { home });
      assert.equal(r.code, 0, `${c.args.join(' ')}: ${r.stderr}`);
      const [req] = fake.take();
      assert.equal(req.method, c.method);
      assert.equal(req.path, c.path);
      assert.equal(req.body, c.body);
      assert.equal(req.headers.authorization, basicAuth('admin', 'secret'));
      assert.equal(req.headers['x-tenant-id'], 't1');
      assert.equal(req.headers['content-type'], c.body ? 'application/json' : undefined);
      assert.equal(req.headers.expect, undefined);
    }
  } finally {
    home.cleanup();
  }
  // The base URL is joined as it is: no slash added or removed, no dot
  // segments folded.
  const slash = homeFor(fake, { base_url: `${fake.url}/a/../b/./` });
  try {
    fake.take();
    const r = await qv([...LIST, '--debug'], { home: slash });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(fake.take()[0].path, '/a/../b/.//kafka/v1/clusters');
    assert.match(r.stderr, /^DEBUG: GET \/kafka\/v1\/clusters -> 200 \(\d+(\.\d+)?m?s\)\n$/);
    assert.doesNotMatch(r.stderr, /secret/);
  } finally {
    slash.cleanup();
  }
});

test('a server text in a --debug line is shown, never acted on', async () => {
  // A redirect to a scheme qv does not follow: the transport error quotes its
  // Location, which holds a clipboard write, a title change and a C1 CSI.
  const location = Buffer.concat([
    Buffer.from('gopher://x/\x1b]52;c;aGk=\x07\x1b]0;pwned\x07', 'latin1'),
    Buffer.from('\u009b2J', 'utf8'),
  ]);
  const server = net.createServer((sock) => {
    sock.once('data', () => {
      sock.end(Buffer.concat([
        Buffer.from('HTTP/1.1 302 Found\r\nLocation: ', 'latin1'),
        location,
        Buffer.from('\r\nContent-Length: 0\r\nConnection: close\r\n\r\n', 'latin1'),
      ]));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const home = makeHome();
  try {
    const url = `http://127.0.0.1:${server.address().port}`;
    const r = await qv([...LIST, '--debug', '--base-url', url, '--username', 'u', '--password', 'p'], { home });
    assert.equal(r.code, 1, r.stderr);
    const lines = r.stderr.split('\n');
    assert.match(lines[0], /^DEBUG: GET \/kafka\/v1\/clusters -> Get "gopher:\/\/x\/␛\]52;c;aGk=␇␛\]0;pwned␇.*2J": unsupported protocol scheme \(/);
    assert.match(lines[1], /^execute request: /);
    assert.doesNotMatch(r.stderr, /[\x00-\x09\x0b-\x1f\x7f-\x9f]/);
  } finally {
    server.close();
    home.cleanup();
  }
});

test('no base URL anywhere: the not-configured error', async () => {
  const home = makeHome();
  try {
    const r = await qv(LIST, { home });
    assert.equal(r.code, 1);
    assert.equal(r.stderr, 'qv is not configured — run `qv config configure` (or pass --base-url / set QV_BASE_URL)\n');
  } finally {
    home.cleanup();
  }
});

test('without a home directory the default config file is refused, not put in the working directory', async () => {
  const home = makeHome();
  const cwd = home.path('work');
  fs.mkdirSync(cwd);
  try {
    for (const HOME of [undefined, '', 'relative']) {
      for (const args of [['config', 'set', 'password', 'pw'], ['auth', 'login', '--status'], LIST]) {
        const r = await qv(args, { home, cwd, env: { HOME } });
        assert.equal(r.code, 1, `${HOME} ${args}`);
        assert.match(r.stderr, /^qv: error: no home directory for ~\/\.qv\/config\.yaml \(HOME is unset, empty or relative\): pass --config <file> or set QV_CONFIG\n$/m);
      }
    }
    assert.deepEqual(fs.readdirSync(cwd), []);

    // Either way of naming the file still works.
    let r = await qv(['config', 'set', 'base-url', fake.url], { home, cwd, env: { HOME: undefined, QV_CONFIG: home.path('q/config.yaml') } });
    assert.equal(r.code, 0, r.stderr);
    r = await qv(['--config', home.path('q/config.yaml'), ...LIST], { home, cwd, env: { HOME: undefined } });
    assert.equal(r.code, 0, r.stderr);
    assert.deepEqual(fs.readdirSync(cwd), []);
  } finally {
    home.cleanup();
  }
});

test('the config file is replaced atomically, 0600 in a 0700 directory', async (t) => {
  const probe = await qv(['--help'], { home: makeHome().dir });
  if (!/\n {2}config /.test(probe.stdout)) {
    t.skip('the config commands are not mounted in this build');
    return;
  }
  const home = makeHome();
  fs.rmSync(home.path('.qv'), { recursive: true });
  try {
    const r = await qv(['config', 'set', 'base-url', fake.url], { home });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(fs.statSync(home.path('.qv')).mode & 0o777, 0o700);
    assert.equal(fs.statSync(home.path('.qv/config.yaml')).mode & 0o777, 0o600);
    assert.deepEqual(fs.readdirSync(home.path('.qv')), ['config.yaml']);
    assert.match(home.read('.qv/config.yaml'), /^current_context: ("?)127\.0\.0\.1\1\ncontexts:\n {4}("?)127\.0\.0\.1\2:\n {8}base_url: http/);
  } finally {
    home.cleanup();
  }
});
