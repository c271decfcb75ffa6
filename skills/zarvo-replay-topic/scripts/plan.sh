#!/usr/bin/env bash
# Plans a consumer-group offset reset for one topic and prints the plan as one
# JSON document that ends with the exact qv command applying it.
# It changes nothing: the reset is run separately, after the user says yes.
set -euo pipefail

usage() {
  echo "usage: plan.sh <group> <topic> --to earliest|latest|offset:N|back:N [--cluster ID] [--tenant ID]" >&2
  exit 2
}

to='' cluster='' tenant=''
pos=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --to | --cluster | --cluster-id | --tenant | --tenant-id)
      [ $# -ge 2 ] || usage
      case $1 in
        --to) to=$2 ;;
        --cluster*) cluster=$2 ;;
        *) tenant=$2 ;;
      esac
      shift 2
      ;;
    --to=*) to=${1#*=}; shift ;;
    --cluster=* | --cluster-id=*) cluster=${1#*=}; shift ;;
    --tenant=* | --tenant-id=*) tenant=${1#*=}; shift ;;
    --) shift; pos+=("$@"); break ;;
    -*) usage ;;
    *) pos+=("$1"); shift ;;
  esac
done
[ ${#pos[@]} -eq 2 ] || usage
group=${pos[0]} topic=${pos[1]}
if [ -z "$group" ] || [ -z "$topic" ]; then usage; fi

# Offsets above 10^15 would lose precision in jq's doubles.
mode=${to%%:*} n=0
case $to in
  earliest | latest) ;;
  offset:* | back:*)
    n=${to#*:}
    [[ $n =~ ^[0-9]{1,15}$ ]] || usage
    n=$((10#$n))
    ;;
  *) usage ;;
esac

for tool in qv jq; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    printf '{"error":"%s not on PATH"}\n' "$tool"
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

# fail_doc: prints the error document with the failed command's message.
fail_doc() {
  jq -n --rawfile e "$work/err" --arg g "$group" --arg t "$topic" --arg to "$to" \
    '{error: ($e | sub("\\s+$"; "")), group: $g, topic: $t, to: $to}'
  exit 0
}

call "$work/group.json" kafka group get "$group" ${scope[@]+"${scope[@]}"} || fail_doc
call "$work/parts.json" kafka topic partition list "$topic" ${scope[@]+"${scope[@]}"} || fail_doc
call "$work/assign.json" kafka group assignments "$group" ${scope[@]+"${scope[@]}"} ||
  echo '{"assignments":[]}' >"$work/assign.json"

jq -n \
  --slurpfile grp "$work/group.json" --slurpfile parts "$work/parts.json" \
  --slurpfile asg "$work/assign.json" \
  --arg group "$group" --arg topic "$topic" --arg to "$to" --arg mode "$mode" \
  --argjson n "$n" --arg cluster "$cluster" --arg tenant "$tenant" '
def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
def field($k): if .[$k] != null then .[$k] else (.counts // {})[$k] end;
# Leaves words made only of safe characters as they are; quotes the others
# for a POSIX shell, so names holding any character paste back verbatim.
def shword: if test("^[A-Za-z0-9_./:=@%+-]+$") then . else @sh end;

$grp[0] as $g
| ($g.members // null) as $members
| (if ($members | type) == "array" then ($members | length) else ($g | field("member_count") | num) end) as $member_count
| ($g.state // null) as $state
| [($asg[0].assignments // [])[] | select(.topic_name == $topic)] as $current
| [($parts[0].partitions // [])[]
    | (.partition_id | num) as $p
    | (.start_offset | num // 0) as $lo
    | (.end_offset | num // 0) as $hi
    | (first($current[] | select((.partition_id | num) == $p)) // null) as $cur
    | (if $mode == "earliest" then $lo
       elif $mode == "latest" then $hi
       elif $mode == "offset" then $n
       else ([$hi - $n, $lo] | max) end) as $target
    | {partition: $p, start_offset: $lo, end_offset: $hi,
       current_offset: ($cur.offset | num),
       target: $target,
       in_range: ($lo <= $target and $target <= $hi),
       messages_to_reread: ($hi - $target)}
  ] | sort_by(.partition) as $rows
| ([if ($rows | length) == 0 then "topic has no partitions" else empty end,
    if ($topic | contains(":")) then "the topic name holds \":\", which --assignment cannot carry" else empty end,
    ($rows[] | select(.in_range | not)
      | "partition \(.partition): target \(.target) is outside \(.start_offset)..\(.end_offset)")
   ]) as $problems
| {
    sampled_at: (now | todate),
    group: $group,
    topic: $topic,
    to: $to,
    cluster: (if $cluster == "" then null else $cluster end),
    tenant: (if $tenant == "" then null else $tenant end),
    state: $state,
    members: $member_count,
    can_apply: (($state | ascii_downcase? // "") == "empty" or $member_count == 0),
    valid: (($rows | length) > 0 and all($rows[]; .in_range) and ($topic | contains(":") | not)),
    problems: $problems,
    partitions: $rows,
    messages_to_reread: ([$rows[].messages_to_reread] | add // 0),
    command: ((["qv", "kafka", "group", "reset-offsets", $group]
      + [$rows[] | "--assignment", "\($topic | gsub(","; "\\,")):\(.partition):\(.target)"]
      + (if $cluster == "" then [] else ["--cluster", $cluster] end)
      + (if $tenant == "" then [] else ["--tenant", $tenant] end))
      | map(shword) | join(" "))
  }'
