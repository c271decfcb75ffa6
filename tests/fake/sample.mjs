// The fake deployment's answers to query/sample, the data-inspect sampler of
// the live channel (plugins/chsk.mjs asks it first for every event that no
// rule answers). Every topic has `partitions` partitions of `perPartition`
// records each; a leg reads at most `perLeg` records, round robin over the
// partitions from where the cursors say the last leg stopped, and answers
// with trevisk/sample-job, one trevisk/sample-batch, a trevisk.sample/progress
// report for streaming queries, and the final trevisk/sample (with
// :progress? true while any partition has records left).
//
// Options (POST /__chsk/config {"sample": {...}}, merged over the defaults):
//   mode: 'ok' | 'error' (trevisk/sample-error) | 'silent' (no answer) |
//         'fail' (trevisk/sample carrying :error) | 'queued' (job queued, no more)
//   partitions, perPartition, perLeg, delayMs
// A non-blank :kjq keeps only records whose offset is a multiple of 3 (the
// others still count as scanned).
import transit from 'transit-js';

const kw = (s) => transit.keyword(s);
const get = (m, k) => (m && typeof m.get === 'function' ? m.get(kw(k)) : undefined);
const num = (v) => (typeof v === 'number' ? v : v && typeof v.toNumber === 'function' ? v.toNumber() : 0);

export function sampleDefaults() {
  return { mode: 'ok', partitions: 2, perPartition: 30, perLeg: 20, delayMs: 0 };
}

function tmap(entries) {
  const m = transit.map();
  for (const [k, v] of entries) m.set(kw(k), v);
  return m;
}

function record(topic, p, o, end, now) {
  return tmap([
    ['topic', topic],
    ['partition', p],
    ['offset', o],
    ['timestamp', now - (end - o) * 1000 - p * 500],
    ['key', `k-${o}`],
    [
      'value',
      tmap([
        ['id', o],
        ['amount', o * 1.5],
        ['customer', tmap([['name', `customer ${o % 7}`], ['tier', o % 2 ? 'gold' : 'basic']])],
      ]),
    ],
  ]);
}

// Answers one query/sample; `send(id, payload)` pushes an event. True when
// the event was a sample query.
export function answerSample(o, id, payload, send) {
  if (id !== 'query/sample') return false;
  const rid = get(payload, 'request-id');
  const q = get(payload, 'query');
  if (o.mode === 'silent') return true;
  const run = () => {
    if (o.mode === 'error') {
      send('trevisk/sample-error', tmap([['request-id', rid], ['error', [[kw('kjq'), 'bad filter']]]]));
      return;
    }
    const queued = o.mode === 'queued';
    send('trevisk/sample-job', tmap([['request-id', rid], ['queued?', queued], ['sampler/id', 'sampler-1']]));
    if (queued) return;
    const now = Date.now();
    const topics = (get(q, 'topics') || []).map((t) => String(get(t, 'topic')));
    const filtered = String(get(q, 'kjq') || '').trim() !== '';
    // Where each topic-partition stands: from the cursors sent back, else 0.
    const pos = new Map();
    for (const c of get(q, 'cursors') || []) pos.set(`${get(c, 'topic')}|${num(get(c, 'partition'))}`, num(get(c, 'consumed')));
    const parts = [];
    for (const t of topics) for (let p = 0; p < o.partitions; p++) parts.push({ t, p, from: pos.get(`${t}|${p}`) ?? 0 });
    for (const x of parts) x.at = x.from;
    const records = [];
    let read = 0;
    for (let progressed = true; read < o.perLeg && progressed; ) {
      progressed = false;
      for (const x of parts) {
        if (read >= o.perLeg || x.at >= o.perPartition) continue;
        if (!filtered || x.at % 3 === 0) records.push(record(x.t, x.p, x.at, o.perPartition, now));
        x.at++;
        read++;
        progressed = true;
      }
    }
    const cursors = parts.map((x) =>
      tmap([['topic', x.t], ['partition', x.p], ['from', x.from], ['consumed', x.at], ['end', o.perPartition]]),
    );
    send('trevisk/sample-batch', tmap([['request-id', rid], ['records', records]]));
    if (get(q, 'stream?') === 'true') {
      send('trevisk.sample/progress', tmap([['request-id', rid], ['cursors', cursors], ['elapsed', 5]]));
    }
    const more = parts.some((x) => x.at < o.perPartition);
    const fin = [['request-id', rid], ['cursors', cursors], ['elapsed', 7], ['progress?', more]];
    if (o.mode === 'fail') fin.push(['error', 'sampler gave up']);
    send('trevisk/sample', tmap(fin));
  };
  if (o.delayMs > 0) setTimeout(run, o.delayMs);
  else run();
  return true;
}
