// The fake deployment's answers about Streams applications and the platform
// inventory, from the "streamsAnswers", "platform" and "advice" parts of
// fixtures/live/*.json (see live.mjs for how JSON becomes Transit):
//   "streamsAnswers": {cluster: {group: {"topologies": {...}, "metrics": [...]}}}
//       answers streams/topology and streams/metrics of that group in that
//       cluster (the request context's), under :path [:kafka cluster group];
//       "metrics" left out: an answer without :metrics; a group left out: no
//       answer at all;
//   "platform": {"kafka-clusters": [...], "flink-clusters": [...]}: the
//       platform snapshots answering snapshot.pull/platform, keyed
//       [:platform tenant :platform/<name>];
//   "advice": [[kind, id, domain]...]: snapshot advice pushed once after the
//       initial state (ids the fake never sends snapshots of).
import fs from 'node:fs';
import path from 'node:path';
import transit from 'transit-js';
import { toTransit } from './live.mjs';

const kw = (s) => transit.keyword(s);
const get = (m, k) => (m && typeof m.get === 'function' ? m.get(kw(k)) : undefined);
const text = (v) => (v === undefined || v === null ? '' : transit.isKeyword(v) ? String(v).slice(1) : String(v));

export function loadInsights(dir) {
  const out = { streamsAnswers: {}, platform: {}, advice: [] };
  if (!dir || !fs.existsSync(dir)) return out;
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
    const doc = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
    for (const [cluster, groups] of Object.entries(doc.streamsAnswers || {})) {
      out.streamsAnswers[cluster] = { ...(out.streamsAnswers[cluster] || {}), ...groups };
    }
    Object.assign(out.platform, doc.platform || {});
    out.advice.push(...(doc.advice || []));
  }
  return out;
}

export function insightAnswers(data, now = () => Date.now()) {
  const ctxOf = (payload) => get(payload, 'request/ctx');
  const streams = (payload, key) => {
    const cluster = text(get(ctxOf(payload), 'cluster-id'));
    const filters = get(payload, 'filters');
    const group = text(get(payload, 'group-id') ?? get(filters, 'group-id'));
    const answer = data.streamsAnswers[cluster]?.[group];
    if (!answer) return null;
    const p = transit.map();
    p.set(kw('path'), [kw('kafka'), cluster, group]);
    if (key in answer) p.set(kw(key), toTransit(answer[key], now()));
    return p;
  };
  return {
    onConnect(send) {
      if (!data.advice.length) return;
      const p = transit.map();
      p.set(kw('job-ids'), data.advice.map((k) => toTransit(k)));
      send('trevisk/snapshots-advice', p);
    },
    answer(id, payload, send) {
      if (id === 'streams/topology' || id === 'streams/metrics') {
        const p = streams(payload, id === 'streams/topology' ? 'topologies' : 'metrics');
        if (p) send(`${id}-result`, p);
        return true;
      }
      if (id === 'snapshot.pull/platform') {
        const tenant = text(get(ctxOf(payload), 'tenant-id'));
        const snaps = transit.map();
        for (const [name, list] of Object.entries(data.platform)) {
          const v = transit.map();
          v.set(kw('captured'), now());
          v.set(kw('data'), toTransit(list, now()));
          v.set(kw('job/id'), `job-platform-${name}`);
          snaps.set([kw('platform'), tenant, kw(`platform/${name}`)], v);
        }
        if (snaps.size) {
          const p = transit.map();
          p.set(kw('snapshots'), snaps);
          send('trevisk/snapshots-update', p);
        }
        return true;
      }
      return false;
    },
  };
}
