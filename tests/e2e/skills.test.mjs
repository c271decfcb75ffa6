// `qv skills list` and `qv skills install` with the real binary in a
// throw-away HOME: each agent folder, the folder and file modes, skipping,
// --force and the embedded bundle's contents.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach, beforeEach, test } from 'node:test';
import { makeHome, qv } from './lib.mjs';

const SKILLS = [
  'zarvo-connect-status', 'zarvo-consumer-health', 'zarvo-lag-triage', 'zarvo-lineage',
  'zarvo-replay-topic', 'zarvo-topic-overview', 'zarvo-why-no-data',
];

// Modes are compared before any group/other bits a stricter umask would drop.
process.umask(0o022);

let home;
beforeEach(() => {
  home = makeHome();
});
afterEach(() => home.cleanup());

const mode = (p) => fs.statSync(p).mode & 0o7777;

// Every folder and file under `root` with its mode, e.g. "x/scripts/collect.sh 755".
function tree(root) {
  const out = [];
  const walk = (rel) => {
    for (const name of fs.readdirSync(path.join(root, rel)).sort()) {
      const r = rel ? `${rel}/${name}` : name;
      const p = path.join(root, r);
      out.push(`${r} ${mode(p).toString(8)}`);
      if (fs.statSync(p).isDirectory()) walk(r);
    }
  };
  walk('');
  return out;
}

test('install writes every skill into each agent folder with the folder and file modes', async () => {
  const cases = [
    { args: [], dir: home.path('.agents/skills') },
    { args: ['--agent', 'claude'], dir: home.path('.claude/skills') },
    { args: ['--agent', 'project'], dir: home.path('work/.agents/skills'), cwd: home.path('work') },
    { args: ['--dir', 'rel/out'], dir: home.path('work/rel/out'), cwd: home.path('work') },
    { args: ['--agent', 'claude', '--dir', '~/custom/skills'], dir: home.path('custom/skills') },
  ];
  fs.mkdirSync(home.path('work'));
  for (const c of cases) {
    const r = await qv(['skills', 'install', ...c.args], { home, cwd: c.cwd });
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.stdout, '', 'progress goes to standard error only');
    assert.match(r.stderr, new RegExp(`^7 installed, 0 skipped, in ${c.dir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'm'));
    for (const name of SKILLS) {
      assert.ok(r.stderr.includes(`installed ${name.padEnd(24)} ${path.join(c.dir, name)}\n`), name);
    }
    assert.deepEqual(fs.readdirSync(c.dir).sort(), SKILLS, 'no README and no leftovers at the top');
  }
  const listing = tree(home.path('.agents/skills'));
  const bad = listing.filter((line) => {
    const [p, m] = line.split(' ');
    const want = fs.statSync(home.path('.agents/skills', p)).isDirectory() ? '750' : p.endsWith('.sh') ? '755' : '644';
    return m !== want;
  });
  assert.deepEqual(bad, []);
  for (const name of SKILLS) {
    const script = name === 'zarvo-replay-topic' ? 'plan.sh' : 'collect.sh';
    for (const f of ['SKILL.md', `scripts/${script}`, 'references/document.md', 'references/zarvo-fields.md',
      'references/test-cases.md', 'evals/evals.json']) {
      assert.ok(listing.some((l) => l.startsWith(`${name}/${f} `)), `${name}/${f}`);
    }
  }
  assert.ok(listing.includes('zarvo-lineage/scripts/collect.sh 755'));
});

test('a second install skips what is there; --force replaces each skill folder whole', async () => {
  assert.equal((await qv(['skills', 'install'], { home })).code, 0);
  const dir = home.path('.agents/skills');
  fs.writeFileSync(path.join(dir, 'zarvo-lineage', 'mine.txt'), 'user file');

  const again = await qv(['skills', 'install'], { home });
  assert.equal(again.code, 0);
  const lines = again.stderr.trimEnd().split('\n');
  assert.deepEqual(lines.slice(0, 7), SKILLS.map((n) => `skipped   ${n.padEnd(24)} already installed (--force to replace)`));
  assert.equal(lines[7], `0 installed, 7 skipped, in ${dir}`);
  assert.ok(fs.existsSync(path.join(dir, 'zarvo-lineage', 'mine.txt')));

  const forced = await qv(['skills', 'install', '--force'], { home });
  assert.equal(forced.code, 0, forced.stderr);
  assert.match(forced.stderr, /^7 installed, 0 skipped, in /m);
  assert.ok(!fs.existsSync(path.join(dir, 'zarvo-lineage', 'mine.txt')));
  assert.deepEqual(fs.readdirSync(dir).sort(), SKILLS);
});

test('an agent outside the set is a usage error and installs nothing', async () => {
  const r = await qv(['skills', 'install', '--agent', 'vim'], { home });
  assert.equal(r.code, 80);
  assert.match(r.stderr, /^qv: error: /);
  assert.ok(!fs.existsSync(home.path('.agents')));
});

test('list -o json shows the seven skills with their version and the description cut at " - "', async () => {
  const r = await qv(['skills', 'list', '-o', 'json'], { home });
  assert.equal(r.code, 0, r.stderr);
  const rows = JSON.parse(r.stdout).skills;
  assert.deepEqual(rows.map((s) => s.name), SKILLS);
  for (const s of rows) {
    assert.equal(s.version, '2.0.0');
    assert.ok(s.description.length > 20 && !s.description.includes(' - ') && !s.description.includes('. '), s.description);
  }
});
