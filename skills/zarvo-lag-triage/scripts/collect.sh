#!/usr/bin/env bash
# Ranks every consumer group of a cluster by lag and prints one JSON document:
# per group the lag, the consume and write rates, how far behind it is, how the
# lag is spread over members and partitions, and a classification.
set -euo pipefail

usage() {
  echo "usage: collect.sh [--cluster ID] [--noise-lag N] [--include-internal] [--tenant ID]" >&2
  exit 2
}

cluster='' tenant='' noise=100 internal=false
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --cluster | --cluster-id | --tenant | --tenant-id | --noise-lag)
      [ $# -ge 2 ] || usage
      case $1 in
        --cluster*) cluster=$2 ;;
        --tenant*) tenant=$2 ;;
        *) noise=$2 ;;
      esac
      shift 2
      ;;
    --cluster=* | --cluster-id=*) cluster=${1#*=}; shift ;;
    --tenant=* | --tenant-id=*) tenant=${1#*=}; shift ;;
    --noise-lag=*) noise=${1#*=}; shift ;;
    --include-internal) internal=true; shift ;;
    *) usage ;;
  esac
done
[[ $noise =~ ^[0-9]{1,12}$ ]] || usage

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

if ! call "$work/brokers.json" kafka broker list ${scope[@]+"${scope[@]}"}; then
  jq -n --rawfile e "$work/err" --arg at "$sampled_at" --arg c "$cluster" \
    '{sampled_at: $at, cluster: (if $c == "" then null else $c end), error: ($e | sub("\\s+$"; ""))}'
  exit 0
fi

# Every broker's assignments; a broker that cannot be read is listed, not fatal.
echo '[]' >"$work/rows.json"
echo '[]' >"$work/unread.json"
while IFS= read -r id; do
  if call "$work/a.json" kafka broker assignments "$id" ${scope[@]+"${scope[@]}"}; then
    jq --slurpfile a "$work/a.json" '. + ($a[0].assignments // [])' "$work/rows.json" >"$work/rows.next"
    mv "$work/rows.next" "$work/rows.json"
  else
    jq --arg id "$id" '. + [$id]' "$work/unread.json" >"$work/unread.next"
    mv "$work/unread.next" "$work/unread.json"
  fi
done < <(jq -r '(.brokers // [])[].broker_id | tostring' "$work/brokers.json")

# First pass: aggregate per group and decide which groups need write rates.
jq --argjson noise "$noise" --argjson internal "$internal" '
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def r2: if . == null then null else (. * 100 | round) / 100 end;
def internal_group: (.group | (startswith("amazon.msk.canary.") or startswith("vondr.") or startswith("qv.")))
  or all(.topics[]; startswith("__"));

[.[] | select((.group_name | type) == "string" and .group_name != "")
  | {group: .group_name, topic: .topic_name, partition: (.partition_id | num), member: (.member_id // ""),
     lag: (.lag | num // 0), consume: (.offset_delta | num // 0), inactive: (.inactive_minutes | num)}]
| unique_by([.group, .topic, .partition])
| group_by(.group)
| map(. as $rs
    | ([$rs[].lag] | add) as $lag
    | [$rs | group_by(.member)[] | select(.[0].member != "")
        | {member_id: .[0].member, partitions: length, lag: ([.[].lag] | add)}] as $members
    | ([$rs[] | select(.lag > 0) | .inactive] | map(select(. != null))) as $idle
    | {group: $rs[0].group,
       topics: ([$rs[].topic] | unique),
       partitions: ($rs | length),
       lagging_partitions: ([$rs[] | select(.lag > 0)] | length),
       members: ($members | length),
       lag: $lag,
       consume_exact: ([$rs[].consume] | add),
       lagging_inactive_minutes: ($idle | min),
       committed_within_2m: ([$rs[].inactive | numbers] | min | if . == null then false else . <= 2 end),
       per_member: ($members | sort_by(-.lag, .member_id)),
       top_partitions: [$rs | sort_by(-.lag, .topic, .partition)[:3][] | {topic, partition, lag}],
       top_member_share_pct: (if ($members | length) <= 1 or $lag == 0 then null
                              else ([$members[].lag] | max) * 100 / $lag | r2 end),
       pairs: [$rs[] | [.topic, .partition]]})
| map(select(.lag > 0))
| map(. + {internal: internal_group})
| {internal_dropped: (if $internal then 0 else ([.[] | select(.internal)] | length) end),
   groups: [.[] | select($internal or (.internal | not))
     | . + {noise_early: (.lag < $noise and (.consume_exact > 0 or .committed_within_2m))}]}
' "$work/rows.json" >"$work/groups.json"

# Write rates only for the topics of groups that are not already noise.
echo '{}' >"$work/rates.json"
while IFS= read -r topic; do
  if call "$work/t.json" kafka topic partition list "$topic" ${scope[@]+"${scope[@]}"}; then
    jq --arg t "$topic" --slurpfile p "$work/t.json" \
      '.[$t] = [($p[0].partitions // [])[] | {key: (.partition_id | tostring), value: (.end_delta // 0)}] | .[$t] |= from_entries' \
      "$work/rates.json" >"$work/rates.next"
    mv "$work/rates.next" "$work/rates.json"
  fi
done < <(jq -r '[.groups[] | select(.noise_early | not) | .topics[]] | unique[]' "$work/groups.json")

jq --arg at "$sampled_at" --arg cluster "$cluster" --argjson noise "$noise" \
  --slurpfile rates "$work/rates.json" --slurpfile unread "$work/unread.json" '
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def r2: if . == null then null else (. * 100 | round) / 100 end;
def r1: if . == null then null else (. * 10 | round) / 10 end;
$rates[0] as $r
| .internal_dropped as $dropped
| [.groups[]
    | (if .noise_early then null
       else ([.pairs[] | ($r[.[0]] // {})[.[1] | tostring] | num // 0] | add // 0) end) as $w
    | (if $w != null and $w > 0 then .lag / $w else null end) as $behind
    | ((.group | startswith("connect-")) as $c | if $c then 300 else 30 end) as $slow_after
    | . + {
        write_rate: ($w | r2),
        seconds_behind: ($behind | r1),
        seconds_to_catch_up: (if $w != null and .consume_exact > $w then (.lag / (.consume_exact - $w)) | r1 else null end),
        class: (
          if .noise_early or (.consume_exact > 0 and $behind != null and $behind < 5) then "noise"
          elif .consume_exact == 0 and .committed_within_2m then "between_commits"
          elif .consume_exact == 0 then "stuck"
          elif $behind != null and $behind > $slow_after then "slow"
          elif .top_member_share_pct != null and .top_member_share_pct >= 80 then "skewed"
          else "keeping_up" end)}
    | {group, class, lag, consume_rate: (.consume_exact | r2), write_rate, seconds_behind, seconds_to_catch_up,
       topics, partitions, lagging_partitions, members, lagging_inactive_minutes,
       top_member_share_pct, per_member, top_partitions}
  ] | sort_by(-.lag, .group) as $groups
| {
    sampled_at: $at,
    cluster: (if $cluster == "" then null else $cluster end),
    noise_lag: $noise,
    totals: {groups_with_lag: ($groups | length), internal_dropped: $dropped,
             lag: ([$groups[].lag] | add // 0)},
    by_class: ([$groups[] | {class, group}] | group_by(.class) | map({key: .[0].class, value: [.[].group]}) | from_entries),
    brokers_unread: $unread[0],
    groups: $groups
  }' "$work/groups.json"
