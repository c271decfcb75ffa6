#!/usr/bin/env bash
# Describes the topics of a cluster as one JSON document: an inventory (sizes,
# biggest and idle topics) or one topic in detail (partitions, configuration
# overrides and effective settings, the groups reading it).
set -euo pipefail

usage() {
  echo "usage: collect.sh inventory [--top N] [--include-internal] | topic <name>   [--cluster ID] [--tenant ID]" >&2
  exit 2
}

cluster='' tenant='' top=5 internal=false
pos=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --cluster | --cluster-id | --tenant | --tenant-id | --top)
      [ $# -ge 2 ] || usage
      case $1 in
        --cluster*) cluster=$2 ;;
        --tenant*) tenant=$2 ;;
        *) top=$2 ;;
      esac
      shift 2
      ;;
    --cluster=* | --cluster-id=*) cluster=${1#*=}; shift ;;
    --tenant=* | --tenant-id=*) tenant=${1#*=}; shift ;;
    --top=*) top=${1#*=}; shift ;;
    --include-internal) internal=true; shift ;;
    --) shift; pos+=("$@"); break ;;
    -*) usage ;;
    *) pos+=("$1"); shift ;;
  esac
done
[ ${#pos[@]} -ge 1 ] || usage
mode=${pos[0]}
case $mode in
  inventory) [ ${#pos[@]} -eq 1 ] || usage ;;
  topic) if [ ${#pos[@]} -ne 2 ] || [ -z "${pos[1]}" ]; then usage; fi ;;
  *) usage ;;
esac
[[ $top =~ ^[0-9]{1,4}$ ]] || usage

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
    --arg at "$sampled_at" --arg c "$cluster" --arg m "$mode" \
    '{sampled_at: $at, cluster: (if $c == "" then null else $c end), mode: $m,
      error: ($e | sub("\\s+$"; ""))} + $extra'
  exit 0
}

# broker_topics: every broker's hosted-topic rows, each tagged with its broker,
# into $work/hosted.json. Brokers that cannot be read are left out.
broker_topics() {
  echo '[]' >"$work/hosted.json"
  while IFS= read -r id; do
    call "$work/bt.json" kafka broker topics "$id" ${scope[@]+"${scope[@]}"} || continue
    jq --arg id "$id" --slurpfile b "$work/bt.json" \
      '. + [($b[0].topics // [])[] | . + {broker: $id}]' "$work/hosted.json" >"$work/hosted.next"
    mv "$work/hosted.next" "$work/hosted.json"
  done < <(jq -r '(.brokers // [])[].broker_id | tostring' "$work/brokers.json")
}

# jq helpers shared by both modes (jq code, not shell: nothing to expand).
# shellcheck disable=SC2016
LIB='
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def field($k): if .[$k] != null then .[$k] else (.counts // {})[$k] end;
def r2: if . == null then null else (. * 100 | round) / 100 end;
def is_internal: startswith("_") or startswith("connect-") or startswith("mm2-")
  or . == "heartbeats" or endswith(".internal");
'

if [ "$mode" = inventory ]; then
  call "$work/brokers.json" kafka broker list ${scope[@]+"${scope[@]}"} || fail_doc
  call "$work/topics.json" kafka topic list ${scope[@]+"${scope[@]}"} || fail_doc
  broker_topics
  jq -n --arg at "$sampled_at" --arg cluster "$cluster" --argjson top "$top" --argjson internal "$internal" \
    --slurpfile b "$work/brokers.json" --slurpfile tl "$work/topics.json" --slurpfile h "$work/hosted.json" "$LIB"'
($h[0] | group_by(.topic_name) | map({key: .[0].topic_name, value: .}) | from_entries) as $hosted
| [($tl[0].topics // [])[].topic_name | strings] as $names
| [($names + ($hosted | keys)) | unique[]
    | . as $n | ($hosted[$n] // []) as $rows
    | {name: $n,
       internal: ($n | is_internal),
       bytes: ([$rows[] | field("bytes") | num // 0] | add // 0),
       bytes_leader: ([$rows[] | field("bytes_leader") | num // 0] | add // 0),
       partitions: ([$rows[] | field("partition_count") | num] | map(select(. != null)) | max),
       last_write: ([$rows[] | field("last_write") | strings] | max),
       inactive_minutes: ([$rows[] | field("inactive_minutes") | num] | map(select(. != null)) | min)}
  ] as $all
| {
    sampled_at: $at,
    cluster: (if $cluster == "" then null else $cluster end),
    mode: "inventory",
    totals: {
      topics: ($all | length),
      internal_topics: ([$all[] | select(.internal)] | length),
      bytes: ([$all[].bytes] | add // 0),
      internal_bytes: ([$all[] | select(.internal) | .bytes] | add // 0),
      brokers: (($b[0].brokers // []) | length)
    },
    biggest: [$all[] | select($internal or (.internal | not))] | sort_by(-.bytes, .name) | .[:$top],
    biggest_internal: [$all[] | select(.internal)] | sort_by(-.bytes, .name) | .[:4],
    inactive_topics: [$all[] | select((.internal | not) and (.inactive_minutes // -1) >= 60)
      | . + {inactive_hours: (.inactive_minutes / 60 | floor)}] | sort_by(-.inactive_minutes, .name),
    topics: $all
  }'
  exit 0
fi

name=${pos[1]}
if ! call "$work/topic.json" kafka topic get "$name" ${scope[@]+"${scope[@]}"}; then
  cp "$work/err" "$work/err.get"
  call "$work/topics.json" kafka topic list ${scope[@]+"${scope[@]}"} || echo '{"topics":[]}' >"$work/topics.json"
  cp "$work/err.get" "$work/err"
  fail_doc "$(jq -n --arg t "$name" --slurpfile tl "$work/topics.json" '
    [($tl[0].topics // [])[].topic_name | strings] as $names
    | ($t | ascii_downcase | [splits("[-._]")] | map(select(length > 2))) as $parts
    | {topic: $t,
       similar_topics: [$names[] | select(ascii_downcase as $n | any($parts[]; . as $p | $n | contains($p)))][:10]}')"
fi
call "$work/parts.json" kafka topic partition list "$name" ${scope[@]+"${scope[@]}"} || fail_doc "$(jq -n --arg t "$name" '{topic: $t}')"
call "$work/configs.json" kafka topic config get "$name" ${scope[@]+"${scope[@]}"} || echo '{"configs":{}}' >"$work/configs.json"
call "$work/assign.json" kafka topic assignments "$name" ${scope[@]+"${scope[@]}"} || echo '{"assignments":[]}' >"$work/assign.json"
call "$work/brokers.json" kafka broker list ${scope[@]+"${scope[@]}"} || echo '{"brokers":[]}' >"$work/brokers.json"
broker_topics

jq -n --arg at "$sampled_at" --arg cluster "$cluster" --arg name "$name" \
  --slurpfile t "$work/topic.json" --slurpfile p "$work/parts.json" --slurpfile c "$work/configs.json" \
  --slurpfile a "$work/assign.json" --slurpfile h "$work/hosted.json" "$LIB"'
def configs: if type == "object" then [to_entries[] | (.value | if type == "object" then . else {value: .} end) + {name: .key}]
             elif type == "array" then . else [] end;
def shown: if .is_sensitive == true then "(sensitive)" else .value end;
$t[0] as $topic
| ($p[0].partitions // []) as $ps
| ($c[0].configs | configs) as $cfg
| [$ps[] | {partition: (.partition_id | num),
            leader: (.broker_leader_id | num),
            replicas: (.replicas // []),
            in_sync: (.in_sync // []),
            start_offset: (.start_offset | num // 0),
            end_offset: (.end_offset | num // 0),
            retained_messages: ((.end_offset | num // 0) - (.start_offset | num // 0)),
            bytes: (.bytes | num),
            write_rate: (.end_delta | num // 0 | r2),
            inactive_minutes: (.inactive_minutes | num)}] | sort_by(.partition) as $rows
| {
    sampled_at: $at,
    cluster: (if $cluster == "" then null else $cluster end),
    mode: "topic",
    topic: {
      name: ($topic.topic_name // $name),
      topic_id: ($topic.topic_id // null),
      internal: ($name | is_internal),
      partitions: ($topic | field("partition_count") | num // ($rows | length)),
      replication_factor: ($topic | field("replication_factor") | num),
      in_sync: ($topic | field("is_in_sync")),
      under_replicated_partitions: ([$rows[] | select((.in_sync | length) < (.replicas | length))] | length),
      bytes: ($topic | field("bytes_total") | num),
      retained_messages: ([$rows[].retained_messages] | add // 0),
      write_rate: ([$ps[].end_delta | num // 0] | add // 0 | r2),
      trim_rate: ($topic | field("start_delta") | num | r2),
      first_observed: ($topic | field("first_observed")),
      inactive_minutes: ($topic | field("inactive_minutes") | num),
      last_write: ([$h[0][] | select(.topic_name == $name) | field("last_write") | strings] | max),
      leaders_per_broker: ([$rows[] | .leader | select(. != null) | tostring] | group_by(.) | map({key: .[0], value: length}) | from_entries),
      partitions_detail: $rows
    },
    config: {
      overrides: [$cfg[] | select(.source == "DYNAMIC_TOPIC_CONFIG") | {name, value: shown}] | sort_by(.name),
      effective: ([$cfg[] | select(.name as $n | ["retention.ms", "retention.bytes", "cleanup.policy",
                     "min.insync.replicas", "max.message.bytes", "segment.bytes", "compression.type"] | index($n))
                   | {key: .name, value: {value: shown, source: (.source // null)}}] | from_entries),
      sources: ([$cfg[] | .source // "UNKNOWN"] | group_by(.) | map({key: .[0], value: length}) | from_entries)
    },
    readers: [($a[0].assignments // []) | group_by(.group_name)[]
      | {group: .[0].group_name,
         partitions: length,
         lag: ([.[].lag | num // 0] | add),
         consume_rate: ([.[].offset_delta | num // 0] | add | r2),
         inactive_minutes: ([.[].inactive_minutes | num] | map(select(. != null)) | min)}]
      | sort_by(-.lag, .group)
  }'
