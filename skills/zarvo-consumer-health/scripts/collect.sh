#!/usr/bin/env bash
# Collects what is needed to judge one consumer group and prints it as one
# JSON document: state, members, lag and rates per topic and partition, and a
# restart check made of two samples --gap seconds apart.
set -euo pipefail

usage() {
  echo "usage: collect.sh <group> [--cluster ID] [--gap SECONDS] [--tenant ID]" >&2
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
if [ ${#pos[@]} -ne 1 ] || [ -z "${pos[0]}" ]; then usage; fi
group=${pos[0]}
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
    --arg at "$sampled_at" --arg g "$group" \
    '{sampled_at: $at, group: $g, error: ($e | sub("\\s+$"; ""))} + $extra'
  exit 0
}

if ! call "$work/group1.json" kafka group get "$group" ${scope[@]+"${scope[@]}"}; then
  cp "$work/err" "$work/err.get"
  if call "$work/groups.json" kafka group list ${scope[@]+"${scope[@]}"}; then
    extra=$(jq --arg g "$group" '
      [(.groups // [])[].group_name | strings] as $names
      | ($g | ascii_downcase | [splits("[-._]")] | map(select(length > 3))) as $parts
      | {similar_groups: [$names[] | select(ascii_downcase as $n | any($parts[]; . as $p | $n | contains($p)))][:10],
         groups_total: ($names | length)}' "$work/groups.json")
  else
    extra='{"similar_groups":[],"groups_total":null}'
  fi
  cp "$work/err.get" "$work/err"
  fail_doc "$extra"
fi

if ! call "$work/assign.json" kafka group assignments "$group" ${scope[@]+"${scope[@]}"}; then
  fail_doc "$(jq '{state: (.state // null)}' "$work/group1.json")"
fi

# Write rates and partition counts of every topic the group reads; a topic that
# cannot be read counts as unknown rather than failing the whole report.
echo '{}' >"$work/topics.json"
while IFS= read -r topic; do
  if call "$work/t.json" kafka topic partition list "$topic" ${scope[@]+"${scope[@]}"}; then
    jq --arg t "$topic" --slurpfile p "$work/t.json" '.[$t] = ($p[0].partitions // [])' \
      "$work/topics.json" >"$work/topics.next"
    mv "$work/topics.next" "$work/topics.json"
  fi
done < <(jq -r '[(.assignments // [])[].topic_name | strings] | unique[]' "$work/assign.json")

echo 'null' >"$work/group2.json"
if [ "$gap" -gt 0 ]; then
  sleep "$gap"
  call "$work/group2.json" kafka group get "$group" ${scope[@]+"${scope[@]}"} ||
    echo 'null' >"$work/group2.json"
fi

jq -n --arg at "$sampled_at" --arg cluster "$cluster" --argjson gap "$gap" \
  --slurpfile g1 "$work/group1.json" --slurpfile g2 "$work/group2.json" \
  --slurpfile asg "$work/assign.json" --slurpfile tp "$work/topics.json" '
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def field($k): if .[$k] != null then .[$k] else (.counts // {})[$k] end;
def r2: if . == null then null else (. * 100 | round) / 100 end;
def r1: if . == null then null else (. * 10 | round) / 10 end;
def behind($lag; $rate): if $rate > 0 then ($lag / $rate) else null end;
def members: if (.members | type) == "array" then .members else [] end;
def member_count: if (.members | type) == "array" then (.members | length) else (field("member_count") | num // 0) end;
def host: if type == "string" then ltrimstr("/") else . end;

$g1[0] as $g
| $g2[0] as $again
| ($g.group_name // "") as $name
| ($name | startswith("connect-")) as $connector
| (if $connector then 300 else 30 end) as $slow_after
| $tp[0] as $topics
| [($asg[0].assignments // [])[]
    | (.topic_name) as $t | (.partition_id | num) as $p
    | (first(($topics[$t] // [])[] | select((.partition_id | num) == $p)) // {}) as $tpart
    | {topic: $t, partition: $p, member_id: (.member_id // null),
       offset: (.offset | num), end_offset: (.end_offset | num),
       lag: (.lag | num // 0), consume_exact: (.offset_delta | num // 0),
       write_exact: ($tpart.end_delta | num // 0),
       last_read: (.last_read // null), inactive_minutes: (.inactive_minutes | num)}
  ] as $rows
| [$rows | group_by(.topic)[]
    | . as $rs | $rs[0].topic as $t
    | ([$rs[].lag] | add) as $lag
    | ([$rs[].consume_exact] | add) as $c
    | ([$rs[].write_exact] | add) as $w
    | {topic: $t,
       partition_count: (($topics[$t] // null) | if . == null then null else length end),
       assigned_partitions: ($rs | length),
       lagging_partitions: ([$rs[] | select(.lag > 0)] | length),
       lag: $lag, consume_rate: ($c | r2), write_rate: ($w | r2),
       seconds_behind: (behind($lag; $w) | r1),
       inactive_minutes: ([$rs[].inactive_minutes | numbers] | min),
       lagging_inactive_minutes: ([$rs[] | select(.lag > 0) | .inactive_minutes | numbers] | min),
       partitions: [$rs | sort_by(.partition)[]
         | {partition, member_id, offset, end_offset, lag,
            consume_rate: (.consume_exact | r2), write_rate: (.write_exact | r2),
            seconds_behind: (behind(.lag; .write_exact) | r1),
            last_read, inactive_minutes}]}
  ] as $per_topic
| ([$rows[].lag] | add // 0) as $lag
| ([$rows[].consume_exact] | add // 0) as $consume
| ([$rows[].write_exact] | add // 0) as $write
| ($g | member_count) as $mc
| ($g | members) as $m1
| (if $again == null then null else ($again | members) end) as $m2
| (if $again == null then {verdict: "skipped", gap_seconds: $gap, changed: []}
   else
     [$m1[] as $a | $m2[] | select(.member_id == $a.member_id)
       | select(.client_id != $a.client_id or .consumer_id != $a.consumer_id)
       | {member_id,
          client_id_before: $a.client_id, client_id_after: .client_id,
          host_before: ($a.host | host), host_after: (.host | host),
          same_host: (($a.host | host) == (.host | host))}] as $changed
     | {verdict: (if ($again | member_count) != $mc then "rebalanced"
                  elif ($changed | length) > 0 then "churn" else "clean" end),
        gap_seconds: $gap,
        members_before: $mc, members_after: ($again | member_count),
        changed: $changed}
   end) as $restart
| [$rows[] | select(.lag > 0 and .lag > 30 * .write_exact)] as $hot
| ([$rows[] | select(.lag > 0 and .lag > 30 * .write_exact | not)]
   | all(.[]; .lag == 0 or .lag < 5 * .write_exact)) as $rest_quiet
| (behind($lag; $write)) as $sb
| {
    sampled_at: $at,
    cluster: (if $cluster == "" then null else $cluster end),
    group: $name,
    state: ($g.state // null),
    assignor: ($g.assignor // null),
    coordinator: ($g.coordinator // null),
    member_count: $mc,
    active_member_count: ($g | field("active_member_count") | num),
    totals: {
      lag: $lag,
      consume_rate: ($consume | r2),
      write_rate: ($write | r2),
      seconds_behind: ($sb | r1),
      largest_partition_count: ([$per_topic[].partition_count | numbers] | max),
      is_connector_group: $connector,
      group_lag: ($g | field("lag") | num),
      group_consume_rate: ($g | field("offset_delta") | num | r2),
      last_read: ($g | field("last_read")),
      inactive_minutes: ($g | field("inactive_minutes") | num)
    },
    topics: $per_topic,
    members_detail: [$m1[] | . as $m
      | {member_id, client_id: (.client_id // null), consumer_id: (.consumer_id // null),
         host: (.host | host), first_observed: (.first_observed // null),
         partitions: ([$rows[] | select(.member_id == $m.member_id)] | length)}],
    restart_check: $restart,
    verdict: (
      if ($g.state | ascii_downcase? // "") == "empty" or $mc == 0 then "not_running"
      elif $lag > 0 and $consume == 0
           and all($per_topic[] | select(.lag > 0); (.lagging_inactive_minutes // 0) > 2) then "stalled"
      elif $consume > 0 and $sb != null and $sb > $slow_after then "slow"
      elif ($hot | length) >= 1 and ($hot | length) <= 2 and ($rows | length) > ($hot | length) and $rest_quiet then "hot_partition"
      else "healthy" end),
    hot_partitions: (if ($hot | length) <= 2 and $rest_quiet then [$hot[] | {topic, partition, lag}] else [] end),
    leads: (if $restart.verdict == "churn" or $restart.verdict == "rebalanced"
            then ["restart_check: \($restart.verdict)"] else [] end)
  }'
