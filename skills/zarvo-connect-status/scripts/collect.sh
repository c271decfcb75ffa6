#!/usr/bin/env bash
# Rates every Kafka Connect connector of the deployment and prints one JSON
# document: per connector its state, tasks, the exception and root cause of
# each task that is not running, the consumer groups of sinks, and a health.
set -euo pipefail

usage() {
  echo "usage: collect.sh [--connect ID] [--connector NAME] [--cluster ID] [--tenant ID]" >&2
  exit 2
}

connect='' connector='' cluster='' tenant=''
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --connect | --connect-id | --connector | --cluster | --cluster-id | --tenant | --tenant-id)
      [ $# -ge 2 ] || usage
      case $1 in
        --connector) connector=$2 ;;
        --connect*) connect=$2 ;;
        --cluster*) cluster=$2 ;;
        *) tenant=$2 ;;
      esac
      shift 2
      ;;
    --connector=*) connector=${1#*=}; shift ;;
    --connect=* | --connect-id=*) connect=${1#*=}; shift ;;
    --cluster=* | --cluster-id=*) cluster=${1#*=}; shift ;;
    --tenant=* | --tenant-id=*) tenant=${1#*=}; shift ;;
    *) usage ;;
  esac
done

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
# The consumer groups of sinks live in a Kafka cluster; the Connect commands
# themselves are scoped by --connect and take no --cluster.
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

# fail_doc [JSON]: prints the error document and ends with status 0.
fail_doc() {
  jq -n --rawfile e "$work/err" --argjson extra "${1:-"{}"}" --arg at "$sampled_at" \
    '{sampled_at: $at, error: ($e | sub("\\s+$"; ""))} + $extra'
  exit 0
}

call "$work/clusters.json" kafka connect cluster list || fail_doc
if [ -n "$connect" ] && ! jq -e --arg id "$connect" 'any((.clusters // [])[]; (.id | tostring) == $id)' "$work/clusters.json" >/dev/null; then
  printf 'no Connect cluster "%s"\n' "$connect" >"$work/err"
  fail_doc "$(jq '{clusters: [(.clusters // [])[] | {id, label: (.label // null)}]}' "$work/clusters.json")"
fi

# One JSON line per connector, each with its Connect cluster, its tasks (with
# the trace of every task that is not running) and, for sinks, its groups.
: >"$work/connectors.jsonl"
: >"$work/cluster_errors.jsonl"
while IFS= read -r cid; do
  if [ -n "$connect" ] && [ "$cid" != "$connect" ]; then continue; fi
  if ! call "$work/list.json" kafka connect connector list --connect "$cid"; then
    jq -n --arg id "$cid" --rawfile e "$work/err" '{id: $id, error: ($e | sub("\\s+$"; ""))}' >>"$work/cluster_errors.jsonl"
    continue
  fi
  while IFS= read -r row; do
    printf '%s\n' "$row" >"$work/c.json"
    name=$(jq -r '.name' "$work/c.json")
    if ! jq -e '(.tasks | type) == "array"' "$work/c.json" >/dev/null; then
      if call "$work/tasks.json" kafka connect task list "$name" --connect "$cid"; then
        jq --slurpfile t "$work/tasks.json" '.tasks = ($t[0].tasks // [])' "$work/c.json" >"$work/c.next"
      else
        jq '.tasks = []' "$work/c.json" >"$work/c.next"
      fi
      mv "$work/c.next" "$work/c.json"
    fi
    while IFS= read -r task; do
      call "$work/status.json" kafka connect task status "$name" "$task" --connect "$cid" || echo 'null' >"$work/status.json"
      jq --arg task "$task" --slurpfile s "$work/status.json" \
        '.tasks |= map(if (.id | tostring) == $task then . + {trace: ($s[0].trace // null)} else . end)' \
        "$work/c.json" >"$work/c.next"
      mv "$work/c.next" "$work/c.json"
    done < <(jq -r '.tasks[] | select((.state // "") != "RUNNING") | .id | tostring' "$work/c.json")
    echo '{}' >"$work/groups.json"
    if jq -e '(.type // "") | ascii_downcase == "sink"' "$work/c.json" >/dev/null; then
      for g in "connect-$name" "connect-$name-coord"; do
        if call "$work/g.json" kafka group get "$g" ${scope[@]+"${scope[@]}"}; then
          jq --arg g "$g" --slurpfile x "$work/g.json" '.[$g] = $x[0]' "$work/groups.json" >"$work/groups.next"
          mv "$work/groups.next" "$work/groups.json"
        fi
      done
    fi
    jq -c --arg cid "$cid" --slurpfile g "$work/groups.json" '{connect: $cid, groups: $g[0]} + .' "$work/c.json" >>"$work/connectors.jsonl"
  done < <(jq -c --arg only "$connector" '(.connectors // [])[] | select($only == "" or .name == $only)' "$work/list.json")
done < <(jq -r '(.clusters // [])[].id | tostring' "$work/clusters.json")

jq -n --arg at "$sampled_at" --arg connect "$connect" --arg connector "$connector" \
  --slurpfile clusters "$work/clusters.json" --slurpfile errs "$work/cluster_errors.jsonl" \
  --slurpfile conns "$work/connectors.jsonl" '
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def field($k): if .[$k] != null then .[$k] else (.counts // {})[$k] end;
def exception: [splits("\n") | select(test("[A-Za-z_$][A-Za-z0-9_$]*(Exception|Error)\\b"))][0] // null;
def causes: [splits("\n") | sub("^\\s+"; "") | select(startswith("Caused by:"))];
def health:
  (.state // "") as $s | [.tasks[].state // ""] as $ts
  | ([$ts[] | select(. == "FAILED")] | length) as $failed
  | if $s == "PAUSED" or $s == "STOPPED" then "deliberate"
    elif $s == "FAILED" or ($failed > 0 and (($ts | length) <= 1 or $failed == ($ts | length))) then "down"
    elif $failed > 0 then "degraded"
    elif any($ts[]; . == "UNASSIGNED") then "unassigned"
    elif $s == "RUNNING" and all($ts[]; . == "RUNNING") then "healthy"
    else "other" end;

[$conns[] | . as $c
  | {connect, name, type: (.type // null), class: (.class // null), state: (.state // null),
     worker_id: (.worker_id // null), topics: (.topics // null),
     tasks: [.tasks[] | {id, state: (.state // null), worker_id: (.worker_id // null)}
       + (if (.trace | type) == "string"
          then (.trace | causes) as $cs | {exception: (.trace | exception), causes: $cs, root_cause: ($cs | last)}
          else {} end)],
     groups: [.groups | to_entries[] | {group: .key, state: (.value.state // null),
       member_count: (.value | if (.members | type) == "array" then (.members | length) else (field("member_count") | num) end),
       lag: (.value | field("lag") | num), consume_rate: (.value | field("offset_delta") | num),
       inactive_minutes: (.value | field("inactive_minutes") | num)}]}
  | . + {health: health}
] | sort_by(.connect, .name) as $rows
| [($clusters[0].clusters // [])[] | (.id | tostring) as $id
    | select($connect == "" or $id == $connect)
    | [$rows[] | select(.connect == $id)] as $mine
    | ([$mine[] | .worker_id, .tasks[].worker_id | strings] | unique) as $workers
    | {id: $id, label: (.label // null), connectors: ($mine | length), workers: $workers,
       error: (first($errs[] | select(.id == $id) | .error) // null)}] as $cl
| {
    sampled_at: $at,
    connect_filter: (if $connect == "" then null else $connect end),
    connector_filter: (if $connector == "" then null else $connector end),
    clusters: $cl,
    connectors: $rows,
    summary: {
      by_health: ([$rows[] | {health, name}] | group_by(.health) | map({key: .[0].health, value: [.[].name]}) | from_entries),
      single_worker_clusters: [$cl[] | select(.connectors > 1 and (.workers | length) == 1) | .id]
    }
  }'
