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
    const brokerRows = (x) => rows(x).filter((l) => /kafka\.local/.test(l));
    await t.waitScreen([
      /b3\.kafka\.local/, /REPLICA DISK/, /\[Overview\]\s+Disk\s+Config\s+KRaft\s+ACLs/, /Producer write\/s/,
      /brokers 3 · topics 8 · leader disk 1\.3GB · replica disk 3\.3GB · messages 16\.04M/, /BROKER ▲ STATUS\s+HOST/,
      function threeBrokers(x) { return brokerRows(x).length === 3; },
      function broker1InSync(x) {
        return /^1\s+in-sync\s+b1\.kafka\.local\s+9092\s+eu-west-1a\s+457\.8MB\s+1\.1GB/.test(brokerRows(x)[0]);
      },
      // Broker 3 has under-replicated partitions.
      function broker3Urp(x) { return /^3\s+URP\s+b3\.kafka\.local/.test(brokerRows(x)[2]); },
    ], 'broker rows');

    // A broker's detail: its record and its disks.
    await t.keys('Enter');
    await t.waitScreen([/replica disk/, /eu-west-1a/, /leader disk\s+457\.8MB/], 'broker detail');
    await t.escape();

    await t.keys(']');
    await t.waitScreen([/\[Disk\]/, /broker 1\s+leader/, /broker 3\s+leader\s+462\.5MB █+░*/, /replica\s+1\.1GB █{20,}/],
      'disk tab');

    await t.keys(']');
    await t.waitScreen([
      /\[Config\]/, /ssl\.keystore\.password/,
      // The Broker column is six wide: its title gives way to the sort arrow.
      /BRO… ▲ CONFIG\s+VALUE\s+DEFAULT\s+EDITABLE\s+SOURCE/,
      /ssl\.keystore\.password\s+••••••\s+modified\s+read-only/,
      /log\.cleaner\.threads\s+2\s+modified\s+editable\s+DYNAMIC_BROKER_CONFIG/,
      (x) => !/hunter2/.test(x),
      // Broker ids sort as numbers: 10 after 2.
      function brokerIdsNumeric(x) {
        return rows(x).map((l) => l.split(/\s+/)[0]).filter((v) => /^\d+$/.test(v)).join() === '1,1,1,2,2,10';
      },
    ], 'config tab');
    await t.filter('keystore');
    await t.waitScreen((x) => rows(x).filter((l) => /keystore/.test(l)).length === 1 && !/num\.partitions/.test(x), 'filtered');
    await t.keys('Enter');
    await t.waitScreen([/Brokers record/, /value\s+••••••/, (x) => !/hunter2/.test(x)], 'config detail');
    await t.escape();
    await t.clearFilter();

    await t.keys(']');
    await t.waitScreen([
      /\[KRaft\]/, /replica 3/, /leader 1 · epoch 7 · high-watermark 91210/,
      /replica 1\s+● ok\s+leader\s+· log-end 91210 · lag 0 · fetched ~\d+s ago/,
      /replica 3\s+● warn\s+voter\s+· log-end 91200 · lag 10 · fetched/,
    ], 'kraft tab');

    await t.keys(']');
    await t.waitScreen([
      /\[ACLs\]/, /User:admin/, /RESOURCE ▲\s+PRINCIPAL/,
      function firstRowClusterAcl(x) { return /^CLUSTER\s+User:admin\s+ALLOW\s+ALTER/.test(rows(x)[0] ?? ''); },
    ], 'acl tab');
    // Past the last tab the strip stays where it is: "]" there and then "["
    // lands on KRaft (a wrap to the first tab would not).
    await t.keys(']');
    await t.keys('[');
    await t.waitScreen(/\[KRaft\]/, 'back one tab from the last');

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
    await t.waitScreen([
      /clickstream-value/, /SUBJECT/, /tabs \(\[ \]\): \[all\]\s+sr-glue\s+sr-main/,
      /registries 2 · subjects 7 · deleted 1 · AVRO 5 · JSON 1 · PROTOBUF 1/,
      /enter opens the schema and its references/,
      /money\s+sr-main\s+AVRO\s+1\s+–\s+–\s+BACKWARD/,
    ], 'subject rows');

    // A subject with a reference: its schema as the registry sent it.
    await t.filter('payments-value');
    await t.waitScreen((x) => rows(x).length === 1, 'payments-value alone');
    await t.keys('Enter');
    await t.waitScreen([
      /"namespace": "com\.example"/, /AVRO v5 · Registry main · topic payments · FULL · ok/, /References/,
      /money\s+v1 com\.example\.Money/,
    ], 'payments schema');
    await t.escape();

    await t.filter('orders-value');
    await t.waitScreen((x) => rows(x).length === 1, 'orders-value alone');
    await t.keys('Enter');
    await t.waitScreen([/"default": 12345678901234567891/, /"doc": "An order <placed> by a customer & its lines"/],
      'orders schema');
    await t.escape();

    // Protobuf text comes back unchanged.
    await t.filter('customers-value');
    await t.waitScreen((x) => rows(x).length === 1, 'customers-value alone');
    await t.keys('Enter');
    await t.waitScreen([/message Customer \{/, /syntax = "proto3";/], 'protobuf schema');
    await t.escape();

    // No answer: the request gives up after 15 seconds and says so.
    await t.filter('inventory-key');
    await t.waitScreen((x) => rows(x).length === 1, 'inventory-key alone');
    await t.keys('Enter');
    await t.waitScreen((x) => /loading…/.test(x), 'waiting for the schema');
    const asked = Date.now();
    await t.waitScreen([/context deadline exceeded/, /AVRO v1 · Glue registry · topic inventory · BACKWARD · ok/],
      'the 15 s limit', 25000);
    assert.ok(Date.now() - asked >= 13000, `gave up after ${Date.now() - asked} ms`);
    await t.escape();
    await t.clearFilter();

    // A registry's own tab.
    await t.keys(']');
    await t.waitScreen([
      /\[sr-glue\]/, /Glue registry · subjects 4 · deleted 0 · AVRO 2 · JSON 1 · PROTOBUF 1/,
      (x) => !/payments-value/.test(x), (x) => !/REGISTRY/.test(x),
    ], 'sr-glue tab');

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
    const events = (x) => rows(x).filter((l) => /^events-value/.test(l));
    await t.waitScreen([
      /events-value/, /SUBJECT/, /tabs \(\[ \]\): \[all\]\s+dev\s+prod/,
      function twoEventRows(x) { return events(x).length === 2; },
      function devFirst(x) { return /^events-value\s+dev\s+AVRO\s+4\s+events\s+TopicNameStrategy\s+NONE/.test(events(x)[0]); },
      function prodSecond(x) {
        return /^events-value\s+prod\s+AVRO\s+4\s+events\s+TopicNameStrategy\s+FULL/.test(events(x)[1]);
      },
    ], 'subject rows');
    // Each row opens its own registry's schema.
    await t.keys('Down', 'Enter');
    await t.waitScreen([/Prod EU/, /"name": "Event"/, (x) => !/"debug"/.test(x)], 'prod-eu schema');
    await t.escape();
    await t.keys('Up', 'Enter');
    await t.waitScreen([/Dev EU/, /"debug"/], 'dev-eu schema');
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
