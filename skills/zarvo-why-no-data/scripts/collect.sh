#!/usr/bin/env bash
# Collects why a service may be receiving nothing from a topic and prints one
# JSON document: the topic's writes, the groups reading it, the service's
# group resolved from its name, two samples of that group and, for a Connect
# sink, its connector and the traces of its failed tasks.
set -euo pipefail

usage() {
  echo "usage: collect.sh <topic> [<service or group>] [--cluster ID] [--gap SECONDS] [--tenant ID]" >&2
  exit 2
}

cluster='' tenant='' gap=75
pos=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --cluster | --cluster-id | --tenant | --tenant-id | --gap)
      [ $# -ge 2 ] || usage
      case $1 in
        --cluster*) cluster=$2 ;;
        --tenant*) tenant=$2 ;;
        *) gap=$2 ;;
      esac
      shift 2
      ;;
    --cluster=* | --cluster-id=*) cluster=${1#*=}; shift ;;
    --tenant=* | --tenant-id=*) tenant=${1#*=}; shift ;;
    --gap=*) gap=${1#*=}; shift ;;
    --) shift; pos+=("$@"); break ;;
    -*) usage ;;
    *) pos+=("$1"); shift ;;
  esac
done
if [ ${#pos[@]} -lt 1 ] || [ ${#pos[@]} -gt 2 ] || [ -z "${pos[0]}" ]; then usage; fi
topic=${pos[0]}
service=${pos[1]:-}
[[ $gap =~ ^[0-9]{1,5}$ ]] || usage

for tool in qv jq; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    printf '{"error":"%s not on PATH"}\n' "$tool"
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sampled_at=$(date -u +%Y-%m-%dT%H:%M:%SZ)

global=()
if [ -n "$tenant" ]; then global=(--tenant "$tenant"); fi
scope=()
if [ -n "$cluster" ]; then scope=(--cluster "$cluster"); fi

# call FILE ARGS...: runs qv ARGS -o json into FILE; on failure the command's
# standard error is left in $work/err.
call() {
  local out=$1
  shift
  if ! qv ${global[@]+"${global[@]}"} "$@" -o json >"$out" 2>"$work/err"; then
    [ -s "$work/err" ] || echo "qv $* failed" >"$work/err"
    return 1
  fi
  if ! jq -e 'type == "object"' "$out" >/dev/null 2>&1; then
    echo "qv $*: the reply is not a JSON object" >"$work/err"
    return 1
  fi
}

# fail_doc [JSON]: prints the error document (the failed command's message
# plus the given fields) and ends the script with status 0.
fail_doc() {
  jq -n --rawfile e "$work/err" --argjson extra "${1:-"{}"}" \
    --arg at "$sampled_at" --arg t "$topic" --arg s "$service" \
    '{sampled_at: $at, topic: $t, service: (if $s == "" then null else $s end),
      error: ($e | sub("\\s+$"; ""))} + $extra'
  exit 0
}

# optional FILE FALLBACK ARGS...: like call, but a failure leaves FALLBACK.
optional() {
  local out=$1 fallback=$2
  shift 2
  call "$out" "$@" || printf '%s\n' "$fallback" >"$out"
}

if ! call "$work/parts.json" kafka topic partition list "$topic" ${scope[@]+"${scope[@]}"}; then
  cp "$work/err" "$work/err.parts"
  optional "$work/topics.json" '{"topics":[]}' kafka topic list ${scope[@]+"${scope[@]}"}
  optional "$work/clusters.json" '{"clusters":[]}' kafka cluster list
  cp "$work/err.parts" "$work/err"
  fail_doc "$(jq -n --arg t "$topic" --slurpfile tl "$work/topics.json" --slurpfile cl "$work/clusters.json" '
    [($tl[0].topics // [])[].topic_name | strings] as $names
    | ($t | ascii_downcase | [splits("[-._]")] | map(select(length > 2))) as $parts
    | {verdict: "wrong_topic_or_cluster",
       similar_topics: [$names[] | select(ascii_downcase as $n | any($parts[]; . as $p | $n | contains($p)))][:10],
       clusters: [($cl[0].clusters // [])[] | {id, label: (.label // null)}]}')"
fi

optional "$work/readers.json" '{"assignments":[]}' kafka topic assignments "$topic" ${scope[@]+"${scope[@]}"}
echo '{"groups":[]}' >"$work/groups.json"
if [ -n "$service" ]; then
  optional "$work/groups.json" '{"groups":[]}' kafka group list ${scope[@]+"${scope[@]}"}
fi

# The service's group: the exact name when that group reads the topic; else the
# groups whose names hold the service name, preferring readers of the topic and,
# of a pair that differs only by "-coord", the one without it.
jq -n --arg s "$service" --slurpfile r "$work/readers.json" --slurpfile gl "$work/groups.json" '
  [($r[0].assignments // [])[].group_name | strings] | unique as $readers
  | if $s == "" then {resolved: null, candidates: []}
    elif ($readers | index($s)) != null then {resolved: $s, candidates: [$s]}
    else
      ([($gl[0].groups // [])[].group_name | strings] + $readers | unique) as $all
      | [$all[] | select(ascii_downcase | contains($s | ascii_downcase))] as $c0
      | ([$c0[] | select(. as $n | $readers | index($n) != null)]) as $c1
      | (if ($c1 | length) > 0 then $c1 else $c0 end) as $c2
      | [$c2[] | select(endswith("-coord") and (($c2 | index(rtrimstr("-coord"))) != null) | not)] as $c3
      | {resolved: (if ($c3 | length) == 1 then $c3[0] else null end), candidates: $c0}
    end' >"$work/resolve.json"
resolved=$(jq -r '.resolved // ""' "$work/resolve.json")

echo 'null' >"$work/group1.json"
echo 'null' >"$work/group2.json"
echo '[]' >"$work/connectors.json"
if [ -n "$resolved" ]; then
  optional "$work/group1.json" 'null' kafka group get "$resolved" ${scope[@]+"${scope[@]}"}
  if [ "$gap" -gt 0 ]; then
    sleep "$gap"
    optional "$work/group2.json" 'null' kafka group get "$resolved" ${scope[@]+"${scope[@]}"}
  fi
  case $resolved in
    connect-*)
      connector=${resolved#connect-}
      connector=${connector%-coord}
      optional "$work/connect.json" '{"clusters":[]}' kafka connect cluster list
      while IFS= read -r cid; do
        call "$work/list.json" kafka connect connector list --connect "$cid" || continue
        jq -c --arg n "$connector" --arg cid "$cid" \
          '(.connectors // [])[] | select(.name == $n) | {connect: $cid} + .' "$work/list.json" >"$work/found.json"
        [ -s "$work/found.json" ] || continue
        while IFS= read -r task; do
          optional "$work/task.json" 'null' kafka connect task status "$connector" "$task" --connect "$cid"
          jq --arg task "$task" --slurpfile t "$work/task.json" \
            '.tasks = [(.tasks // [])[] | if ((.id | tostring) == $task) then . + {trace: ($t[0].trace // null)} else . end]' \
            "$work/found.json" >"$work/found.next"
          mv "$work/found.next" "$work/found.json"
        done < <(jq -r '(.tasks // [])[] | select(.state == "FAILED") | .id | tostring' "$work/found.json")
        jq --slurpfile f "$work/found.json" '. + $f' "$work/connectors.json" >"$work/connectors.next"
        mv "$work/connectors.next" "$work/connectors.json"
      done < <(jq -r '(.clusters // [])[].id | tostring' "$work/connect.json")
      ;;
  esac
fi

jq -n --arg at "$sampled_at" --arg cluster "$cluster" --arg topic "$topic" --arg service "$service" \
  --argjson gap "$gap" \
  --slurpfile parts "$work/parts.json" --slurpfile readers "$work/readers.json" \
  --slurpfile res "$work/resolve.json" --slurpfile g1 "$work/group1.json" --slurpfile g2 "$work/group2.json" \
  --slurpfile conns "$work/connectors.json" '
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def field($k): if .[$k] != null then .[$k] else (.counts // {})[$k] end;
def r2: if . == null then null else (. * 100 | round) / 100 end;
def r1: if . == null then null else (. * 10 | round) / 10 end;
def members: if (.members | type) == "array" then .members else [] end;
def member_count: if (.members | type) == "array" then (.members | length) else (field("member_count") | num // 0) end;
def host: if type == "string" then ltrimstr("/") else . end;
def exception: [splits("\n") | select(test("[A-Za-z_$][A-Za-z0-9_$]*(Exception|Error)\\b"))][0] // null;
def causes: [splits("\n") | sub("^\\s+"; "") | select(startswith("Caused by:"))];

($parts[0].partitions // []) as $ps
| ([$ps[].end_delta | num // 0] | add // 0) as $write
| ([$ps[].inactive_minutes | num] | map(select(. != null)) | min) as $topic_inactive
| ($readers[0].assignments // []) as $asg
| $res[0] as $r
| $g1[0] as $g
| $g2[0] as $again
| ($r.resolved // "") as $grp
| ($grp | startswith("connect-")) as $connector_group
| [$asg[] | select(.group_name == $grp)] as $mine
| ([$mine[].lag | num // 0] | add // 0) as $lag
| ([$mine[].offset_delta | num // 0] | add // 0) as $consume
| ([$mine[] | (.partition_id | num) as $p | $ps[] | select((.partition_id | num) == $p) | .end_delta | num // 0] | add // 0) as $mine_write
| (if $mine_write > 0 then $lag / $mine_write else null end) as $behind
| ([$mine[] | select((.lag | num // 0) > 0) | .inactive_minutes | num] | map(select(. != null))) as $lagging_idle
| (if $g == null then null else ($g | member_count) end) as $mc
| (if $again == null or $g == null then {verdict: "skipped", gap_seconds: $gap, changed: []}
   else
     [($g | members)[] as $a | ($again | members)[] | select(.member_id == $a.member_id)
       | select(.client_id != $a.client_id or .consumer_id != $a.consumer_id)
       | {member_id, client_id_before: $a.client_id, client_id_after: .client_id,
          host_before: ($a.host | host), host_after: (.host | host),
          same_host: (($a.host | host) == (.host | host))}] as $changed
     | {verdict: (if ($again | member_count) != $mc then "rebalanced"
                  elif ($changed | length) > 0 then "churn" else "clean" end),
        gap_seconds: $gap, members_before: $mc, members_after: ($again | member_count),
        changed: $changed}
   end) as $restart
| {
    sampled_at: $at,
    cluster: (if $cluster == "" then null else $cluster end),
    topic: {
      name: $topic,
      partitions: ($ps | length),
      write_rate: ($write | r2),
      retained_messages: ([$ps[] | ((.end_offset | num // 0) - (.start_offset | num // 0))] | add // 0),
      inactive_minutes: $topic_inactive,
      last_write: ([$ps[].last_write | strings] | max)
    },
    readers: [$asg | group_by(.group_name)[]
      | {group: .[0].group_name,
         partitions: length,
         lag: ([.[].lag | num // 0] | add),
         consume_rate: ([.[].offset_delta | num // 0] | add | r2),
         inactive_minutes: ([.[].inactive_minutes | num] | map(select(. != null)) | min)}],
    service: (if $service == "" then null else $service end),
    resolved_group: $r.resolved,
    candidates: $r.candidates,
    group: (if $g == null then null else {
      name: $grp,
      state: ($g.state // null),
      member_count: $mc,
      reads_topic: (($mine | length) > 0),
      lag: $lag,
      consume_rate: ($consume | r2),
      write_rate: ($mine_write | r2),
      seconds_behind: ($behind | r1),
      lagging_inactive_minutes: ($lagging_idle | min),
      is_connector_group: $connector_group,
      members: [($g | members)[] | {member_id, client_id: (.client_id // null), host: (.host | host)}]
    } end),
    restart_check: $restart,
    connectors: [$conns[0][] | {connect, name, state: (.state // null), type: (.type // null), class: (.class // null),
      tasks: [(.tasks // [])[] | {id, state: (.state // null), worker_id: (.worker_id // null)}
        + (if (.trace | type) == "string" then {exception: (.trace | exception), causes: (.trace | causes),
             root_cause: ((.trace | causes) | last)} else {} end)]}],
    verdict: (
      if $write == 0 and ($topic_inactive // 0) > 5 then "producer_stopped"
      elif $service == "" then "producer_active"
      elif $r.resolved == null then "consumer_not_identified"
      elif ($mine | length) == 0 then "never_subscribed"
      elif $g == null then "consumer_not_identified"
      elif ($g.state | ascii_downcase? // "") == "empty" or $mc == 0 then "not_running"
      elif $lag > 0 and $consume == 0 and ($lagging_idle | length) > 0 and all($lagging_idle[]; . > 2) then "stalled"
      elif $consume > 0 and $behind != null and $behind > (if $connector_group then 300 else 30 end) then "slow"
      else "receiving" end)
  }'
