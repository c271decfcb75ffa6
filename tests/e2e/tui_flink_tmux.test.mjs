// The Flink view of `qv tui` on a real terminal (tmux) against the fake
// deployment's live channel: ":flink", a cluster collapsed and expanded, a
// job's graph whose node panel fills in once the job inspection arrives, the
// four job actions with their outcomes (applied, staged, refused, a typed
// confirmation, CANCELLING at once), the log, thread-dump and checkpoint
// panes (each taking only its own answer), and a query left unanswered until
// its 30-second limit.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  hasTmux, makeHome, mutationRefused, mutationStaged as staged, openTui, receivedTexts, startLiveFake, writeConfig,
} from './lib.mjs';

let fake;
before(async () => {
  fake = await startLiveFake();
});
after(() => fake.close());

const refused = mutationRefused('Checkpoint coordinator is busy');
const received = (id) => receivedTexts(fake, id);
// The row lines of the tree pane (the border and the cursor column cut off).
const rows = (s) => s.split('\n').filter((l) => /^│[▌ ] +\S/.test(l)).map((l) => l.slice(3));

test('the Flink view: tree, graph, actions and panes', { skip: !hasTmux && 'tmux is not installed' }, async () => {
  const home = makeHome();
  writeConfig(home, {
    current_context: 'test',
    contexts: { test: { base_url: fake.url, username: 'admin', password: 'secret', cluster: 'c1' } },
  });
  const t = await openTui(home);
  const rules = (r) => fake.plugins.chsk.set({ rules: r });
  try {
    await t.waitScreen((s) => /Count\s+\d/.test(s), 'Overview');
    await t.keys(':');
    await t.waitScreen((s) => /view name, or ctx/.test(s), 'palette');
    await t.keys('flink', 'Enter');
    let s = await t.waitScreen((x) => /orders-enrich/.test(x) && /10\.0\.0\.8:6122-def/.test(x) && /dev-flink/.test(x), 'Flink tree');
    const tree = rows(s);
    assert.match(tree[0], /^▾ prod-flink\s+● error\s+v1\.18\.1\s+1 jobs running · 1 failed\s+slots 3\/8 free\s+TMs 2 · f1/);
    assert.match(tree[1], /└ ● FINISHED\s+nightly-backfill\s+6 FINISHED · in 0\/s out 0\/s · up 30m/);
    assert.match(tree[2], /└ ● RUNNING\s+orders-enrich\s+13 RUNNING · in 358\.5\/s out 239\.6\/s · up 1d2h/);
    assert.match(tree[4], /└ ▣ taskmgr\s+10\.0\.0\.7:6122-abc\s+slots 1\/4 free · heartbeat ~\d+s/);
    assert.match(s, /dev-flink\s+● ok\s+v1\.19\.0/);
    assert.match(s, /… 2 flink cluster\(s\) advertised, snapshots not yet received/);

    // Enter collapses the expanded cluster, and expands it again.
    await t.keys('Enter');
    await t.waitScreen((x) => /▸ prod-flink/.test(x) && !/orders-enrich/.test(x), 'collapsed');
    await t.keys('Enter');
    await t.waitScreen((x) => /▾ prod-flink/.test(x) && /orders-enrich/.test(x), 'expanded again');

    // The job's graph; its panel fills in once the inspection arrives.
    await t.filter('orders-enrich');
    await t.keys('Enter');
    s = await t.waitScreen((x) => /orders-enrich · topology/.test(x) && /Watermarks/.test(x), 'graph and panel');
    assert.match(s, /REBAL/);
    assert.match(s, /BCAST/);
    assert.match(s, /Source: rates \+ Filter\(valid\)/);
    assert.match(s, /0 = — \(no watermark\)/);
    assert.ok(received('flink/job-inspect-details').length >= 1);
    await t.escape();
    await t.waitScreen((x) => !/topology/.test(x) && /orders-enrich/.test(x), 'graph closed');

    // Checkpoint: refused (the error in the open dialog), then applied.
    rules({ 'mutation/flink-invoke-checkpoint': { mutation: refused } });
    await t.keys('c');
    await t.waitScreen((x) => /Checkpoint orders-enrich now/.test(x), 'checkpoint dialog');
    await t.keys('Enter');
    await t.waitScreen((x) => /Checkpoint coordinator is busy/.test(x) && /Checkpoint orders-enrich now/.test(x), 'refused');
    rules({});
    await t.keys('Enter');
    await t.waitScreen((x) => /Checkpoint triggered on orders-enrich\./.test(x), 'checkpoint applied');

    await t.keys('s');
    await t.waitScreen((x) => /Stop orders-enrich/.test(x), 'stop dialog');
    await t.keys('Enter');
    await t.waitScreen((x) => /Stopping orders-enrich with a savepoint\./.test(x), 'stop applied');

    await t.keys('v');
    await t.waitScreen((x) => /Savepoint orders-enrich/.test(x) && /Target directory/.test(x), 'savepoint dialog');
    await t.keys(' /tmp/sp ', 'Tab', 'Right', 'Enter');
    await t.waitScreen((x) => /Savepoint triggered on orders-enrich\./.test(x), 'savepoint applied');
    const sp = received('mutation/flink-invoke-savepoint').at(-1);
    assert.match(sp, /"~:params",\["\^ ","~:cancel-job",true,"~:target-directory","\/tmp\/sp"\]/);
    assert.match(sp, /"~:cluster-id","f1"/);

    // Cancel: the typed name, staged first (nothing changes), then applied.
    rules({ 'mutation/flink-cancel-job': { mutation: staged } });
    await t.keys('C-d');
    await t.waitScreen((x) => /Cancel orders-enrich/.test(x), 'cancel dialog');
    await t.keys('Enter');
    await t.waitScreen((x) => /Type orders-enrich to confirm\./.test(x), 'confirmation asked');
    await t.keys('orders-enrich', 'Enter');
    await t.waitScreen((x) => /Staged for admin approval/.test(x), 'staged');
    assert.match(rows(await t.screen()).join('\n'), /● RUNNING\s+orders-enrich/);
    rules({});
    await t.keys('C-d');
    await t.waitScreen((x) => /Cancel orders-enrich/.test(x), 'cancel dialog again');
    await t.keys('orders-enrich', 'Enter');
    await t.waitScreen((x) => /Cancelling orders-enrich\./.test(x) && /● CANCELLING\s+orders-enrich/.test(x), 'cancelling');
    await t.keys('C-d');
    await t.waitScreen((x) => /the job is CANCELLING; there is nothing to cancel/.test(x), 'nothing to cancel');
    await t.keys('Enter');

    // The checkpoint history; the failed job's inspection error.
    await t.keys('h');
    s = await t.waitScreen((x) => /orders-enrich · checkpoints/.test(x) && /no checkpoints yet|COMPLETED/.test(x), 'history');
    assert.match(s, /completed 41 · failed 1 · in progress 0 · restored 0/);
    assert.match(s, /latest completed #41/);
    await t.escape();
    await t.filter('payments-agg');
    await t.keys('h');
    await t.waitScreen((x) => /Checkpoint statistics are not available for this job\./.test(x), 'inspection error');
    await t.escape();

    // A task manager's log and thread dump; h there is for another row.
    await t.filter('10.0.0.7');
    await t.keys('l');
    s = await t.waitScreen((x) => /10\.0\.0\.7:6122-abc log/.test(x) && /registered at the jobmanager/.test(x), 'tm log');
    assert.doesNotMatch(s, /someone-else/);
    await t.escape();
    await t.keys('t');
    s = await t.waitScreen((x) => /10\.0\.0\.7:6122-abc thread dump/.test(x) && /RUNNABLE/.test(x), 'tm dump');
    assert.match(s, /"taskmanager-10\.0\.0\.7:6122-abc-main" RUNNABLE/);
    await t.escape();
    await t.keys('h');
    await t.waitScreen((x) => /h is for another row: checkpoint history of the selected job/.test(x), 'notice');

    // The jobmanager log opens at its end, with this cluster's lines only.
    await t.filter('prod-flink');
    await t.keys('l');
    s = await t.waitScreen((x) => /prod-flink · jobmanager log/.test(x) && /jobmanager f1 line 60/.test(x), 'jm log');
    assert.doesNotMatch(s, /jobmanager f2/);
    await t.escape();

    // A query never answered ends with its time limit.
    rules({ 'flink/fetch-jobmanager-thread-dump': { push: 'x/none' } });
    await t.keys('t');
    await t.waitScreen((x) => /prod-flink · jobmanager thread dump/.test(x), 'dump pane');
    await t.waitScreen((x) => /no reply to flink\/fetch-jobmanager-thread-dump after 30s/.test(x), 'time-out', 45000);
  } finally {
    await t.close();
    home.cleanup();
  }
});
