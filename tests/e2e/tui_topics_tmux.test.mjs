// The Topics view of `qv tui` on a real terminal (tmux) against the fake
// deployment's live channel: the list and its sorting by capital letters,
// the internal-name toggle, a pin that follows the user across pages, the
// Config tab with an edit (validation, an unchanged value, the mutation
// sent), and the new-topic, add-partitions and delete dialogs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hasTmux, makeHome, openTui, startFake, writeConfig } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake();
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
});
after(() => fake.close());

// The tmux session of the running test (openTui).
let ui;
const keys = (...k) => ui.keys(...k);
const escape = () => ui.escape();
const waitScreen = (...a) => ui.waitScreen(...a);
const filter = (text) => ui.filter(text);
const clearFilter = () => ui.clearFilter();
// The rows of the topic list as drawn, top to bottom.
const topicRows = (s) =>
  s.split('\n').map((l) => l.match(/^│[▌ ] (?:● )?([\w.-]+)\s+\d+\s+\d*\s+[\d.]+(?:B|KB|MB|GB)?\s/)).filter(Boolean).map((m) => m[1]);
// The payloads of the mutations of one id that the fake received, as Transit text.
const mutations = (id) => fake.plugins.chsk.received().filter((m) => m.events.includes(id)).map((m) => m.text);

test('the Topics view: sorting, pins, config edit and topic actions', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster: 'c1' } },
  });
  ui = await openTui(home);
  try {
    const first = await waitScreen((s) => /Count\s+8/.test(s), 'Overview');
    const tab = first.match(/ (\d+) Topics\b/);
    assert.ok(tab, first);
    await keys(tab[1]);
    await waitScreen([
      /clickstream/, /LAST WRITE/, /topics 8 · partitions 103/, /inventory\s+6\s+2\s.*2 URP/,
      function firstRowsByName(x) { return topicRows(x).slice(0, 3).join() === '__consumer_offsets,_schemas,audit-log'; },
    ], 'topic rows');

    // A capital letter sorts: "A" picks Parts (descending first), again ascending.
    await keys('A');
    await waitScreen([
      /PARTS ▼/,
      function firstRowsByPartsDown(x) { return topicRows(x).slice(0, 2).join() === '__consumer_offsets,clickstream'; },
    ], 'sorted by parts');
    await keys('A');
    // Equal counts: by name.
    await waitScreen([
      /PARTS ▲/,
      function firstRowsByPartsUp(x) { return topicRows(x).slice(0, 2).join() === '_schemas,audit-log'; },
    ], 'parts ascending');
    await keys('T');
    await waitScreen((x) => /TOPIC ▲/.test(x), 'back to topic order');

    // "_" hides internal names and says how many.
    await keys('_');
    await waitScreen(/Internal:\s*hidden \(2\)/, 'internal names hidden');
    await waitScreen((x) => topicRows(x)[0] === 'audit-log', 'no internal topic listed');

    // Pin orders (found with the filter), then look at the Config tab.
    await filter('orders');
    await waitScreen((x) => topicRows(x).length === 1 && topicRows(x)[0] === 'orders', 'filtered to orders');
    await keys('p');
    await waitScreen(/Focus:\s*topic orders/, 'orders pinned');
    await clearFilter();
    await keys(']');
    await waitScreen([/\[Config\]/, /retention\.ms/, /filtered to orders · P clears it/, (x) => !/payments/.test(x)],
      'config tab');
    // The first row (cleanup.policy, a value outside the choices). Enter alone changes nothing.
    await keys('e');
    await waitScreen((x) => /Edit cleanup\.policy on orders/.test(x) && /‹ compact,delete ›/.test(x), 'edit dialog');
    await keys('Enter');
    await waitScreen((x) => /cleanup\.policy is already compact,delete/.test(x), 'unchanged value refused');
    await keys('Right', 'Enter');
    await waitScreen((x) => /cleanup\.policy on orders is now delete\./.test(x), 'config changed');
    const sent = mutations('mutation/update-topic-config');
    assert.equal(sent.length, 1);
    assert.match(sent[0], /"~:config","cleanup\.policy"/);
    assert.match(sent[0], /"~:value","delete"/);

    // A value out of range is refused in the dialog.
    await filter('retention');
    await waitScreen((x) => /retention\.ms/.test(x) && !/cleanup\.policy/.test(x), 'retention row');
    await keys('e');
    await waitScreen((x) => /Edit retention\.ms on orders/.test(x), 'retention dialog');
    await keys('BSpace', 'BSpace', 'BSpace', 'BSpace', 'BSpace', 'BSpace', 'BSpace', 'BSpace', '-', '5', 'Enter');
    await waitScreen((x) => /retention\.ms must be at least -1/.test(x), 'validation error');
    await escape();
    await clearFilter();

    // Back on Overview: add partitions to the pinned topic (confirmed by name).
    await keys('[');
    await waitScreen((x) => /\[Overview\]/.test(x), 'overview tab');
    await filter('orders');
    await waitScreen((x) => topicRows(x).length === 1, 'orders alone');
    await keys('+');
    await waitScreen((x) => /Add partitions to orders/.test(x) && /currently 12/.test(x), 'add partitions dialog');
    await keys('Enter', 'o', 'r', 'd', 'e', 'r', 's', 'Enter');
    await waitScreen((x) => /orders now has 13 partitions\./.test(x), 'partitions added');
    await waitScreen((x) => /● orders\s+13\s/.test(x), 'the new count in the row');
    assert.match(mutations('mutation/create-partitions')[0], /"~:num-partitions",13/);
    await clearFilter();

    // A new topic from any row.
    await keys('n');
    await waitScreen((x) => /New topic/.test(x) && /on cluster c1/.test(x), 'new topic dialog');
    await keys('b', 'a', 'd', ' ', 'n', 'a', 'm', 'e', 'Enter', 'Enter', 'Enter');
    await waitScreen((x) => /topic names use letters, digits/.test(x), 'bad name refused');
    await escape();
    await waitScreen((x) => !/New topic/.test(x), 'dialog closed');
    await keys('n');
    await waitScreen((x) => /New topic/.test(x) && !/topic names use/.test(x), 'a fresh dialog');
    await keys('e', 'v', 'e', 'n', 't', 's', 'Enter', 'Enter', 'Enter');
    await waitScreen((x) => /Created events \(6 partitions, replication 3\)\./.test(x), 'topic created');
    await waitScreen((x) => topicRows(x).includes('events'), 'the new topic listed');

    // Delete payments: the typed name confirms it.
    await filter('payments');
    await waitScreen((x) => topicRows(x).length === 1 && topicRows(x)[0] === 'payments', 'payments alone');
    await keys('C-d');
    await waitScreen((x) => /Delete payments/.test(x) && /cannot be undone/.test(x), 'delete dialog');
    await keys('Enter');
    await waitScreen((x) => /Type payments to confirm/.test(x), 'confirmation asked');
    await keys('p', 'a', 'y', 'm', 'e', 'n', 't', 's', 'Enter');
    await waitScreen((x) => /Deleted payments\./.test(x), 'deleted');
    await clearFilter();
    await waitScreen((x) => !topicRows(x).includes('payments') && topicRows(x).includes('orders'), 'payments gone');

    // The pin shows on other pages and "P" clears it.
    await keys('1');
    await waitScreen((x) => /Production/.test(x) && /Focus:\s*topic orders/.test(x), 'pin on the Overview page');
    await keys('P');
    await waitScreen((x) => !/Focus:/.test(x), 'pins cleared');

    await keys('C-c');
    await waitScreen((x) => /qv exited 0/.test(x), 'qv exited');
  } finally {
    await ui.close();
    home.cleanup();
  }
});
