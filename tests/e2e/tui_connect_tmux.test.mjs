// The Connect and MM2 views of `qv tui` on a real terminal (tmux) against the
// fake deployment's live channel: the status block and table, each connector
// action with each outcome (applied, staged, refused), delete's typed name,
// the pane of failed-task traces with its 30-second limit, and with --future
// the MirrorMaker 2 view and its sub-tabs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  hasTmux, makeHome, mutationRefused as refused, mutationStaged as staged, openTui, receivedTexts, startLiveFake,
  writeConfig,
} from './lib.mjs';

let fake;
before(async () => {
  fake = await startLiveFake();
});
after(() => fake.close());

const sentTexts = (id) => receivedTexts(fake, id);

// The table row of a connector (not its pulse line in the status block).
const rowOf = (s, name) =>
  s.split('\n').find((l) => new RegExp(`^│[▌ ]? ?${name}\\s+(sink|source)\\s`).test(l)) || '';

test('Connect: status, actions with every outcome, delete by name, traces; MM2 with --future', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster: 'c1' } },
  });
  const t = await openTui(home, '--future');
  try {
    const first = await t.waitScreen((s) => / (\d+) Connect\b/.test(s) && / (\d+) MM2\b/.test(s), 'view tabs');
    const key = (name) => first.match(new RegExp(` (\\d+) ${name}\\b`))[1];
    assert.equal(Number(key('MM2')), Number(key('Connect')) + 1, 'MM2 comes right after Connect');
    await t.keys(key('Connect'));
    let s = await t.waitScreen((x) => /connectors: 7 running · 1 failed · 1 paused/.test(x) && /s3-archive/.test(x), 'Connect table');
    assert.match(s, /tasks: 7 running · 4 failed · 1 paused {3}plugins: 6/);
    assert.match(s, /… 2 more/);
    assert.match(rowOf(s, 'pg-sink'), /sink\s+RUNNING\s+JdbcSinkConnector\s+1\s+42\s+yes\s+connect-1:8083/);
    assert.match(rowOf(s, 'orders-fanout'), /HttpSinkConnector\s+3\s+connect-2/, '"true" as text is no auto-restart');

    // Traces (before the restart mends the tasks): task 1 answers with an
    // error, task 10 never answers.
    await t.filter('orders-fanout');
    await t.keys('t');
    s = await t.waitScreen((x) => /orders-fanout · failed task traces/.test(x), 'trace pane');
    await t.waitScreen((x) => /fetching traces: task 2 of 2…/.test(x), 'trace progress');
    s = await t.waitScreen((x) => /no reply to connect\/view-task-exception after 30s/.test(x), 'trace time-out', 45000);
    assert.match(s, /task 1[ │]*\n│ +task 1 of orders-fanout is not on a reachable worker/);
    await t.escape();


    // Restart: the failed tasks come first; task 1 and task 10 one after another.
    await t.filter('orders-fanout');
    await t.keys('r');
    s = await t.waitScreen((x) => /Restart orders-fanout/.test(x), 'restart dialog');
    assert.match(s, /‹ failed tasks \(2\) ›/);
    await t.keys('Right');
    await t.waitScreen((x) => /‹ the connector ›/.test(x), 'next option');
    await t.keys('Left', 'Enter');
    await t.waitScreen((x) => /Restarting orders-fanout tasks 1, 10\./.test(x), 'restart notice');

    // Pause, staged: the notice, and the table unchanged.
    fake.plugins.chsk.set({ rules: { 'mutation/pause-connector': { mutation: staged } } });
    await t.filter('pg-sink');
    await t.keys('z');
    await t.waitScreen((x) => /Pause pg-sink/.test(x) && /keep their assignments/.test(x), 'pause dialog');
    await t.keys('Enter');
    // The notice and the unchanged row on one screen (the table may be reloading when the notice lands).
    await t.waitScreen((x) => /Staged for admin approval/.test(x) && /RUNNING/.test(rowOf(x, 'pg-sink')), 'staged notice');
    assert.match(sentTexts('mutation/pause-connector').at(-1), /"~:connect-id","cc1"/);

    // Stop, refused: the error stays in the open dialog.
    fake.plugins.chsk.set({ rules: { 'mutation/stop-connector': { mutation: refused('worker unreachable') } } });
    await t.keys('s');
    await t.waitScreen((x) => /Stop pg-sink/.test(x), 'stop dialog');
    await t.keys('Enter');
    s = await t.waitScreen((x) => /worker unreachable/.test(x), 'refusal in the dialog');
    assert.match(s, /Stop pg-sink/);
    await t.escape();
    fake.plugins.chsk.set({ rules: {} });

    // A stopped connector: s only informs; Enter closes it and sends nothing.
    const stopsBefore = sentTexts('mutation/stop-connector').length;
    await t.filter('legacy-export');
    await t.keys('s');
    await t.waitScreen((x) => /already stopped; z resumes it/.test(x), 'information dialog');
    await t.keys('Enter');
    await t.waitScreen((x) => !/already stopped/.test(x), 'information dialog closed');
    assert.equal(sentTexts('mutation/stop-connector').length, stopsBefore);

    // Resume a paused connector, applied: the new state shows at once.
    await t.filter('customers-cdc');
    await t.keys('z');
    await t.waitScreen((x) => /Resume customers-cdc/.test(x) && /the connector is PAUSED/.test(x), 'resume dialog');
    await t.keys('Enter');
    await t.waitScreen((x) => /Resuming customers-cdc\./.test(x) && /RUNNING/.test(rowOf(x, 'customers-cdc')), 'resumed');

    // Delete: only the typed name submits.
    await t.keys('C-d');
    await t.waitScreen((x) => /Delete customers-cdc/.test(x) && /cannot be undone/.test(x), 'delete dialog');
    await t.keys('customers', 'Enter');
    await t.waitScreen((x) => /Type customers-cdc to confirm\./.test(x), 'confirmation refused');
    await t.keys('--', '-cdc');
    await t.keys('Enter');
    await t.waitScreen((x) => /Deleted customers-cdc\./.test(x) && !rowOf(x, 'customers-cdc'), 'deleted');
    await t.clearFilter();

    // MM2: four sub-tabs, the simulation legend, charts on Flows only.
    // MM2 is past the digit keys: the palette names it.
    await t.keys(':');
    await t.waitScreen((x) => /view name, or ctx/.test(x), 'palette');
    await t.keys('mm2', 'Enter');
    s = await t.waitScreen((x) => /\[Flows\]/.test(x) && /east → west/.test(x), 'MM2 flows');
    assert.match(s, /◦sim = simulated until MM2 JMX lands/);
    assert.match(s, /Replication latency ◦sim/);
    assert.match(s, /▸ central → dr\s+● warn/);
    assert.match(s, /▸ east → west\s+● error/);
    await t.keys(']');
    s = await t.waitScreen((x) => /\[Topic Lag\]/.test(x) && /clickstream lag|clickstream\s+[\d.]+ rec/.test(x), 'topic lag');
    assert.doesNotMatch(s, /Replication latency/);
    await t.keys(']', ']', ']');
    s = await t.waitScreen((x) => /\[Groups\]/.test(x) && /checkpoint offset translation/.test(x), 'groups');
    assert.match(s, /upstream \d+ · downstream 0/);
    assert.doesNotMatch(s, /connect-pg-sink/);
  } finally {
    await t.close();
    home.cleanup();
  }
});
