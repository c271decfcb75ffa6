// The Brokers and Schema views of `qv tui` on a real terminal (tmux) against
// the fake deployment's live channel: the brokers with their roll-up, disk
// bars, configuration (a sensitive value masked), KRaft quorum and ACLs; the
// schema registries with their tabs, a subject's schema fetched over the
// channel (shown as the registry sent it) and a request left unanswered
// until its 15-second limit; and two registries whose ids agree after the
// first "-" kept apart.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { hasTmux, makeHome, openTui, startFake, writeConfig } from './lib.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let fake;
before(async () => {
  fake = await startFake();
  fake.plugins.chsk.set({ live: true, legacy: 'basic', user: 'admin', password: 'secret' });
});
after(() => fake.close());

// Runs `qv tui` on `cluster` in a tmux pane (openTui).
function openOn(home, cluster) {
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster } },
  });
  return openTui(home);
}

// Waits for the Overview; returns the number keys of the Brokers and Schema tabs.
async function tabKeys(t) {
  const first = await t.waitScreen((s) => /\d+ Brokers\b/.test(s) && /Count\s+\d/.test(s), 'Overview');
  const tab = (name) => {
    const m = first.match(new RegExp(` (\\d+) ${name}\\b`));
    assert.ok(m, `${name} tab:\n${first}`);
    return m[1];
  };
  return { brokers: tab('Brokers'), schema: tab('Schema') };
}

// The row lines of the tree pane (the border and the cursor column cut off);
// the status block's lines and the column header are not rows.
const rows = (s) => s.split('\n').filter((l) => /^│[▌ ] \S/.test(l)).map((l) => l.slice(3));

test('the Brokers view: overview, disk, config, KRaft and ACL tabs', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  const t = await openOn(home, 'c1');
  try {
    const tabs = await tabKeys(t);
    await t.keys(tabs.brokers);
    let s = await t.waitScreen((x) => /b3\.kafka\.local/.test(x) && /REPLICA DISK/.test(x), 'broker rows');
    assert.match(s, /\[Overview\]\s+Disk\s+Config\s+KRaft\s+ACLs/);
    assert.match(s, /Producer write\/s/);
    assert.match(s, /brokers 3 · topics 8 · leader disk 1\.3GB · replica disk 3\.3GB · messages 16\.04M/);
    assert.match(s, /BROKER ▲ STATUS\s+HOST/);
    const list = rows(s).filter((l) => /kafka\.local/.test(l));
    assert.equal(list.length, 3);
    assert.match(list[0], /^1\s+in-sync\s+b1\.kafka\.local\s+9092\s+eu-west-1a\s+457\.8MB\s+1\.1GB/);
    assert.match(list[2], /^3\s+URP\s+b3\.kafka\.local/, 'broker 3 has under-replicated partitions');

    // A broker's detail: its record and its disks.
    await t.keys('Enter');
    s = await t.waitScreen((x) => /replica disk/.test(x) && /eu-west-1a/.test(x), 'broker detail');
    assert.match(s, /leader disk\s+457\.8MB/);
    await t.escape();

    await t.keys(']');
    s = await t.waitScreen((x) => /\[Disk\]/.test(x) && /broker 1\s+leader/.test(x), 'disk tab');
    assert.match(s, /broker 3\s+leader\s+462\.5MB █+░*/);
    assert.match(s, /replica\s+1\.1GB █{20,}/);

    await t.keys(']');
    s = await t.waitScreen((x) => /\[Config\]/.test(x) && /ssl\.keystore\.password/.test(x), 'config tab');
    // The Broker column is six wide: its title gives way to the sort arrow.
    assert.match(s, /BRO… ▲ CONFIG\s+VALUE\s+DEFAULT\s+EDITABLE\s+SOURCE/);
    assert.match(s, /ssl\.keystore\.password\s+••••••\s+modified\s+read-only/);
    assert.match(s, /log\.cleaner\.threads\s+2\s+modified\s+editable\s+DYNAMIC_BROKER_CONFIG/);
    assert.doesNotMatch(s, /hunter2/);
    // Broker ids sort as numbers: 10 after 2.
    const brokersCol = rows(s).map((l) => l.split(/\s+/)[0]).filter((x) => /^\d+$/.test(x));
    assert.deepEqual(brokersCol, ['1', '1', '1', '2', '2', '10']);
    await t.filter('keystore');
    await t.waitScreen((x) => rows(x).filter((l) => /keystore/.test(l)).length === 1 && !/num\.partitions/.test(x), 'filtered');
    await t.keys('Enter');
    s = await t.waitScreen((x) => /Brokers record/.test(x), 'config detail');
    assert.match(s, /value\s+••••••/);
    assert.doesNotMatch(s, /hunter2/);
    await t.escape();
    await t.clearFilter();

    await t.keys(']');
    s = await t.waitScreen((x) => /\[KRaft\]/.test(x) && /replica 3/.test(x), 'kraft tab');
    assert.match(s, /leader 1 · epoch 7 · high-watermark 91210/);
    assert.match(s, /replica 1\s+● ok\s+leader\s+· log-end 91210 · lag 0 · fetched ~\d+s ago/);
    assert.match(s, /replica 3\s+● warn\s+voter\s+· log-end 91200 · lag 10 · fetched/);

    await t.keys(']');
    s = await t.waitScreen((x) => /\[ACLs\]/.test(x) && /User:admin/.test(x), 'acl tab');
    assert.match(s, /RESOURCE ▲\s+PRINCIPAL/);
    assert.match(rows(s)[0], /^CLUSTER\s+User:admin\s+ALLOW\s+ALTER/);
    // Past the last tab the strip stays where it is.
    await t.keys(']');
    await sleep(300);
    assert.match(await t.screen(), /\[ACLs\]/);

    await t.keys('C-c');
    await t.waitScreen((x) => /qv exited 0/.test(x), 'qv exited');
  } finally {
    await t.close();
    home.cleanup();
  }
});

test('the Schema view: registries, subjects and their schemas', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  const t = await openOn(home, 'c1');
  try {
    const tabs = await tabKeys(t);
    await t.keys(tabs.schema);
    // sr-main and sr-glue share the label "sr": the tabs name them in full.
    let s = await t.waitScreen((x) => /clickstream-value/.test(x) && /SUBJECT/.test(x), 'subject rows');
    assert.match(s, /tabs \(\[ \]\): \[all\]\s+sr-glue\s+sr-main/);
    assert.match(s, /registries 2 · subjects 7 · deleted 1 · AVRO 5 · JSON 1 · PROTOBUF 1/);
    assert.match(s, /enter opens the schema and its references/);
    assert.match(s, /money\s+sr-main\s+AVRO\s+1\s+–\s+–\s+BACKWARD/);

    // A subject with a reference: its schema as the registry sent it.
    await t.filter('payments-value');
    await t.waitScreen((x) => rows(x).length === 1, 'payments-value alone');
    await t.keys('Enter');
    s = await t.waitScreen((x) => /"namespace": "com\.example"/.test(x), 'payments schema');
    assert.match(s, /AVRO v5 · Registry main · topic payments · FULL · ok/);
    assert.match(s, /References/);
    assert.match(s, /money\s+v1 com\.example\.Money/);
    await t.escape();

    await t.filter('orders-value');
    await t.waitScreen((x) => rows(x).length === 1, 'orders-value alone');
    await t.keys('Enter');
    s = await t.waitScreen((x) => /"default": 12345678901234567891/.test(x), 'orders schema');
    assert.match(s, /"doc": "An order <placed> by a customer & its lines"/);
    await t.escape();

    // Protobuf text comes back unchanged.
    await t.filter('customers-value');
    await t.waitScreen((x) => rows(x).length === 1, 'customers-value alone');
    await t.keys('Enter');
    s = await t.waitScreen((x) => /message Customer \{/.test(x), 'protobuf schema');
    assert.match(s, /syntax = "proto3";/);
    await t.escape();

    // No answer: the request gives up after 15 seconds and says so.
    await t.filter('inventory-key');
    await t.waitScreen((x) => rows(x).length === 1, 'inventory-key alone');
    await t.keys('Enter');
    await t.waitScreen((x) => /loading…/.test(x), 'waiting for the schema');
    const asked = Date.now();
    s = await t.waitScreen((x) => /context deadline exceeded/.test(x), 'the 15 s limit', 25000);
    assert.ok(Date.now() - asked >= 13000, `gave up after ${Date.now() - asked} ms`);
    assert.match(s, /AVRO v1 · Glue registry · topic inventory · BACKWARD · ok/);
    await t.escape();
    await t.clearFilter();

    // A registry's own tab.
    await t.keys(']');
    s = await t.waitScreen((x) => /\[sr-glue\]/.test(x) && /Glue registry · subjects 4/.test(x), 'sr-glue tab');
    assert.match(s, /Glue registry · subjects 4 · deleted 0 · AVRO 2 · JSON 1 · PROTOBUF 1/);
    assert.doesNotMatch(s, /payments-value/);
    assert.doesNotMatch(s, /REGISTRY/);

    await t.keys('C-c');
    await t.waitScreen((x) => /qv exited 0/.test(x), 'qv exited');
  } finally {
    await t.close();
    home.cleanup();
  }
});

test('registries prod-eu and dev-eu stay apart; a cluster without KRaft', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  const t = await openOn(home, 'c2');
  try {
    const tabs = await tabKeys(t);
    await t.keys(tabs.schema);
    let s = await t.waitScreen((x) => /events-value/.test(x) && /SUBJECT/.test(x), 'subject rows');
    assert.match(s, /tabs \(\[ \]\): \[all\]\s+dev\s+prod/);
    const events = rows(s).filter((l) => /^events-value/.test(l));
    assert.equal(events.length, 2);
    assert.match(events[0], /^events-value\s+dev\s+AVRO\s+4\s+events\s+TopicNameStrategy\s+NONE/);
    assert.match(events[1], /^events-value\s+prod\s+AVRO\s+4\s+events\s+TopicNameStrategy\s+FULL/);
    // Each row opens its own registry's schema.
    await t.keys('Down', 'Enter');
    s = await t.waitScreen((x) => /Prod EU/.test(x) && /"name": "Event"/.test(x), 'prod-eu schema');
    assert.doesNotMatch(s, /"debug"/);
    await t.escape();
    await t.keys('Up', 'Enter');
    s = await t.waitScreen((x) => /Dev EU/.test(x) && /"debug"/.test(x), 'dev-eu schema');
    await t.escape();

    await t.keys(tabs.brokers);
    await t.waitScreen((x) => /a1\.kafka\.local/.test(x), 'broker rows');
    await t.keys(']', ']', ']');
    await t.waitScreen((x) => /\[KRaft\]/.test(x) && /no kraft summary \(zookeeper cluster\?\)/.test(x), 'no kraft');

    await t.keys('C-c');
    await t.waitScreen((x) => /qv exited 0/.test(x), 'qv exited');
  } finally {
    await t.close();
    home.cleanup();
  }
});
