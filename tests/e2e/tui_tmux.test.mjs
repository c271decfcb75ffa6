// `qv tui` on a real terminal (tmux) against the fake deployment's live
// channel: the first screen, a view switch, the palette, a theme change that
// restarts the UI and is saved, a resize, the feed lost and back, and ctrl+c
// leaving a clean terminal; a context switch, which starts a new session
// without the --cluster flag of the first one.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hasTmux, makeHome, openTui, startFake, waitUntil, writeConfig } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake();
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
});
after(() => fake.close());

// The tmux session of the running test (openTui).
let ui;
const tmux = (...a) => ui.tmux(...a);
const keys = (...k) => ui.keys(...k);
const waitScreen = (...a) => ui.waitScreen(...a);

// Two contexts on the fake: "test" without a default cluster, "prod" with c2.
function twoContexts() {
  const home = makeHome();
  const ctx = { base_url: fake.url, username: 'admin', password: 'secret' };
  writeConfig(home, { current_context: 'test', contexts: { test: ctx, prod: { ...ctx, cluster: 'c2' } } });
  return home;
}

test('qv tui in a terminal', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = twoContexts();
  const started = Date.now();
  ui = await openTui(home, '--cluster c1');
  try {
    // The first screen: context block, tabs, the Overview cards with the
    // fixture's counts, the footer.
    const first = await waitScreen(
      [/Brokers/, /Count\s+3/, /Count\s+8/, /1 Overview/, /Sinks\s+4/, /Registries\s+2/, /Schemas\s+7/], 'Overview');
    const firstPaint = Date.now() - started;
    // Views join the list as they are built: find the Connect tab's number.
    const connectTab = first.match(/ (\d+) Connect\b/);
    assert.ok(connectTab, first);
    console.log(`first painted frame with live data after ${firstPaint} ms`);

    // A view switch by its number.
    await keys(connectTab[1]);
    await waitScreen((s) => /pg-sink/.test(s) && /s3-archive/.test(s), 'Connect rows');

    // The palette back to the Overview by name.
    await keys(':');
    await waitScreen((s) => /view name, or ctx/.test(s), 'palette');
    await keys('overview', 'Enter');
    await waitScreen((s) => /Production/.test(s) && /Consumption/.test(s), 'Overview again');

    // A theme change restarts the UI and is saved in the configuration file.
    await keys(':');
    await keys('theme catppuccin-mocha', 'Enter');
    await waitScreen((s) => /Count\s+3/.test(s), 'Overview after the theme change');
    await waitUntil(() => /theme: catppuccin-mocha/.test(home.read('.qv/config.yaml')), 'the theme saved', 10000,
      () => home.read('.qv/config.yaml'));

    // Resize to 80x24: the page still draws.
    await tmux('resize-window', '-t', 'qv', '-x', '80', '-y', '24');
    await waitScreen((s) => s.split('\n').length <= 25 && /Overview/.test(s), 'the page at 80x24');

    // The feed lost and back: the DISCONNECTED line shows, then goes.
    fake.plugins.chsk.push({ terminate: true });
    await waitScreen((s) => /DISCONNECTED/.test(s), 'the DISCONNECTED line');
    await waitScreen((s) => !/DISCONNECTED/.test(s), 'the DISCONNECTED line gone', 30000);

    // Another context: a new session with that context's default cluster.
    await keys(':');
    await keys('ctx prod', 'Enter');
    await waitScreen((s) => /Context: prod/.test(s) && /Cluster: c2/.test(s) && /Count\s+1 │/.test(s), 'context prod');

    // ctrl+c quits and leaves the terminal as it was.
    await keys('C-c');
    const end = await waitScreen((s) => /qv exited 0/.test(s), 'qv exited');
    assert.doesNotMatch(end, /Overview|DISCONNECTED/);
  } finally {
    await ui.close();
    home.cleanup();
  }
});

test('a context without a default cluster ends qv tui with the error', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = twoContexts();
  // Starts in "prod" by name, then switches to "test", which has no cluster:
  // the first session's --cluster does not carry over.
  ui = await openTui(home, '--context prod --cluster c1');
  try {
    await waitScreen((s) => /Context: prod/.test(s) && /Cluster: c1/.test(s) && /Count\s+3/.test(s), 'prod on c1');
    await keys(':');
    await keys('ctx test', 'Enter');
    const end = await waitScreen((s) => /qv exited 1/.test(s), 'qv exited');
    assert.match(end, /--cluster is required \(or set a default with: qv config set cluster <id>\)/);
  } finally {
    await ui.close();
    home.cleanup();
  }
});
