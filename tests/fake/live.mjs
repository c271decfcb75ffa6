// The fake deployment's live data: what the live-data channel (plugins/chsk.mjs)
// pushes while its `live` option is set, read from tests/fake/fixtures/live/*.json.
//
// A data file is JSON written so that it reads like the Transit it becomes:
//   - an object becomes a map; a key beginning with ":" becomes a keyword,
//     any other key stays a string;
//   - a string value beginning with ":" becomes a keyword;
//   - a string "@ago:N" becomes the epoch milliseconds of N seconds ago;
//   - arrays become vectors.
// Each file holds any of:
//   "tenancy":   the :tenancy map of zarvo/initial-state (merged over files);
//   "resources": {"connect"|"schema"|...: {id: {label, cluster}}}: the resource
//                maps of the initial state (composite keys [:kind id]);
//   "snapshots": [{"key": [...], "cluster": "c1"?, "data": {...}}]: the entries
//                pushed in answer to snapshot/pull for their cluster (the
//                key's scope unless "cluster" says otherwise);
//   "series":    {name: {"base": B, "amp": A}}: the shape of a metric series
//                (others get a shape from their name);
//   "traces":    {"connector|task": {"exception": text} | {"error": message}}:
//                the answers to connect/view-task-exception (connect.mjs);
//   "subjectVersions": {registry: {subject: {version: answer}}}: the :schema
//                map answering query/subject-version for that version
//                (null: answered without a schema); a version not listed
//                gets no answer at all;
//   "flinkAdvised": [id...]: Flink clusters named in snapshot advice (one
//                without snapshots stays pending in the client).
// Answers: the Flink advice and zarvo/initial-state after the handshake;
// trevisk/snapshots-update to snapshot/pull (type zarvo or tessil, the request
// context's cluster); the Flink queries and job mutations (flink.mjs); trevisk/metrics
// to query/metrics, one point a minute from each cursor's start up to now;
// trevisk/subject-version to query/subject-version (by :request-id);
// trevisk/mutation to mutation/* (see applyMutation), followed by the changed
// cluster's snapshots when the change applied; Streams answers, the platform
// inventory and snapshot advice as live_insights.mjs describes.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import transit from 'transit-js';
import { applyConnectMutation, taskTraceFor } from './connect.mjs';
import { insightAnswers, loadInsights } from './live_insights.mjs';
import { flinkAdvice, flinkAnswer, flinkMutation } from './flink.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const defaultLiveDir = path.join(here, 'fixtures', 'live');

const kw = (s) => transit.keyword(s);

// JSON (as described above) to Transit values.
export function toTransit(v, now = Date.now()) {
  if (Array.isArray(v)) return v.map((x) => toTransit(x, now));
  if (v && typeof v === 'object') {
    const m = transit.map();
    for (const [k, x] of Object.entries(v)) m.set(k.startsWith(':') ? kw(k.slice(1)) : k, toTransit(x, now));
    return m;
  }
  if (typeof v === 'string') {
    if (v.startsWith('@ago:')) return now - Number(v.slice(5)) * 1000;
    if (v.startsWith(':')) return kw(v.slice(1));
  }
  return v;
}

export function loadLive(dir = defaultLiveDir) {
  const out = { tenancy: {}, resources: {}, snapshots: [], series: {}, subjectVersions: {}, traces: {}, flinkAdvised: [], insights: loadInsights(dir) };
  if (!dir || !fs.existsSync(dir)) return out;
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
    const doc = JSON.parse(fs.readFileSync(path.join(dir, name), 'utf8'));
    Object.assign(out.tenancy, doc.tenancy || {});
    for (const [kind, ids] of Object.entries(doc.resources || {})) {
      out.resources[kind] = { ...(out.resources[kind] || {}), ...ids };
    }
    out.snapshots.push(...(doc.snapshots || []));
    out.flinkAdvised.push(...(doc.flinkAdvised || []));
    Object.assign(out.series, doc.series || {});
    Object.assign(out.traces, doc.traces || {});
    for (const [registry, subjects] of Object.entries(doc.subjectVersions || {})) {
      out.subjectVersions[registry] = { ...(out.subjectVersions[registry] || {}), ...subjects };
    }
  }
  return out;
}

const get = (m, k) => (m && typeof m.get === 'function' ? m.get(kw(k)) : undefined);
const text = (v) => (v === undefined || v === null ? '' : transit.isKeyword(v) ? String(v).slice(1) : String(v));

// The resource maps of the initial state by tenant data key.
const resourceField = { flink: 'flink-clusters', connect: 'connect-clusters', schema: 'schemas', ksqldb: 'ksqldb-clusters' };

export function initialState(data, now = Date.now()) {
  const tenancy = transit.map();
  for (const [tenant, td] of Object.entries(data.tenancy)) {
    const m = toTransit(td, now);
    for (const [kind, ids] of Object.entries(data.resources)) {
      const field = resourceField[kind];
      if (!field) continue;
      const cm = transit.map();
      for (const [id, r] of Object.entries(ids)) {
        const v = transit.map();
        if (r.label) v.set(kw('label'), r.label);
        if (r.cluster) v.set(kw('cluster-id'), r.cluster);
        cm.set([kw(kind), id], v);
      }
      m.set(kw(field), cm);
    }
    tenancy.set(tenant, m);
  }
  const p = transit.map();
  p.set(kw('tenancy'), tenancy);
  return p;
}

// The trevisk/snapshots-update payload for one cluster (null when none).
export function snapshotsFor(data, cluster, now = Date.now()) {
  const snaps = transit.map();
  let n = 0;
  for (const s of data.snapshots) {
    const scope = s.cluster ?? s.key[1];
    if (scope !== cluster) continue;
    const v = transit.map();
    v.set(kw('captured'), now);
    v.set(kw('data'), toTransit(s.data, now));
    v.set(kw('job/id'), `job-${s.key.join('-')}-${Math.floor(now / 60000)}`);
    snaps.set(toTransit(s.key, now), v);
    n++;
  }
  if (!n) return null;
  const p = transit.map();
  p.set(kw('snapshots'), snaps);
  return p;
}

// A deterministic series value at a time: a base with a slow wave.
function seriesValue(data, name, resource, ts) {
  const shape = data.series[`${name}|${resource}`] || data.series[name] || { base: 100 + (name.length * 37) % 400, amp: 40 };
  const phase = (resource || '').length + name.length;
  const minute = Math.floor(ts / 60000);
  return Math.max(0, Math.round((shape.base + shape.amp * Math.sin((minute + phase) / 6)) * 100) / 100);
}

// The trevisk/metrics payload answering a query/metrics payload.
export function metricsFor(data, payload, now = Date.now()) {
  const cursors = get(payload, 'cursors');
  const out = transit.map();
  if (!cursors || typeof cursors.forEach !== 'function') return null;
  const minute = 60000;
  cursors.forEach((cur, key) => {
    if (!Array.isArray(key) || key.length < 3 || !Array.isArray(key[2])) return;
    const [kind, scope, [name, resource]] = key;
    const start = Number(get(cur, 'start') ?? now - 61 * minute);
    const points = [];
    for (let t = Math.ceil(start / minute) * minute; t <= now && points.length < 61; t += minute) {
      points.push([t, seriesValue(data, text(name), text(resource), t)]);
    }
    if (points.length > 61) points.splice(0, points.length - 61);
    const k = resource === undefined ? [kind, scope, text(name)] : [kind, scope, text(name), text(resource)];
    out.set(k, points);
  });
  const p = transit.map();
  p.set(kw('request-id'), get(payload, 'request-id') ?? 'metrics');
  p.set(kw('metrics'), out);
  return p;
}

// The trevisk/subject-version payload answering a query/subject-version
// payload; null when the fixture leaves that version unanswered.
export function subjectVersionFor(data, payload, now = Date.now()) {
  const registry = text(get(get(payload, 'request/ctx'), 'schema-registry-id'));
  const versions = data.subjectVersions[registry]?.[text(get(payload, 'subject'))];
  const version = String(get(payload, 'version'));
  if (!versions || !(version in versions)) return null;
  const p = transit.map();
  p.set(kw('request-id'), get(payload, 'request-id'));
  if (versions[version] !== null) p.set(kw('schema'), toTransit(versions[version], now));
  return p;
}

const outcome = (type, error) => {
  const o = transit.map();
  o.set(kw('type'), kw(type));
  const d = transit.map();
  if (error) {
    d.set(kw('error'), true);
    d.set(kw('error/message'), error);
  }
  o.set(kw('data'), d);
  return o;
};

// The fixture's snapshot data (JSON form) of a domain of a cluster.
function snapData(data, cluster, domain) {
  const s = data.snapshots.find((x) => (x.cluster ?? x.key[1]) === cluster && x.key[2] === `:${domain}`);
  return s ? s.data : undefined;
}

// Applies a mutation to the fixture data the way a deployment would, and
// gives its outcome: {type, error?, changed}. Topic changes apply at once
// (or fail as Kafka would); a group's offset change is scheduled while the
// group has active members.
export function applyMutation(data, id, payload) {
  const cluster = text(get(get(payload, 'request/ctx'), 'cluster-id'));
  const topics = snapData(data, cluster, 'kafka/topic-summary')?.[':summary']?.[':topic'];
  const configs = snapData(data, cluster, 'kafka/topic-config');
  const find = (name) => (topics || []).find((t) => t[':topic'] === name);
  const done = { type: 'mutation/done', changed: true };
  switch (id) {
    case 'mutation/create-topic': {
      const name = text(get(payload, 'topic-name'));
      if (!topics) return { type: 'mutation/done', error: 'no topic summary for this cluster' };
      if (find(name)) return { type: 'mutation/done', error: `Topic '${name}' already exists.` };
      topics.push({ ':topic': name, ':partitions': Number(text(get(payload, 'partitions'))),
        ':replication-factor': Number(text(get(payload, 'replication-factor'))), ':bytes': 0, ':messages': 0,
        ':in-sync?': true, ':n-urp': 0 });
      return done;
    }
    case 'mutation/create-partitions': {
      const t = find(text(get(payload, 'topic')));
      const n = Number(get(payload, 'num-partitions'));
      if (!t) return { type: 'mutation/done', error: 'This server does not host this topic-partition.' };
      if (!(n > t[':partitions'])) {
        return { type: 'mutation/done', error: `Topic currently has ${t[':partitions']} partitions, which is higher than the requested ${n}.` };
      }
      t[':partitions'] = n;
      return done;
    }
    case 'mutation/delete-topic': {
      const name = text(get(payload, 'topic'));
      const i = (topics || []).findIndex((t) => t[':topic'] === name);
      if (i < 0) return { type: 'mutation/done', error: 'This server does not host this topic-partition.' };
      topics.splice(i, 1);
      if (configs) configs.splice(0, configs.length, ...configs.filter((c) => c[':topic'] !== name));
      return done;
    }
    case 'mutation/update-topic-config': {
      const [topic, config, value] = ['topic', 'config', 'value'].map((k) => text(get(payload, k)));
      if (!find(topic)) return { type: 'mutation/done', error: `Topic '${topic}' does not exist.` };
      if (configs) {
        const c = configs.find((x) => x[':topic'] === topic && x[':config'] === config);
        if (c) Object.assign(c, { ':value': value, ':default?': false, ':source': 'DYNAMIC_TOPIC_CONFIG' });
        else configs.push({ ':topic': topic, ':config': config, ':value': value, ':default?': false,
          ':read-only?': false, ':sensitive?': false, ':source': 'DYNAMIC_TOPIC_CONFIG' });
      }
      return done;
    }
    case 'mutation/skip-group-offset': {
      const gs = snapData(data, cluster, 'kafka/group-summary');
      const group = text(get(payload, 'group'));
      const g = (gs?.[':summary']?.[':group'] || []).find((x) => x[':group'] === group);
      if (g && g[':n-active-members'] > 0) return { type: 'mutation/scheduled-mutation' };
      const a = (gs?.[':assignments'] || []).find((x) => x[':group'] === group &&
        x[':topic'] === text(get(payload, 'topic')) && x[':partition'] === Number(get(payload, 'partition')));
      if (!a) return { type: 'mutation/done', error: 'no such assignment' };
      a[':offset'] = Math.min(a[':offset'] + 1, a[':end']);
      a[':lag'] = a[':end'] - a[':offset'];
      return done;
    }
    case 'mutation/set-group-offsets': {
      // Every offset is checked first; then the whole reset is scheduled
      // while the group has active members, or applied at once.
      const gs = snapData(data, cluster, 'kafka/group-summary');
      const group = text(get(payload, 'group'));
      const g = (gs?.[':summary']?.[':group'] || []).find((x) => x[':group'] === group);
      if (!g) return { type: 'mutation/done', error: `Consumer group '${group}' does not exist.` };
      const moves = [];
      for (const m of get(payload, 'assignments') || []) {
        const [topic, p, off] = [text(get(m, 'topic')), Number(get(m, 'partition')), Number(get(m, 'offset'))];
        const a = (gs[':assignments'] || []).find((x) => x[':group'] === group && x[':topic'] === topic &&
          x[':partition'] === p);
        if (!a) return { type: 'mutation/done', error: `${group} has no committed offset on ${topic}-${p}.` };
        const start = a[':start'] ?? 0;
        if (!(off >= start && off <= a[':end'])) {
          return { type: 'mutation/done', error: `Offset ${off} is out of range for ${topic}-${p} (${start} to ${a[':end']}).` };
        }
        moves.push([a, off]);
      }
      if (g[':n-active-members'] > 0) return { type: 'mutation/scheduled-mutation' };
      for (const [a, off] of moves) {
        a[':offset'] = off;
        a[':lag'] = a[':end'] - off;
      }
      g[':lag'] = (gs[':assignments'] || []).filter((x) => x[':group'] === group).reduce((n, x) => n + x[':lag'], 0);
      return done;
    }
    default:
      return applyConnectMutation(data, id, payload) ?? flinkMutation(data, id, payload) ?? { type: 'mutation/done' };
  }
}

// Answers to events of the live channel; `send(id, payload)` pushes one event.
export function liveAnswers(data) {
  const insights = insightAnswers(data.insights ?? loadInsights(null));
  return {
    onConnect(send) {
      // The advice first: the Flink clusters are known by the time the
      // client's first pull goes out.
      const advice = flinkAdvice(data);
      if (advice) send('trevisk/snapshots-advice', advice);
      send('zarvo/initial-state', initialState(data));
      insights.onConnect(send);
    },
    // True when the event was answered.
    answer(id, payload, send) {
      if (insights.answer(id, payload, send)) return true;
      if (id === 'snapshot/pull') {
        const ctx = get(payload, 'request/ctx');
        if (!['zarvo', 'tessil'].includes(text(get(ctx, 'type')))) return true;
        const p = snapshotsFor(data, text(get(ctx, 'cluster-id')));
        if (p) send('trevisk/snapshots-update', p);
        return true;
      }
      if (id.startsWith('mutation/')) {
        const r = applyMutation(data, id, payload);
        send('trevisk/mutation', [[kw(id), payload], outcome(r.type, r.error)]);
        if (r.changed && !r.error) {
          const p = snapshotsFor(data, text(get(get(payload, 'request/ctx'), 'cluster-id')));
          if (p) send('trevisk/snapshots-update', p);
        }
        return true;
      }
      if (flinkAnswer(data, id, payload, send)) return true;
      if (id === 'query/subject-version') {
        const p = subjectVersionFor(data, payload);
        if (p) send('trevisk/subject-version', p);
        return true;
      }
      if (id === 'connect/view-task-exception') {
        const p = taskTraceFor(data, payload);
        if (p) send('trevisk/connect-task-exception', p);
        return true;
      }
      if (id === 'query/metrics') {
        const p = metricsFor(data, payload);
        if (p) send('trevisk/metrics', p);
        return true;
      }
      return false;
    },
  };
}
