// The Groups view of `qv tui` on a real terminal (tmux) against the fake
// deployment's live channel: the group list with its roll-up and detail, a
// pinned group narrowing the tabs, the offset-reset editor on one partition
// and on all of a topic with each outcome the deployment can give (applied,
// scheduled, refused, staged) and one reset at a time, the skip dialog, and
// the Topics and ACLs tabs.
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
// The set-group-offsets payloads the fake received, as Transit text.
const resets = () =>
  fake.plugins.chsk.received().filter((m) => m.events.includes('mutation/set-group-offsets')).map((m) => m.text);
const staged = '["^ ","~:type","~:mutation/staged","~:data",["^ "]]';

test('the Groups view: list, pins, tabs, the offset reset editor and the skip dialog',
  { skip: !hasTmux && 'tmux is not installed' }, async () => {
    const home = makeHome();
    writeConfig(home, {
      current_context: 'test',
      contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster: 'c1' } },
    });
    ui = await openTui(home);
    try {
      const first = await waitScreen((s) => /Count\s+8/.test(s), 'Overview');
      const tab = first.match(/ (\d+) Groups\b/);
      assert.ok(tab, first);
      await keys(tab[1]);
      await waitScreen([
        /orders-processor/, /READ\/s/,
        /groups 5 · 3 stable · 1 rebalancing · 1 idle · members 4 · lag 11\.72K · read 818\/s/,
        /Consumer read\/s/,
        /orders-processor\s+Stable\s+2\/2\s+1\s+3\.22K\s+610\s+0/,
        /analytics\s+Preparing…\s+0\/0/,
      ], 'group rows');

      // Enter opens the group's detail.
      await filter('analytics');
      await waitScreen((x) => !/orders-processor/.test(x), 'analytics alone');
      await keys('Enter');
      await waitScreen([/Read rate/, /Inactive \(min\)/, /Assignor\s+range/], 'group detail');
      await escape();

      // Pin analytics: the other tabs narrow to it.
      await keys('p');
      await waitScreen((x) => /Focus:\s*group analytics/.test(x) && /● analytics/.test(x), 'analytics pinned');
      await clearFilter();
      await keys(']');
      await waitScreen([/\[Members\]/, /no connected members for analytics/, /filtered to analytics · P clears it/],
        'members tab');
      await keys(']');
      await waitScreen([
        /\[Assignments\]/, /clickstream/, /CLIENT ▲\s+TOPIC\s+PART\s+OFFSET/,
        (x) => !/GROUP( ▲)?\s+CLIENT/.test(x),
        (x) => (x.match(/–\s+clickstream\s+\d\s/g) || []).length === 6,
      ], 'assignments tab');

      // "o": the row's partition. The cursor is on the first row (by client,
      // then topic, then partition: clickstream 0).
      await keys('o');
      await waitScreen([
        /Reset offsets — analytics/,
        /partition 0 · stages until the group is empty \(no active members\)/,
        /clickstream \/ P0\s+400000/,
      ], 'editor for one partition');
      // A value past the end: the deployment refuses, the editor says so and stays open.
      await keys('Down', '1');
      await waitScreen(/offset reset failed|4000001/, 'typed value');
      await keys('Enter');
      await waitScreen([/offset reset failed: Offset 4000001 is out of range for clickstream-0/, (x) => !/✓ reset sent/.test(x)],
        'refused reset');
      await escape();
      await waitScreen((x) => !/Reset offsets/.test(x), 'editor closed');

      // "a": every partition of the topic; Latest, then Enter: applied at once.
      await keys('a');
      await waitScreen([/all 6 partitions of clickstream/, /clickstream \/ P5\s+400920/], 'editor for all partitions');
      await keys('Right');
      await waitScreen((x) => /clickstream \/ P5\s+401000/.test(x), 'latest preset');
      await keys('Enter');
      await waitScreen((x) => /✓ reset sent for 6 partition\(s\) — applies now, or once the group empties\. \(esc to close\)/.test(x),
        'reset applied');
      const sent = resets();
      assert.equal(sent.length, 2);
      assert.match(sent[1], /"~:group","analytics"/);
      // Later maps name their keys through the Transit cache.
      assert.match(sent[1], /"~:partition",0,"~:offset",402100\]/);
      assert.match(sent[1], /"\^4",5,"\^5",401000\]/);
      await escape();
      await waitScreen((x) => /clickstream\s+5\s+401000\s+401000\s+0\s/.test(x), 'the new offsets in the rows');

      // Staged, and slow to answer: a second Enter while it is in flight sends nothing.
      fake.plugins.chsk.set({ rules: { 'mutation/set-group-offsets': { mutation: staged, delayMs: 1500 } } });
      await keys('o');
      await waitScreen((x) => /Reset offsets — analytics/.test(x), 'editor again');
      await keys('Enter');
      await waitScreen((x) => /resetting 1 partition\(s\) for analytics…/.test(x), 'in flight');
      await keys('Enter');
      await waitScreen((x) => /Staged for admin approval; nothing changes until an approver accepts it in Zarvo\./.test(x),
        'staged');
      assert.equal(resets().length, 3);
      fake.plugins.chsk.set({ rules: {} });
      await escape();

      // Unpin; a group with active members: the deployment schedules the reset.
      await keys('P');
      await waitScreen((x) => !/Focus:/.test(x) && /GROUP ▲\s+CLIENT/.test(x), 'pins cleared');
      await filter('orders-processor orders 1');
      await waitScreen((x) => /orders-processor\s+orders-processor-2\s+orders\s+1\s/.test(x) &&
        !/orders-processor-1\s+orders/.test(x), 'one partition of orders-processor');
      await keys('o');
      await waitScreen((x) => /Reset offsets — orders-processor/.test(x) && /orders \/ P1\s+349000/.test(x),
        'editor on orders-processor');
      await keys('Enter');
      await waitScreen((x) => /Scheduled: Zarvo runs it once the group has no active members\./.test(x), 'scheduled');
      await escape();

      // The skip dialog on the same row.
      await keys('+');
      await waitScreen([/Skip one message: orders-processor on orders partition 1/,
        /moves the committed offset from 349000 to 349001/], 'skip dialog');
      await escape();
      await clearFilter();

      // Topics: the assignments per topic; ACLs: the ACLs on groups only.
      await keys(']');
      await waitScreen([/\[Topics\]/, /RATE\/s/, /payments\s+2\s+3\s+54\s+38\s+0/], 'topics tab');
      await keys(']');
      await waitScreen([/\[ACLs\]/, /User:etl/, /User:ops\s+ALLOW\s+DESCRIBE\s+\*/, (x) => !/User:intern/.test(x)],
        'ACLs tab');

      await keys('C-c');
      await waitScreen((x) => /qv exited 0/.test(x), 'qv exited');
    } finally {
      await ui.close();
      home.cleanup();
    }
  });
