// Browser sign-in end to end: discovery on the fake deployment, a fake
// identity provider, a fake browser on PATH, the token store and the bearer
// token on later REST calls.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { homeFor, qv, spawnQv, startFake, waitUntil } from './lib.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const browserDir = path.join(here, '..', 'fake', 'bin');

let fake;
let idp;
before(async () => {
  fake = await startFake({ fixturesDir: null });
  idp = fake.plugins.idp;
});
after(() => fake.close());
beforeEach(() => fake.reset());

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Advertises the provider the way a deployment does: a 401 challenge naming
// the metadata document.
function advertise(extra = {}) {
  fake.reply([
    { method: 'GET', path: '/', status: 401, headers: { 'www-authenticate': `Bearer realm="x", Resource_Metadata = "${fake.url}/meta"` } },
    { method: 'GET', path: '/meta', body: idp.metadata(extra) },
  ]);
}

async function login(home, args = [], env = {}) {
  const browserLog = home.path('browser.log');
  const port = await freePort();
  const r = await qv(['auth', 'login', '--callback-port', String(port), ...args], {
    home,
    env: { PATH: `${browserDir}:${process.env.PATH}`, QV_FAKE_BROWSER_LOG: browserLog, ...env },
    timeoutMs: 30000,
  });
  // The browser is not waited for by qv: once qv has launched it, wait for
  // its log (a line is complete once its newline is there).
  const written = () => fs.existsSync(browserLog) && fs.readFileSync(browserLog, 'utf8').endsWith('\n');
  if (/Attempting to open your default browser/.test(r.stderr)) {
    await waitUntil(written, 'the browser log', 10000).catch(() => {});
  }
  const visits = written()
    ? fs.readFileSync(browserLog, 'utf8').trim().split('\n').map((l) => JSON.parse(l))
    : [];
  return { ...r, page: visits.at(-1), port };
}

test('a full sign-in stores the tokens, the learnt client id, and prints who signed in', async () => {
  const home = homeFor(fake, { username: '', password: '' });
  advertise({ scopes_supported: ['email', 'openid', 'offline_access'], audience: 'api://x' });
  const r = await login(home);
  assert.equal(r.code, 0, r.stderr);
  assert.match(r.stdout, /^Signed in as ann@example\.com \(ops, dev\) — access token expires in 1h0m0s \(\d\d:\d\d\)\n$/);
  assert.match(r.stderr, new RegExp(`Using the identity provider advertised by ${fake.url}\\.`));
  assert.match(r.stderr, /Tokens stored in .*tokens\.yaml for http:\/\/127\.0\.0\.1:\d+\.\n/);

  // The authorization request: keys in order, scopes from the metadata.
  const auth = fake.requests().find((q) => q.path === '/idp/authorize');
  const keys = [...new URLSearchParams(auth.query).keys()];
  assert.deepEqual(keys, ['audience', 'client_id', 'code_challenge', 'code_challenge_method', 'redirect_uri', 'resource', 'response_type', 'scope', 'state']);
  const q = new URLSearchParams(auth.query);
  assert.equal(q.get('scope'), 'openid email offline_access');
  assert.equal(q.get('redirect_uri'), `http://localhost:${r.port}/callback`);
  assert.equal(r.page.status, 200);
  assert.match(r.page.body, /You&apos;re signed in/);

  const tokens = home.path('.qv/tokens.yaml');
  assert.equal(fs.statSync(tokens).mode & 0o777, 0o600);
  const stored = fs.readFileSync(tokens, 'utf8');
  assert.match(stored, /^tokens:\n    http:\/\/127\.0\.0\.1:\d+:\n        access_token: access-\d+\n/);
  assert.match(home.read('.qv/config.yaml'), /oidc_client_id: qv-cli/);
  // The exchange's reply is never shown.
  assert.doesNotMatch(r.stdout + r.stderr, /access-\d+|refresh-\d+/);

  // A REST call now carries the bearer token instead of Basic credentials.
  fake.reply({ method: 'GET', path: '/kafka/v1/clusters', body: { clusters: [] } });
  const list = await qv(['kafka', 'cluster', 'list', '-o', 'json'], { home });
  assert.equal(list.code, 0, list.stderr);
  const access = stored.match(/access_token: (\S+)/)[1];
  assert.equal(fake.last().headers.authorization, `Bearer ${access}`);
  home.cleanup();
});

test('an expiring token is refreshed before the request and saved', async () => {
  const home = homeFor(fake, { username: '', password: '' });
  idp.grantRefresh('r-old');
  home.write('.qv/tokens.yaml', `tokens:\n    ${fake.url}:\n        access_token: stale\n        refresh_token: r-old\n        expiry: 2020-01-01T00:00:00Z\n        issuer: ${idp.issuer()}\n        client_id: qv-cli\n        token_endpoint: ${idp.issuer()}/token\n`, 0o644);
  fake.reply({ method: 'GET', path: '/kafka/v1/clusters', body: { clusters: [] } });
  const r = await qv(['kafka', 'cluster', 'list', '-o', 'json'], { home });
  assert.equal(r.code, 0, r.stderr);
  const stored = home.read('.qv/tokens.yaml');
  const access = stored.match(/access_token: (\S+)/)[1];
  assert.notEqual(access, 'stale');
  assert.equal(fake.last().headers.authorization, `Bearer ${access}`);
  assert.equal(fs.statSync(home.path('.qv/tokens.yaml')).mode & 0o777, 0o600);
  assert.deepEqual(idp.exchanges().map((e) => e.grant_type), ['refresh_token']);

  // A refresh the provider refuses ends the session.
  idp.set({ rejectRefresh: true });
  home.write('.qv/tokens.yaml', stored.replace(/expiry: \S+/, 'expiry: 2020-01-01T00:00:00Z'));
  const bad = await qv(['kafka', 'cluster', 'list', '--auth', 'bearer'], { home });
  assert.equal(bad.code, 1);
  assert.equal(bad.stderr, 'bearer token: session expired — run `qv auth login` (oidc: refresh token rejected (invalid_grant))\n');
  home.cleanup();
});

test('a token file kept elsewhere and linked in is refreshed where it lives', async () => {
  const home = homeFor(fake, { username: '', password: '' });
  idp.grantRefresh('r-linked');
  const entry = (refresh) => `tokens:\n    ${fake.url}:\n        access_token: stale\n        refresh_token: ${refresh}\n        expiry: 2020-01-01T00:00:00Z\n        issuer: ${idp.issuer()}\n        client_id: qv-cli\n        token_endpoint: ${idp.issuer()}/token\n`;
  home.write('dotfiles/tokens.yaml', entry('r-linked'));
  fs.symlinkSync('../dotfiles/tokens.yaml', home.path('.qv/tokens.yaml'));
  fake.reply({ method: 'GET', path: '/kafka/v1/clusters', body: { clusters: [] } });
  try {
    const first = await qv(['kafka', 'cluster', 'list', '-o', 'json'], { home });
    assert.equal(first.code, 0, first.stderr);
    assert.ok(fs.lstatSync(home.path('.qv/tokens.yaml')).isSymbolicLink());
    const saved = home.read('dotfiles/tokens.yaml');
    const refresh = saved.match(/refresh_token: (\S+)/)[1];
    assert.notEqual(refresh, 'r-linked');
    assert.equal(fs.statSync(home.path('dotfiles/tokens.yaml')).mode & 0o777, 0o600);
    assert.deepEqual(fs.readdirSync(home.path('dotfiles')), ['tokens.yaml']);

    // The next run refreshes with the token the last one stored.
    home.write('dotfiles/tokens.yaml', entry(refresh));
    const second = await qv(['kafka', 'cluster', 'list', '-o', 'json', '--auth', 'bearer'], { home });
    assert.equal(second.code, 0, second.stderr);
    assert.deepEqual(idp.exchanges().map((e) => e.refresh_token), ['r-linked', refresh]);
  } finally {
    home.cleanup();
  }
});

test('sign-in failures show their texts and pages', async () => {
  const cases = [
    {
      name: 'state mismatch',
      env: { QV_FAKE_BROWSER_MODE: 'tamper-state' },
      stderr: /oidc login: state mismatch on redirect\n$/,
      status: 400,
      page: /Sign-in could not be completed/,
    },
    {
      name: 'provider error',
      set: { authorizeError: { error: 'access_denied' } },
      stderr: /oidc login: access_denied: \n$/,
      status: 400,
      page: /You, or a provider policy, declined the sign-in/,
    },
    {
      name: 'exchange failure',
      set: { tokenReply: { status: 401, body: { error: 'invalid_client', error_description: 'no such client' } } },
      stderr: /oidc token request: invalid_client: no such client\n$/,
      status: 502,
      page: /Signed in, but qv could not collect your tokens/,
    },
    {
      name: 'bad token reply',
      set: { tokenReply: { status: 200, body: { access_token: 'leak-me', expires_in: 'soon' } } },
      stderr: /oidc token request: 200 OK: \{"access_token":"\[redacted\]","expires_in":"soon"\}\n$/,
      status: 502,
      page: /\[redacted\]/,
    },
  ];
  for (const c of cases) {
    fake.reset();
    advertise();
    if (c.set) idp.set(c.set);
    const home = homeFor(fake, { username: '', password: '' });
    const r = await login(home, [], c.env);
    assert.equal(r.code, 1, c.name);
    assert.match(r.stderr, c.stderr, c.name);
    assert.ok(r.page, `${c.name}: ${r.stderr}`);
    assert.equal(r.page.status, c.status, c.name);
    assert.match(r.page.body, c.page, c.name);
    assert.doesNotMatch(r.page.body, /leak-me/, c.name);
    assert.equal(fs.existsSync(home.path('.qv/tokens.yaml')), false, c.name);
    home.cleanup();
  }
});

test('provider text reaches the terminal with its control characters shown; an endpoint query is kept', async () => {
  const home = homeFor(fake, { username: '', password: '' });
  advertise();
  idp.set({
    discovery: { authorization_endpoint: `${idp.issuer()}/authorize?tenant=t1&x=\u001b]52;c;cXY=\u0007` },
    claims: { email: 'ann\u001b[2J@example.com', groups: ['ops\u001b[31m', 'dev'] },
  });
  const r = await login(home);
  assert.equal(r.code, 0, r.stderr);
  assert.match(r.stdout, /^Signed in as ann␛\[2J@example\.com \(ops␛\[31m, dev\) — access token expires in /);
  assert.match(r.stderr, new RegExp(`\n  ${idp.issuer()}/authorize\\?tenant=t1&x=␛\\]52;c;cXY=␇&client_id=`));
  assert.doesNotMatch(r.stdout + r.stderr, /[\u001b\u0007]/);
  // The provider's own query comes first, joined to ours with "&".
  const auth = fake.requests().find((q) => q.path === '/idp/authorize');
  assert.deepEqual([...new URLSearchParams(auth.query).keys()].slice(0, 3), ['tenant', 'x', 'client_id']);
  home.cleanup();
});

test('a token reply that would inject headers fails the sign-in; a broken reply never shows a token', async () => {
  const secret = 'AT-secret-1234567890';
  const cases = [
    { name: 'CR LF in the access token', body: { access_token: 'AT\r\nX-Evil: yes', expires_in: 60 }, stderr: /^oidc token request: the access_token in the reply holds a CR, LF or NUL character\n$/m },
    { name: 'NUL in the refresh token', body: { access_token: 'AT', refresh_token: 'r\u0000x', expires_in: 60 }, stderr: /^oidc token request: the refresh_token in the reply holds a CR, LF or NUL character\n$/m },
    { name: 'escapes in the error description', body: { error: 'invalid_client', error_description: 'no\u001b[2J' }, stderr: /^oidc token request: invalid_client: no␛\[2J\n$/m },
    { name: 'malformed JSON', body: `{"access_token": "${secret}", "id_token": '${secret}', "refresh_token":${secret}}`, stderr: /^oidc token request: 200 OK: \{"access_token": "\[redacted\]", "id_token": '\[redacted\]', "refresh_token":\[redacted\]\}\n$/m },
    { name: 'a body cut at the 1 MiB limit inside the token', body: `{"access_token":"${secret.repeat(60000)}"}`, stderr: /^oidc token request: 200 OK: \{"access_token":"\[redacted\]\n$/m },
  ];
  for (const c of cases) {
    fake.reset();
    advertise();
    idp.set({ tokenReply: { status: 200, body: c.body } });
    const home = homeFor(fake, { username: '', password: '' });
    const r = await login(home);
    assert.equal(r.code, 1, c.name);
    assert.match(r.stderr, c.stderr, c.name);
    assert.doesNotMatch(r.stderr + r.stdout, /[\u001b]|AT-secret|X-Evil/, c.name);
    assert.equal(r.page?.status, 502, c.name);
    assert.doesNotMatch(r.page.body, /AT-secret|X-Evil/, c.name);
    assert.equal(fs.existsSync(home.path('.qv/tokens.yaml')), false, c.name);
    home.cleanup();
  }
});

test('discovery failures and --status', async () => {
  const home = homeFor(fake);
  let r = await qv(['auth', 'login'], { home });
  assert.equal(r.code, 1);
  assert.equal(r.stderr, `${fake.url} does not advertise an identity provider yet; pass --issuer <url> until it does\n`);

  // Metadata for another deployment is not trusted.
  advertise({ resource: 'https://elsewhere.example' });
  r = await qv(['auth', 'login'], { home });
  assert.equal(r.code, 1);
  assert.match(r.stderr, /^could not ask .* how to authenticate: oidc discovery: the metadata names resource "https:\/\/elsewhere\.example"/);

  r = await qv(['auth', 'login', '--status'], { home });
  assert.equal(r.code, 0);
  assert.equal(r.stdout, `no token stored for ${fake.url} — run \`qv auth login\`\n`);
  home.cleanup();
});

test('discovery: where the metadata is found, and what its failures say', async () => {
  const meta = (extra = {}) => ({ method: 'GET', path: '/meta', body: idp.metadata(extra) });
  const challenge = (url) => ({ 'www-authenticate': `Bearer error="invalid_token", RESOURCE_METADATA = "${url}"` });
  const cases = [
    {
      name: 'a redirect of "/" carrying the challenge is read, not followed',
      replies: [{ method: 'GET', path: '/', status: 302, headers: { location: '/login', ...challenge(`${fake.url}/meta`) } }, meta()],
      ok: true,
    },
    {
      name: 'the second probe, /user/v1, names it',
      replies: [{ method: 'GET', path: '/', body: 'hi' }, { method: 'GET', path: '/user/v1', status: 401, headers: challenge(`${fake.url}/meta`) }, meta()],
      ok: true,
    },
    {
      name: 'the well-known document',
      replies: [{ method: 'GET', path: '/.well-known/oauth-protected-resource', body: idp.metadata() }],
      ok: true,
    },
    {
      name: 'a named document that is missing',
      replies: [{ method: 'GET', path: '/', status: 401, headers: challenge(`${fake.url}/gone`) }, { method: 'GET', path: '/gone', status: 404, body: '' }],
      stderr: `could not ask ${fake.url} how to authenticate: oidc discovery: ${fake.url}/gone returned 404 Not Found\n`,
    },
    {
      name: 'only the first authorization server counts',
      replies: [{ method: 'GET', path: '/.well-known/oauth-protected-resource', body: { authorization_servers: ['', 'http://x'] } }],
      stderr: `${fake.url} does not advertise an identity provider yet; pass --issuer <url> until it does\n`,
    },
  ];
  for (const c of cases) {
    fake.reset();
    fake.reply(c.replies);
    const home = homeFor(fake, { username: '', password: '' });
    // --status-free run: sign-in stops at the provider, which refuses.
    idp.set({ authorizeError: { error: 'access_denied' } });
    const r = await login(home);
    assert.equal(r.code, 1, c.name);
    if (c.ok) {
      assert.match(r.stderr, /Using the identity provider advertised by/, c.name);
      assert.match(r.stderr, /oidc login: access_denied: \n$/, c.name);
    } else {
      assert.equal(r.stderr, c.stderr, c.name);
    }
    home.cleanup();
  }
});

test('an interrupt ends the wait for the browser', async () => {
  advertise();
  const home = homeFor(fake, { username: '', password: '' });
  const port = await freePort();
  // No browser on PATH: qv says so and waits for the redirect.
  const { child, done } = spawnQv(['auth', 'login', '--callback-port', String(port)], {
    home, env: { PATH: '/usr/bin:/bin' },
  });
  let err = '';
  child.stderr.on('data', (c) => {
    err += c;
  });
  for (let i = 0; i < 300 && !err.includes('open the following URL'); i++) await new Promise((r) => setTimeout(r, 50));
  assert.match(err, /open the following URL/);
  child.kill('SIGINT');
  const r = await done; // without the interrupt it would wait five minutes and be killed
  assert.equal(r.timedOut, false);
  assert.equal(r.code, 1);
  assert.match(r.stderr, /\(could not launch a browser automatically: exec: "xdg-open": No such file or directory\)\n/);
  assert.match(r.stderr, /oidc login: interrupted\n$/);
  home.cleanup();
});
