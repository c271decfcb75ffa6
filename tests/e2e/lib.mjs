// Helpers for end-to-end tests run with `node --test`: the fake deployment,
// a throw-away HOME, and the real qv binary (QV_BIN) run as a child process.
//
// The fake runs inside the test process, so never use spawnSync/execSync
// while it is up: a blocked event loop cannot answer qv's requests.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createFake } from '../fake/server.mjs';

export { createFake };

/// Path of the qv binary under test.
export function qvBin() {
  const bin = process.env.QV_BIN;
  if (!bin) throw new Error('QV_BIN is not set: point it at the built qv binary');
  return bin;
}

/// Starts the fake deployment on a random loopback port. Options as for
/// createFake (fixturesDir, pluginsDir, tls). Adds conveniences:
/// fake.last() (the newest recorded request), fake.waitFor(pred, timeoutMs)
/// (the first request matching pred, once it has arrived) and fake.take()
/// (returns the recorded requests and forgets them).
export async function startFake(options = {}) {
  const fake = await createFake(options);
  fake.last = () => fake.requests().at(-1);
  /// Resolves with the first recorded request that satisfies `pred` (any
  /// request when absent), polling until `timeoutMs` has passed.
  fake.waitFor = async (pred = () => true, timeoutMs = 10000) => {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const hit = fake.requests().find(pred);
      if (hit) return hit;
      if (Date.now() > end) throw new Error('fake: no matching request arrived in time');
      await new Promise((r) => setTimeout(r, 10));
    }
  };
  fake.take = () => {
    const list = fake.requests().slice();
    fake.requests().length = 0;
    return list;
  };
  return fake;
}

/// The fake with its live channel on, signing in with Basic credentials
/// (admin/secret), as the terminal UI tests use it.
export async function startLiveFake() {
  const fake = await startFake();
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
  return fake;
}

/// Live-channel replies to a mutation, as Transit JSON text for the fake's
/// rules: staged for approval, and refused with a message.
export const mutationStaged = '["^ ","~:type","~:mutation/staged","~:data",["^ "]]';
export const mutationRefused = (msg) =>
  `["^ ","~:type","~:mutation/done","~:data",["^ ","~:error",true,"~:error/message","${msg}"]]`;

/// The payloads the fake's live channel received for an event id, as Transit
/// JSON text, oldest first.
export const receivedTexts = (fake, id) =>
  fake.plugins.chsk.received().filter((m) => m.events.includes(id)).map((m) => m.text);

/// Makes a temporary HOME with an empty ~/.qv directory. home.path('a/b')
/// joins under it; home.write(rel, text) creates parents; home.cleanup().
export function makeHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-'));
  fs.mkdirSync(path.join(dir, '.qv'), { mode: 0o700 });
  return {
    dir,
    path: (...rel) => path.join(dir, ...rel),
    write(rel, text, mode = 0o600) {
      const p = path.join(dir, rel);
      fs.mkdirSync(path.dirname(p), { recursive: true });
      fs.writeFileSync(p, text, { mode });
      return p;
    },
    read: (rel) => fs.readFileSync(path.join(dir, rel), 'utf8'),
    cleanup: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

const yamlScalar = (v) => (typeof v === 'string' ? JSON.stringify(v) : String(v));

/// Writes ~/.qv/config.yaml. cfg: {current_context, theme, contexts: {name:
/// {base_url, username, password, tenant, cluster, ...}}}. Strings are written
/// double-quoted, which YAML reads like JSON strings.
export function writeConfig(home, cfg) {
  const lines = [];
  if (cfg.current_context !== undefined) lines.push(`current_context: ${yamlScalar(cfg.current_context)}`);
  if (cfg.theme !== undefined) lines.push(`theme: ${yamlScalar(cfg.theme)}`);
  if (cfg.contexts) {
    lines.push('contexts:');
    for (const [name, ctx] of Object.entries(cfg.contexts)) {
      lines.push(`  ${yamlScalar(name)}:`);
      for (const [k, v] of Object.entries(ctx)) {
        if (v !== undefined) lines.push(`    ${k}: ${yamlScalar(v)}`);
      }
    }
  }
  return home.write('.qv/config.yaml', `${lines.join('\n')}\n`);
}

/// A HOME whose current context "test" points at the fake with Basic
/// credentials; `ctx` adds or overrides context keys (e.g. {cluster: 'c1'}).
export function homeFor(fake, ctx = {}) {
  const home = makeHome();
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', ...ctx } },
  });
  return home;
}

/// The environment qv runs with: nothing from the host but PATH, plus a
/// fixed locale, zone and terminal type, HOME, and the given extras. No QV_*,
/// PAGER or XDG_* variable leaks in. A value of undefined removes a key.
export function cleanEnv(home, extra = {}) {
  const env = {
    PATH: process.env.PATH || '/usr/bin:/bin',
    LANG: 'C.UTF-8',
    LC_ALL: 'C.UTF-8',
    TZ: 'UTC',
    TERM: 'dumb',
    HOME: home ? (typeof home === 'string' ? home : home.dir) : os.tmpdir(),
  };
  for (const [k, v] of Object.entries(extra)) {
    if (v === undefined) delete env[k];
    else env[k] = String(v);
  }
  return env;
}

/// Starts qv and returns {child, done}; done resolves to {code, signal,
/// stdout, stderr, timedOut}. Options: home (a makeHome() value or a path),
/// env (extras for cleanEnv), stdin (text or Buffer; absent = /dev/null),
/// cwd, timeoutMs (default 20000; then SIGKILL and timedOut: true).
export function spawnQv(args, options = {}) {
  const child = spawn(qvBin(), args, {
    cwd: options.cwd || (options.home ? (typeof options.home === 'string' ? options.home : options.home.dir) : undefined),
    env: cleanEnv(options.home, options.env),
    stdio: [options.stdin === undefined ? 'ignore' : 'pipe', 'pipe', 'pipe'],
  });
  const out = [];
  const err = [];
  child.stdout.on('data', (c) => out.push(c));
  child.stderr.on('data', (c) => err.push(c));
  if (options.stdin !== undefined) {
    child.stdin.on('error', () => {}); // qv may exit before reading it all
    child.stdin.end(options.stdin);
  }
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    child.kill('SIGKILL');
  }, options.timeoutMs ?? 20000);
  const done = new Promise((resolve, reject) => {
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      resolve({
        code,
        signal,
        timedOut,
        stdout: Buffer.concat(out).toString('utf8'),
        stderr: Buffer.concat(err).toString('utf8'),
      });
    });
  });
  return { child, done };
}

/// Runs qv to the end; see spawnQv for the options.
export function qv(args, options = {}) {
  return spawnQv(args, options).done;
}

/// Parses a recorded request body as JSON (undefined for an empty body).
export function jsonBody(req) {
  return req.body === '' ? undefined : JSON.parse(req.body);
}

/// The Basic Authorization header qv should send for user:password.
export function basicAuth(user, password) {
  return `Basic ${Buffer.from(`${user}:${password}`).toString('base64')}`;
}

/// True when tmux is installed: the terminal UI tests drive qv through it.
export const hasTmux = await new Promise((resolve) => {
  const p = spawn('tmux', ['-V'], { stdio: 'ignore' });
  p.on('error', () => resolve(false));
  p.on('exit', (code) => resolve(code === 0));
});

let tuiSeq = 0;

/// Runs `qv tui <args>` with `home` in a tmux pane of width x height, in a
/// shell that then prints "qv exited <code>", so a test can see how qv ended
/// and the terminal it left behind. Each session has a tmux server of its
/// own (a fresh socket), so one session's teardown never races the next
/// one's start. Returns the pane's helpers; close() ends the server.
export async function openTui(home, args = '', { width = 200, height = 60 } = {}) {
  const socket = `qv-e2e-${process.pid}-${++tuiSeq}`;
  const tmux = (...a) =>
    new Promise((resolve, reject) => {
      const p = spawn('tmux', ['-L', socket, ...a], { stdio: ['ignore', 'pipe', 'pipe'] });
      let out = '';
      let err = '';
      p.stdout.on('data', (d) => (out += d));
      p.stderr.on('data', (d) => (err += d));
      p.on('error', reject);
      p.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`tmux ${a[0]}: ${err.trim() || `exit ${code}`}`))));
    });
  const env = [`HOME=${home.dir}`, 'TERM=xterm-256color', 'LANG=C.UTF-8', 'LC_ALL=C.UTF-8', 'TZ=UTC'];
  const cmd = `env -i PATH="${process.env.PATH}" ${env.join(' ')} ${qvBin()} tui ${args}; echo "qv exited $?"; sleep 30`;
  await tmux('new-session', '-d', '-s', 'qv', '-x', String(width), '-y', String(height), cmd);

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const screen = () => tmux('capture-pane', '-p', '-t', 'qv');
  const keys = (...k) => tmux('send-keys', '-t', 'qv', ...k);
  /// Escape alone: a terminal reads ESC and a key right after it as alt+key.
  const escape = async () => {
    await keys('Escape');
    await sleep(300);
  };
  /// The list's filter: "/" opens it and esc there clears it.
  const clearFilter = async () => {
    await keys('/');
    await escape();
  };
  const session = {
    tmux,
    screen,
    keys,
    escape,
    clearFilter,
    /// Replaces the list's filter with `text` (enter keeps it).
    async filter(text) {
      await clearFilter();
      await keys('/', text, 'Enter');
    },
    /// waitForScreen on this pane.
    waitScreen: (cond, what, timeoutMs) => waitForScreen(session, cond, what, timeoutMs),
    async close() {
      await tmux('kill-server').catch(() => {});
    },
  };
  return session;
}

/// Polls `pred` (sync or async) until it returns a truthy value, which it
/// returns; past `timeoutMs` it throws, naming `what` and, when given,
/// `seen()`: what was there instead.
export async function waitUntil(pred, what, timeoutMs = 10000, seen = undefined) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await pred();
    if (v) return v;
    if (Date.now() >= end) {
      throw new Error(`${what}: not within ${timeoutMs} ms${seen ? `; saw:\n${await seen()}` : ''}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

const describeCond = (c) => (c instanceof RegExp ? String(c) : c.name || String(c).slice(0, 80));
const holds = (c, s) => (c instanceof RegExp ? c.test(s) : Boolean(c(s)));

/// Reads the pane of `session` (an openTui value, or anything with an async
/// screen()) until `cond` holds, and returns that screen. `cond` is a regex,
/// a predicate on the screen text, or an array of them that must all hold on
/// the same screen. Past `timeoutMs` it throws with `what`, the conditions
/// that still failed and the last screen seen. The default deadline leaves
/// room for a loaded two-core machine; a check that waits on a slower event
/// (a reconnect) passes its own.
export async function waitForScreen(session, cond, what, timeoutMs = 10000) {
  const conds = Array.isArray(cond) ? cond : [cond];
  const end = Date.now() + timeoutMs;
  let last = '';
  for (;;) {
    last = await session.screen();
    const failing = conds.filter((c) => !holds(c, last));
    if (failing.length === 0) return last;
    if (Date.now() >= end) {
      throw new Error(`${what}: not on the screen after ${timeoutMs} ms (still failing: ${failing
        .map(describeCond)
        .join(', ')}); last screen:\n${last}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}
