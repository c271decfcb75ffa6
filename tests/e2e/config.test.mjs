// The config commands and the line-by-line set-up, run in a temporary HOME;
// the interactive set-up through tmux.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import { after, before, beforeEach, test } from 'node:test';
import { promisify } from 'node:util';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cleanEnv, makeHome, qv, qvBin, startFake, writeConfig } from './lib.mjs';

const browserDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'fake', 'bin');

const exec = promisify(execFile);
let fake;
before(async () => {
  fake = await startFake({ fixturesDir: null });
});
after(() => fake.close());
beforeEach(() => fake.reset());

const mode = (p) => fs.statSync(p).mode & 0o777;

test('set commands create and change contexts', async () => {
  const home = makeHome();
  fs.rmSync(home.path('.qv'), { recursive: true });
  const cfg = home.path('.qv/config.yaml');
  let r = await qv(['config', 'set', 'base-url', 'https://kafka.example:8443/api'], { home });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.stdout, `Saved: ${cfg}  →  base_url = https://kafka.example:8443/api\n`);
  assert.equal(home.read('.qv/config.yaml'),
    'current_context: kafka.example\ncontexts:\n    kafka.example:\n        base_url: https://kafka.example:8443/api\n');
  assert.equal(mode(cfg), 0o600);
  assert.equal(mode(home.path('.qv')), 0o700);

  // A new context named by --context; the current one stays; the password
  // given for this command only is not stored; --theme becomes the file's.
  r = await qv(['config', 'set', 'tenant', 't-1', '--context', 'other', '--theme', 'Catppuccin-Mocha'], {
    home, env: { QV_PASSWORD: 'from-env', QV_BASE_URL: 'http://o:1' },
  });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.stdout, `Saved: ${cfg}  →  tenant_id = t-1\n`);
  const text = home.read('.qv/config.yaml');
  assert.match(text, /^current_context: kafka\.example\ntheme: catppuccin-mocha\n/);
  assert.match(text, /    other:\n        base_url: http:\/\/o:1\n        tenant: t-1\n/);
  assert.doesNotMatch(text, /from-env/);

  r = await qv(['config', 'set', 'cluster', 'c9', '--clear'], { home });
  assert.equal(r.stdout, `Saved: ${cfg}  →  cluster_id cleared\n`);
  r = await qv(['config', 'set', 'password', 's3cret'], { home });
  assert.equal(r.stdout, `Saved: ${cfg}  →  password = ****\n`);
  assert.match(home.read('.qv/config.yaml'), /password: s3cret/);

  // A theme we don't have is refused before anything is stored.
  const before = home.read('.qv/config.yaml');
  r = await qv(['config', 'set', 'cluster', 'c1', '--theme', 'neon'], { home });
  assert.equal(r.code, 1);
  assert.match(r.stderr, /^unknown theme "neon" — available: /);
  assert.equal(home.read('.qv/config.yaml'), before);
  home.cleanup();
});

test('set: errors, ports and themes', async () => {
  const home = makeHome();
  const cases = [
    [['config', 'set', 'oidc-callback-port', '0'], 1, '', 'callback port 0 is out of range\n'],
    [['config', 'set', 'oidc-callback-port', '65536'], 1, '', 'callback port 65536 is out of range\n'],
    [['config', 'set', 'base-url', ''], 1, '', 'base_url is required\n'],
    [['config', 'set', 'base-url', 'zarvo.example:8443'], 1, '', 'base_url "zarvo.example:8443" is not an http or https URL with a host\n'],
    [['config', 'set', 'base-url', 'ftp://zarvo.example'], 1, '', 'base_url "ftp://zarvo.example" is not an http or https URL with a host\n'],
    [['config', 'set', 'base-url', 'https:///path'], 1, '', 'base_url "https:///path" is not an http or https URL with a host\n'],
    [['config', 'set', 'base-url', 'https://a b'], 1, '', 'base_url "https://a b" is not an http or https URL with a host\n'],
    [['config', 'set', 'base-url', 'http://h:port'], 1, '', 'base_url "http://h:port" is not an http or https URL with a host\n'],
    [['config', 'set', 'tenant'], 1, '', 'provide a value (e.g. `qv config set tenant-id <value>`) or --clear\n'],
    [['config', 'switch', 'context'], 1, '', 'no contexts configured — run `qv config configure`\n'],
  ];
  for (const [args, code, stdout, stderr] of cases) {
    const r = await qv(args, { home });
    assert.deepEqual([r.code, r.stdout, r.stderr], [code, stdout, stderr], args.join(' '));
  }
  assert.equal(fs.existsSync(home.path('.qv/config.yaml')), false);
  let r = await qv(['config', 'set', 'oidc-callback-port', 'abc'], { home });
  assert.equal(r.code, 80);
  r = await qv(['config', 'set', 'base-url', ' HTTPS://[::1]:8443/x \n'], { home });
  assert.equal(r.stdout, `Saved: ${home.path('.qv/config.yaml')}  →  base_url = HTTPS://[::1]:8443/x\n`);
  assert.match(home.read('.qv/config.yaml'), /base_url: HTTPS:\/\/\[::1\]:8443\/x\n/);
  r = await qv(['config', 'set', 'oidc-callback-port', '65535'], { home });
  assert.match(r.stdout, /→  oidc_callback_port = 65535\n$/);

  r = await qv(['config', 'set', 'theme'], { home });
  assert.equal(r.stdout.split('\n').filter((l) => l.startsWith('* ')).join(), '* qv-dark');
  r = await qv(['config', 'set', 'theme', 'QV-Light'], { home });
  assert.match(r.stdout, /→  theme = qv-light\n$/);
  r = await qv(['config', 'set', 'theme'], { home });
  assert.match(r.stdout, /^\* qv-light$/m);
  home.cleanup();
});

test('context list, show, use, rename, delete and switch', async () => {
  const home = makeHome();
  const cfg = home.path('.qv/config.yaml');
  let r = await qv(['config', 'context', 'list', '-o', 'json'], { home });
  assert.equal(r.stdout, `No contexts in ${cfg} — run \`qv config configure\`\n`);

  writeConfig(home, {
    current_context: 'a',
    contexts: {
      a: { base_url: 'http://a', username: 'u', password: 'pw', tenant: 't' },
      b: { base_url: 'http://b', oidc_client_id: 'cid', oidc_callback_port: 5000, insecure: true },
      c: { base_url: 'http://c' },
    },
  });
  r = await qv(['config', 'context', 'show', '-o', 'json'], { home });
  assert.equal(r.code, 0, r.stderr);
  assert.deepEqual(JSON.parse(r.stdout), {
    auth: 'basic', base_url: 'http://a', current: true, name: 'a', password: '****', tenant_id: 't', username: 'u',
  });
  r = await qv(['config', 'context', 'show', 'b', '-o', 'yaml'], { home });
  assert.match(r.stdout, /insecure: true\n/);
  assert.match(r.stdout, /oidc_callback_port: 5000\n/);
  r = await qv(['config', 'context', 'list', '-o', 'json'], { home });
  assert.deepEqual(JSON.parse(r.stdout).contexts.map((c) => [c.current, c.name, c.auth]),
    [['*', 'a', 'basic'], ['', 'b', 'openid'], ['', 'c', 'none']]);

  r = await qv(['config', 'switch', 'context'], { home });
  assert.equal(r.stderr, 'not a terminal — use `qv config context use <name>` (configured: a, b, c)\n');
  r = await qv(['config', 'context', 'use', 'c'], { home });
  assert.equal(r.stdout, 'Current context: c (http://c)\n');
  r = await qv(['config', 'context', 'rename', 'c', 'a'], { home });
  assert.equal(r.stderr, 'context "a" already exists\n');
  r = await qv(['config', 'context', 'rename', 'c', 'd'], { home });
  assert.equal(r.stdout, 'Renamed context c to d\n');
  r = await qv(['config', 'context', 'delete', 'd'], { home });
  assert.equal(r.stdout, 'Deleted context d\nNo current context — run `qv config context use <name>`\n');
  r = await qv(['config', 'context', 'delete', 'a'], { home });
  assert.equal(r.stdout, 'Deleted context a\nNo current context — run `qv config context use <name>`\n');
  // The one context left is current again when the file is next read.
  r = await qv(['config', 'context', 'show'], { home, env: { COLUMNS: '200' } });
  assert.match(r.stdout, /http:\/\/b/);
  r = await qv(['config', 'context', 'use', 'zz'], { home });
  assert.equal(r.stderr, 'no context "zz": configured contexts are b\n');
  home.cleanup();
});

test('configure reads its answers line by line when not on a terminal', async () => {
  const home = makeHome();
  const cfg = home.path('.qv/config.yaml');
  let r = await qv(['config', 'configure', '--context', 'prod'], {
    home, stdin: `${fake.url}\nadmin\npw\nyes\nt1\n`,
  });
  assert.equal(r.code, 0, r.stderr);
  assert.equal(r.stdout, `Base URL: Username: Password: Disable TLS verification [false]: Tenant ID: Cluster ID: Configuration saved to ${cfg} (context prod)\n`);
  assert.equal(home.read('.qv/config.yaml'),
    `current_context: prod\ncontexts:\n    prod:\n        base_url: ${fake.url}\n        username: admin\n        password: pw\n        insecure: true\n        tenant: t1\n`);

  // Presets come from the context: empty answers keep them.
  r = await qv(['config', 'configure', '--context', 'prod'], { home, stdin: '\n\nnew-pw\n\n\nc7\n' });
  assert.equal(r.code, 0, r.stderr);
  assert.match(r.stdout, /^Base URL \[http:.*\]: Username \[admin\]: Password \[\*\*\*\*\]: Disable TLS verification \[true\]: Tenant ID \[t1\]: Cluster ID: /);
  assert.match(home.read('.qv/config.yaml'), /password: new-pw\n        insecure: true\n        tenant: t1\n        cluster: c7\n/);
});

test('configure line mode needs a base URL and a username', async () => {
  const home = makeHome();
  let r = await qv(['config', 'configure'], { home, stdin: '\nuser\n\nn\n' });
  assert.equal(r.code, 1);
  assert.equal(r.stdout, 'Base URL: Username: Password: Disable TLS verification [false]: ');
  assert.equal(r.stderr, 'base_url is required\n');
  r = await qv(['config', 'configure'], { home, stdin: 'http://x\n' });
  assert.equal(r.stderr, 'username is required\n');
  assert.equal(fs.existsSync(home.path('.qv/config.yaml')), false);
  home.cleanup();
});

// The interactive set-up in a real terminal.
async function tmux(...args) {
  return (await exec('tmux', args)).stdout;
}
async function waitFor(session, re, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const screen = await tmux('capture-pane', '-p', '-t', session);
    if (re.test(screen)) return screen;
    if (Date.now() > end) throw new Error(`timed out waiting for ${re}; screen:\n${screen}`);
    await new Promise((res) => setTimeout(res, 100));
  }
}

test('configure on a terminal: connection check, tenant and cluster choice', async () => {
  const home = makeHome();
  fake.reply([
    { method: 'GET', path: '/user/v1', body: { tenants: ['alpha', 'beta'] } },
    { method: 'GET', path: '/kafka/v1/clusters', body: { clusters: [{ id: 'c1', label: 'One' }, { id: 'c2', label: '' }] } },
  ]);
  const session = `qv-cfg-${process.pid}`;
  const env = cleanEnv(home, { TERM: 'xterm-256color' });
  const envArgs = Object.entries(env).flatMap(([k, v]) => ['-e', `${k}=${v}`]);
  await tmux('new-session', '-d', '-s', session, '-x', '120', '-y', '40', ...envArgs,
    `${qvBin()} config configure --base-url ${fake.url}; echo "exit=$?"; sleep 30`);
  try {
    await waitFor(session, /Base URL \[/);
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Context name \[127\.0\.0\.1\]/);
    await tmux('send-keys', '-t', session, '-l', 'lab');
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Authentication/);
    await tmux('send-keys', '-t', session, 'Down');
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Disable TLS verification \[false\]/);
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Select tenant/);
    await tmux('send-keys', '-t', session, 'Down');
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Select cluster/);
    const screen = await waitFor(session, /c2 \(c2\)/);
    assert.match(screen, /One \(c1\)/);
    await tmux('send-keys', '-t', session, 'Down');
    await tmux('send-keys', '-t', session, 'Enter');
    const done = await waitFor(session, /exit=\d/);
    assert.match(done, /Configuration saved to .* \(context lab\)/);
    assert.match(done, /exit=0/);
  } finally {
    await tmux('kill-session', '-t', session).catch(() => {});
  }
  assert.equal(home.read('.qv/config.yaml'),
    `current_context: lab\ncontexts:\n    lab:\n        base_url: ${fake.url}\n        tenant: beta\n        cluster: c2\n`);
  const clusters = fake.requests().find((q) => q.path === '/kafka/v1/clusters');
  assert.equal(clusters.headers['x-tenant-id'], 'beta');
  home.cleanup();
});

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

test('configure on a terminal with browser sign-in, then tenant and cluster', async () => {
  const idp = fake.plugins.idp;
  const home = makeHome();
  const port = await freePort();
  writeConfig(home, { current_context: 'lab', contexts: { lab: { base_url: fake.url, oidc_callback_port: port } } });
  fake.reply([
    { method: 'GET', path: '/.well-known/oauth-protected-resource', body: idp.metadata() },
    { method: 'GET', path: '/user/v1', body: { tenants: ['only'] } },
    { method: 'GET', path: '/kafka/v1/clusters', body: { clusters: [{ id: 'c1', label: 'Main' }] } },
  ]);
  const session = `qv-oidc-${process.pid}`;
  const env = cleanEnv(home, { TERM: 'xterm-256color', PATH: `${browserDir}:${process.env.PATH}` });
  const envArgs = Object.entries(env).flatMap(([k, v]) => ['-e', `${k}=${v}`]);
  await tmux('new-session', '-d', '-s', session, '-x', '150', '-y', '50', ...envArgs,
    `PATH='${browserDir}':"$PATH" ${qvBin()} config configure; echo "exit=$?"; sleep 30`);
  try {
    await waitFor(session, /Base URL \[/);
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Context name \[lab\]/);
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, /Authentication/);
    await tmux('send-keys', '-t', session, 'Enter'); // OpenID Connect, the preset
    await waitFor(session, /OIDC client ID \(public\)/);
    await tmux('send-keys', '-t', session, '-l', 'qv-cli');
    await tmux('send-keys', '-t', session, 'Enter');
    await waitFor(session, new RegExp(`http://localhost:${port}/callback`));
    await waitFor(session, /Sign in with your browser now\?/);
    await tmux('send-keys', '-t', session, 'Enter');
    const done = await waitFor(session, /exit=\d/, 20000);
    assert.match(done, /Signed in as ann@example\.com/);
    assert.match(done, /Using tenant "only" \(only one available\)\./);
    assert.match(done, /Using cluster Main \(only one available\)\./);
    assert.match(done, /exit=0/);
  } finally {
    await tmux('kill-session', '-t', session).catch(() => {});
  }
  const text = home.read('.qv/config.yaml');
  assert.match(text, /oidc_client_id: qv-cli\n/);
  assert.match(text, /tenant: only\n        cluster: c1\n/);
  assert.match(home.read('.qv/tokens.yaml'), /access_token: access-/);
  // The tenant list was asked with the new bearer token (the first request
  // there was discovery's probe, which carries none).
  const tenants = fake.requests().filter((q) => q.path === '/user/v1').at(-1);
  assert.match(tenants.headers.authorization, /^Bearer access-/);
  home.cleanup();
});
