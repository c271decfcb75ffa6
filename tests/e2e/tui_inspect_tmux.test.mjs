// The Inspect view of `qv tui` on a real terminal (tmux) against the fake
// deployment's live channel and its sampler (tests/fake/sample.mjs): a topic
// chosen in the form starts a sample whose records fill the table with one
// column per value field; "c" continues it; a second query opens a second
// result tab, and "[" goes back to the first.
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

// The query/sample payloads the fake received, as transit text.
const samplesSent = () =>
  fake.plugins.chsk.received().filter((m) => m.events.includes('query/sample')).map((m) => m.text);

// Picks one topic in the form's topic popup (the form has the focus).
async function pickTopic(name) {
  await keys('Enter');
  await waitScreen((s) => /Select topics/.test(s), 'topic popup');
  await keys(name);
  await waitScreen((s) => new RegExp(`\\[ \\] ${name}`).test(s), `${name} in the popup`);
  await keys('Space');
  await keys('Enter');
}

test('qv tui: sampling records in the Inspect view', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster: 'c1' } },
  });
  ui = await openTui(home, '', { width: 200, height: 50 });
  try {
    const first = await waitScreen((s) => /\d+ Inspect/.test(s) && /Count\s+3/.test(s), 'tabs');
    await keys(first.match(/(\d+) Inspect/)[1]);
    await waitScreen((s) => /Topics\s+\(none/.test(s) && /Value\s+‹ Auto ›/.test(s) && /Window\s+‹ Recent ›/.test(s), 'the form');

    await pickTopic('orders');
    await waitScreen([
      /✓ 20 records — orders · more available \(press c to continue\)/,
      /OFFSET ▲\s+P\s+AGE\s+TIMESTAMP\s+KEY\s+AMOUNT\s+CUSTOMER\s+ID/,
      /k-0\s+0\s+\{:name "customer 0", :tier "basic"\}\s+0/,
      // One request: no result tabs.
      (x) => !/tabs \(\[ \]\)/.test(x),
    ], 'first leg');
    assert.equal(samplesSent().length, 1);
    assert.match(samplesSent()[0], /"~:request-id","inspect-1"/);

    // Out of the form, "c" continues the request from its cursors.
    await escape();
    await keys('c');
    await waitScreen((x) => /✓ 40 records — orders · more available/.test(x), 'continued');
    assert.match(samplesSent()[1], /"~:continuation\?",true/);
    assert.match(samplesSent()[1], /"inspect-1"/);

    // A second query (two topics now) gets a tab of its own; "[" goes back.
    await keys('Tab');
    await pickTopic('payments');
    await waitScreen((x) => /tabs \(\[ \]\):\s+orders\s+\[orders\+1\]/.test(x) && /✓ 20 records — orders, payments/.test(x), 'second tab');
    await escape();
    await keys('[');
    await waitScreen((x) => /tabs \(\[ \]\):\s+\[orders\]\s+orders\+1/.test(x) && /✓ 40 records — orders ·/.test(x), 'first tab again');
  } finally {
    await ui.close();
  }
});
