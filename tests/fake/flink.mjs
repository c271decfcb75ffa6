// The fake deployment's Flink side, used by live.mjs while the `live` option
// is set: the advice that names the Flink clusters, the job mutations applied
// to the fixture data, and the pushed answers to the Flink queries.
//
// Quirks a client must survive, on purpose:
//   - a taskmanager log or thread dump for another :id comes first, then the
//     one asked for;
//   - a jobmanager log or thread dump of another cluster comes first (every
//     answer names its cluster in :request/ctx), then the one asked for;
//   - the FAILED job's inspection answers with an :error text.
// A rule of the channel (plugins/chsk.mjs) for an event replaces its answer
// here, e.g. {push: 'x/none'} for a query that is never answered.
import transit from 'transit-js';

const kw = (s) => transit.keyword(s);
const get = (m, k) => (m && typeof m.get === 'function' ? m.get(kw(k)) : undefined);
const text = (v) => (v === undefined || v === null ? '' : transit.isKeyword(v) ? String(v).slice(1) : String(v));

// A Transit map from [key, value] pairs (keys named by text become keywords).
function tmap(pairs) {
  const m = transit.map();
  for (const [k, v] of pairs) m.set(typeof k === 'string' ? kw(k) : k, v);
  return m;
}

const ctxOf = (cluster) => tmap([['type', kw('tessil')], ['cluster-id', cluster]]);

// trevisk/snapshots-advice naming every advised Flink cluster's two snapshots.
export function flinkAdvice(data) {
  const ids = [];
  for (const id of data.flinkAdvised || []) {
    for (const d of ['flink/cluster', 'flink/jobs-summary']) ids.push([kw('flink'), id, kw(d)]);
  }
  return ids.length ? tmap([['job-ids', ids]]) : null;
}

// The jobs list (JSON form) of a Flink cluster's fixture.
function jobsOf(data, cluster) {
  const s = data.snapshots.find((x) => x.key[1] === cluster && x.key[2] === ':flink/jobs-summary');
  return s?.data?.[':jobs'] || [];
}

const live = new Set(['RUNNING', 'CREATED', 'INITIALIZING', 'RESTARTING', 'RECONCILING']);

// A Flink job mutation applied to the fixture data: {type, error?, changed}
// or null when `id` is none of them. A cancel moves the job to CANCELLING
// without sending a new snapshot (Flink takes a while to cancel).
export function flinkMutation(data, id, payload) {
  const verbs = {
    'mutation/flink-stop-job': 'stop',
    'mutation/flink-cancel-job': 'cancel',
    'mutation/flink-invoke-checkpoint': 'checkpoint',
    'mutation/flink-invoke-savepoint': 'savepoint',
  };
  if (!verbs[id]) return null;
  const cluster = text(get(get(payload, 'request/ctx'), 'cluster-id'));
  const jid = text(get(payload, 'id'));
  const job = jobsOf(data, cluster).find((j) => j[':jid'] === jid);
  if (!job) return { type: 'mutation/done', error: `Job ${jid} not found on Flink cluster ${cluster}.` };
  if (!live.has(job[':state'])) {
    return { type: 'mutation/done', error: `Job ${jid} is in state ${job[':state']} and cannot ${verbs[id]}.` };
  }
  if (id === 'mutation/flink-cancel-job') job[':state'] = 'CANCELLING';
  return { type: 'mutation/done', changed: false };
}

const threadDump = (names) =>
  tmap([['threadInfos', names.map((n) => tmap([['threadName', n], ['stringifiedThreadInfo', `"${n}" RUNNABLE\n\tat java.lang.Thread.run\n\n`]]))]]);

function inspectAnswer(data, cluster, jid, now) {
  const job = jobsOf(data, cluster).find((j) => j[':jid'] === jid);
  if (!job) return tmap([['id', jid], ['error', `Job ${jid} not found.`]]);
  if (job[':state'] === 'FAILED') return tmap([['id', jid], ['error', 'Checkpoint statistics are not available for this job.']]);
  const wm = transit.map();
  wm.set('v1', [tmap([['id', '0'], ['value', String(now - 5000)], ['ts', now - 2000]])]);
  wm.set('v4', [tmap([['id', '0'], ['value', '-9223372036854775808'], ['ts', now - 2000]])]);
  const vertices = transit.map();
  vertices.set('v1', tmap([['subtasks', [0, 1].map((i) => tmap([['subtask', i], ['status', 'RUNNING'],
    ['taskmanager-id', i ? '10.0.0.8:6122-def' : '10.0.0.7:6122-abc'], ['attempt', 0]]))]]));
  const acc = transit.map();
  acc.set('v2', tmap([['user-accumulators', [tmap([['name', 'enriched'], ['value', 1240000]])]]]));
  const hist = (id, savepoint, ago, size) => tmap([['id', id], ['status', 'COMPLETED'], ['is_savepoint', savepoint],
    ['trigger_timestamp', now - ago * 1000], ['end_to_end_duration', 1500], ['checkpointed_size', size], ['state_size', 4096]]);
  const summary = tmap([
    ['counts', tmap([['completed', 41], ['failed', 1], ['in_progress', 0], ['restored', 0]])],
    ['latest', tmap([
      ['completed', tmap([['id', 41], ['latest_ack_timestamp', now - 30000], ['external_path', 's3://ckpt/orders/chk-41']])],
      ['failed', tmap([['id', 12], ['failure_timestamp', now - 7200000], ['failure_message', 'Checkpoint expired before completing.']])]])],
    ['history', [hist(39, false, 150, 2048), hist(41, false, 30, 0), hist(40, true, 90, 1048576)]]]);
  const details = tmap([
    ['watermarks', wm], ['vertices', vertices], ['checkpoint-summary', summary],
    ['checkpoint-config', tmap([['mode', 'EXACTLY_ONCE'], ['interval', 60000], ['timeout', 600000]])]]);
  return tmap([['id', jid], ['details', details], ['accumulators', acc]]);
}

// Answers a Flink query: true when `id` is one (answered or deliberately not).
export function flinkAnswer(data, id, payload, send, now = Date.now()) {
  const cluster = text(get(get(payload, 'request/ctx'), 'cluster-id'));
  const tm = text(get(payload, 'id'));
  const other = cluster === 'f1' ? 'f2' : 'f1';
  switch (id) {
    case 'flink/fetch-jobmanager-logs':
    case 'flink/fetch-jobmanager-thread-dump': {
      const logs = id === 'flink/fetch-jobmanager-logs';
      const answer = logs ? 'flink/jobmanager-logs' : 'flink/jobmanager-thread-dump';
      const body = (c) => (logs
        ? ['logs', Array.from({ length: 60 }, (_, i) => `2026-12-14 21:00:${String(i).padStart(2, '0')} INFO  jobmanager ${c} line ${i + 1}`).join('\n')]
        : ['thread-dump', threadDump([`jobmanager-${c}-main`, 'flink-akka.actor.default-dispatcher-5'])]);
      send(answer, tmap([body(other), ['request/ctx', ctxOf(other)]]));
      send(answer, tmap([body(cluster), ['request/ctx', ctxOf(cluster)]]));
      return true;
    }
    case 'flink/fetch-taskmanager-logs':
    case 'flink/fetch-taskmanager-thread-dump': {
      const logs = id === 'flink/fetch-taskmanager-logs';
      const answer = logs ? 'flink/taskmanager-logs' : 'flink/taskmanager-thread-dump';
      const body = (who) => (logs
        ? ['logs', `INFO  taskmanager ${who} started\nINFO  taskmanager ${who} registered at the jobmanager`]
        : ['thread-dump', threadDump([`taskmanager-${who}-main`])]);
      send(answer, tmap([['id', 'someone-else:6122'], body('someone-else:6122'), ['request/ctx', ctxOf(cluster)]]));
      send(answer, tmap([['id', tm], body(tm), ['request/ctx', ctxOf(cluster)]]));
      return true;
    }
    case 'flink/job-inspect-details':
      send('flink/job-inspect-result', inspectAnswer(data, cluster, tm, now));
      return true;
    default:
      return false;
  }
}
