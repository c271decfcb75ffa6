// `qv tui` against a peer that takes the live channel's upgrade request and
// never answers it: the user sees that it is connecting, and an interrupt
// ends the wait at once instead of at the dial's 30-second deadline.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, test } from 'node:test';
import { hasTmux, makeHome, openTui, spawnQv, writeConfig } from './lib.mjs';

// Answers the sign-in probe (Basic authentication) and holds every upgrade.
let peer;
let upgrades = 0;
const held = [];
before(async () => {
  peer = http.createServer((req, res) => {
    res.writeHead(401, { 'WWW-Authenticate': 'Basic realm="z"' }).end();
  });
  peer.on('upgrade', (req, socket) => {
    upgrades++;
    held.push(socket);
    socket.on('error', () => {});
  });
  await new Promise((r) => peer.listen(0, '127.0.0.1', r));
});
after(() => {
  for (const s of held) s.destroy();
  peer.close();
});

function home() {
  const h = makeHome();
  writeConfig(h, {
    current_context: 't',
    contexts: { t: { base_url: `http://127.0.0.1:${peer.address().port}`, username: 'admin', password: 'secret' } },
  });
  return h;
}

async function until(pred, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!pred()) {
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test('SIGINT ends a first dial whose upgrade is never answered', async () => {
  const before = upgrades;
  const { child, done } = spawnQv(['tui', '--cluster', 'c1'], { home: home(), timeoutMs: 60000 });
  await until(() => upgrades > before, 'the upgrade request');
  const sent = Date.now();
  child.kill('SIGINT');
  const r = await done;
  const took = Date.now() - sent;
  assert.ok(took < 5000, `exited ${took} ms after SIGINT`);
  assert.equal(r.code, 1, r.stderr);
  assert.match(r.stderr, /^websocket connect: .*context canceled$/m);
});

test('a terminal shows the dial and ctrl+c ends it', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const ui = await openTui(home(), '--cluster c1', { width: 100, height: 20 });
  try {
    await ui.waitScreen((s) => /Connecting to the live channel… \(ctrl\+c to stop\)/.test(s), 'the connecting line');
    const sent = Date.now();
    await ui.keys('C-c');
    const s = await ui.waitScreen((x) => /qv exited \d+/.test(x), 'the exit', 5000);
    assert.ok(Date.now() - sent < 5000);
    assert.match(s, /context canceled/);
    assert.match(s, /qv exited 1/);
  } finally {
    await ui.close();
  }
});
