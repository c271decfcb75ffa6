// The Signals, Streams and Platform views of `qv tui` on a real terminal
// (tmux) against the fake deployment's live channel: the Overview's hint
// naming the digit that opens Signals; signal kinds expanded into their
// issues and an issue's record; a Streams application expanded (its topology
// and metrics asked for and drawn), its topology graph with the panel filling
// in, then collapsed; and the Platform view, which only --future lists.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hasTmux, makeHome, openTui, startFake, writeConfig } from './lib.mjs';

let fake;
before(async () => {
  fake = await startFake();
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
});
after(() => fake.close());

// The row lines of the tree pane (the border and the cursor column cut off).
const rows = (s) => s.split('\n').filter((l) => /^│[▌ ] \S/.test(l)).map((l) => l.slice(3));

test('Signals from the Overview hint, Streams with its graph, Platform with --future',
  { skip: !hasTmux && 'tmux is not installed' }, async () => {
    const home = makeHome();
    writeConfig(home, {
      current_context: 'test',
      contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster: 'c1' } },
    });
    const ui = await openTui(home, '--future');
    const { keys, escape, waitScreen } = ui;
    try {
      // The hint names the Signals view's own digit, as the tab strip numbers it.
      let s = await waitScreen((x) => /(\d) Signals for the full list/.test(x) && /Count\s+8/.test(x), 'Overview');
      const digit = s.match(/(\d) Signals for the full list/)[1];
      assert.match(s, new RegExp(` ${digit} Signals\\b`), 'the tab strip numbers Signals the same');
      assert.match(s, /Platform\b/, '--future lists Platform');
      const streamsDigit = s.match(/ (\d) Streams\b/)[1];
      await keys(digit);
      s = await waitScreen((x) => /Unbalanced data distribution/.test(x) && /health 88%/.test(x), 'Signals view');
      assert.match(s, /2 errors\s+5 warnings\s+5 ok/);
      const kinds = rows(s).filter((l) => /issues|-$/.test(l.trim()) || /● /.test(l));
      assert.match(kinds[0], /Unbalanced data distribution/, 'broker kinds first');
      assert.ok(kinds.at(-1).includes('cluster/controller-flap'), `an unknown kind last:\n${s}`);

      // Enter on a kind lists its issues, errors first, partition 9 before 10.
      await ui.filter('partition-skew');
      await keys('Enter');
      s = await waitScreen((x) => /└ ● error\s+payments/.test(x) && /P10/.test(x), 'partition-skew issues');
      const issues = s.split('\n').filter((l) => l.includes('└ ●'));
      assert.deepEqual(issues.map((l) => l.match(/(payments|orders)\s+(P\d+)/).slice(1).join(' ')),
        ['payments P2', 'orders P9', 'orders P10']);
      await keys('Down', 'Enter');
      s = await waitScreen((x) => /Signals record/.test(x) && /bytes\s+2048/.test(x) && /topic\s+payments/.test(x), 'issue record');
      await escape();
      await ui.clearFilter();

      // Streams: enter expands an application and asks for its topology.
      await keys(streamsDigit);
      s = await waitScreen((x) => /applications 3 · reporting 2 · instances 4/.test(x) && /legacy-enricher/.test(x),
        'Streams view');
      assert.match(s, /legacy-enricher\s+no agent data reported/);
      await ui.filter('orders-processor');
      await keys('Enter');
      s = await waitScreen((x) => /topology\s+7 nodes · 2 sub-topologies/.test(x), 'topology summary');
      await ui.clearFilter();
      s = await waitScreen((x) => /op-3-c3\s+STARTING\s+sent 0 \/ 0/.test(x), 'instance rows');
      assert.match(s, /op-1-a1\s+RUNNING\s+sent 720 \/ 720/);
      const asked = fake.plugins.chsk.received().filter((m) => m.events.includes('streams/topology'));
      assert.ok(asked.some((m) => m.text.includes('orders-processor')), 'streams/topology sent');

      // The graph of the topology row, its first node's panel filled in.
      await ui.filter('orders-processor topology');
      await keys('Enter');
      s = await waitScreen((x) => /orders-processor · topology/.test(x) && /Threads/.test(x) && /19\.5 \(2\)/.test(x),
        'topology graph and panel');
      assert.match(s, /SOURCE-0000000000/);
      assert.match(s, /Kafka Streams application/);
      await escape();
      await ui.clearFilter();

      // Enter again collapses it.
      await ui.filter('orders-processor');
      await keys('Enter');
      await ui.clearFilter();
      await waitScreen((x) => !/op-3-c3/.test(x) && /▸ orders-processor/.test(x), 'collapsed');

      // Platform, by name.
      await keys(':');
      await keys('platform', 'Enter');
      s = await waitScreen((x) => /KAFKA CLUSTERS \[2\]/.test(x) && /KSQLDB CLUSTERS \[1\]/.test(x), 'Platform view');
      assert.match(s, /● Main\s+3 topics · 5 partitions · tenant acme/);
      assert.match(s, /cc-edge\s+awaiting snapshot… · cc-edge/);
      assert.match(s, /kafka \d+ · flink \d+ \(\d+ jobs\) · schema registries 2 · connect 2 · ksqldb 1/);
      await keys('C-c');
      await waitScreen((x) => /qv exited 0/.test(x), 'qv to exit');
    } finally {
      await ui.close();
      home.cleanup();
    }
  });
