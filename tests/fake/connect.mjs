// The fake deployment's Kafka Connect: the six connector mutations applied to
// the fixture data as a Connect cluster would, and the answers to
// connect/view-task-exception from the fixtures' "traces" (a task listed with
// an exception or an error is answered; any other task is never answered).
import transit from 'transit-js';

const kw = (s) => transit.keyword(s);
const get = (m, k) => (m && typeof m.get === 'function' ? m.get(kw(k)) : undefined);
const text = (v) => (v === undefined || v === null ? '' : transit.isKeyword(v) ? String(v).slice(1) : String(v));

// The snapshot data (JSON form) of a Connect cluster.
function connectData(data, connectId) {
  const s = data.snapshots.find((x) => x.key[0] === ':connect' && x.key[1] === connectId && x.key[2] === ':kafka/connect');
  return s ? s.data : undefined;
}

// Recounts :summary from the connectors, as the deployment does.
function recount(d) {
  const s = d[':summary'] || (d[':summary'] = {});
  const conns = d[':connectors'] || [];
  const tasks = conns.flatMap((c) => c[':tasks'] || []);
  const n = (list, st) => list.filter((x) => x[':state'] === st).length;
  Object.assign(s, {
    ':n-connectors': conns.length, ':n-running-connectors': n(conns, 'RUNNING'), ':n-failed-connectors': n(conns, 'FAILED'),
    ':n-paused-connectors': n(conns, 'PAUSED'), ':n-running-tasks': n(tasks, 'RUNNING'),
    ':n-failed-tasks': n(tasks, 'FAILED'), ':n-paused-tasks': n(tasks, 'PAUSED'),
  });
}

const setState = (c, st) => {
  c[':state'] = st;
  for (const t of c[':tasks'] || []) t[':state'] = st;
};

// The outcome of a connector mutation ({type, error?, changed}), or null for
// another event.
export function applyConnectMutation(data, id, payload) {
  const verbs = ['restart-connector', 'restart-connector-task', 'pause-connector', 'resume-connector',
    'stop-connector', 'delete-connector'];
  const verb = id.replace(/^mutation\//, '');
  if (!verbs.includes(verb)) return null;
  const ctx = get(payload, 'request/ctx');
  const d = connectData(data, text(get(ctx, 'connect-id')));
  if (!d) return { type: 'mutation/done', error: `Unknown Connect cluster ${text(get(ctx, 'connect-id'))}` };
  const name = text(get(payload, 'name'));
  const conns = d[':connectors'];
  const c = conns.find((x) => x[':name'] === name);
  if (!c) return { type: 'mutation/done', error: `Connector ${name} not found` };
  switch (verb) {
    case 'restart-connector':
      return { type: 'mutation/done', changed: false };
    case 'restart-connector-task': {
      const tid = get(payload, 'task-id');
      const t = (c[':tasks'] || []).find((x) => x[':id'] === tid);
      if (!t) return { type: 'mutation/done', error: `Task ${text(tid)} of ${name} not found` };
      t[':state'] = 'RUNNING';
      break;
    }
    case 'pause-connector': setState(c, 'PAUSED'); break;
    case 'resume-connector': setState(c, 'RUNNING'); break;
    case 'stop-connector': setState(c, 'STOPPED'); break;
    case 'delete-connector': conns.splice(conns.indexOf(c), 1); break;
    default: break;
  }
  recount(d);
  return { type: 'mutation/done', changed: true };
}

// The trevisk/connect-task-exception payload for a trace request, or null
// when the fixtures leave that task unanswered.
export function taskTraceFor(data, payload) {
  const name = text(get(payload, 'name'));
  const tid = get(payload, 'task-id');
  const t = (data.traces || {})[`${name}|${text(tid)}`];
  if (!t) return null;
  const p = transit.map();
  p.set(kw('name'), name);
  p.set(kw('task-id'), tid);
  if (t.error !== undefined) {
    p.set(kw('error'), true);
    p.set(kw('error/message'), t.error);
  } else {
    p.set(kw('exception'), t.exception ?? '');
  }
  return p;
}
