#!/usr/bin/env bash
# Maps where data comes from and where it goes and prints one JSON document:
# topics in scope with their writes, readers and schema subjects, the
# connectors that write or read them, the edges between all of these, a
# Mermaid flowchart of those edges and, in replication mode, how far each
# mirrored topic has caught up with its source.
set -euo pipefail

usage() {
  echo "usage: collect.sh topic <name> | prefix <prefix> | connectors | replication   [--cluster ID] [--registry ID] [--tenant ID]" >&2
  exit 2
}

cluster='' registry='' tenant=''
pos=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    --cluster | --cluster-id | --registry | --registry-id | --tenant | --tenant-id)
      [ $# -ge 2 ] || usage
      case $1 in
        --cluster*) cluster=$2 ;;
        --registry*) registry=$2 ;;
        *) tenant=$2 ;;
      esac
      shift 2
      ;;
    --cluster=* | --cluster-id=*) cluster=${1#*=}; shift ;;
    --registry=* | --registry-id=*) registry=${1#*=}; shift ;;
    --tenant=* | --tenant-id=*) tenant=${1#*=}; shift ;;
    --) shift; pos+=("$@"); break ;;
    -*) usage ;;
    *) pos+=("$1"); shift ;;
  esac
done
[ ${#pos[@]} -ge 1 ] || usage
mode=${pos[0]} subject=''
case $mode in
  topic | prefix)
    if [ ${#pos[@]} -ne 2 ] || [ -z "${pos[1]}" ]; then usage; fi
    subject=${pos[1]}
    ;;
  connectors | replication) [ ${#pos[@]} -eq 1 ] || usage ;;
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

# optional FILE FALLBACK ARGS...: like call, but a failure leaves FALLBACK.
optional() {
  local out=$1 fallback=$2
  shift 2
  call "$out" "$@" || printf '%s\n' "$fallback" >"$out"
}

# fail_doc: prints the error document and ends with status 0.
fail_doc() {
  jq -n --rawfile e "$work/err" --arg at "$sampled_at" --arg m "$mode" --arg s "$subject" --arg c "$cluster" \
    '{sampled_at: $at, cluster: (if $c == "" then null else $c end), mode: $m,
      scope: (if $s == "" then null else $s end), error: ($e | sub("\\s+$"; ""))}'
  exit 0
}

# append FILE JSON: adds one value to the JSON array in FILE.
append() {
  jq --argjson v "$2" '. + [$v]' "$1" >"$1.next"
  mv "$1.next" "$1"
}

if [ "$mode" = replication ]; then
  call "$work/clusters.json" kafka cluster list || fail_doc
else
  optional "$work/clusters.json" '{"clusters":[]}' kafka cluster list
fi

# Connectors of every Connect cluster, with the traces of tasks not running.
echo '[]' >"$work/connectors.json"
optional "$work/connect.json" '{"clusters":[]}' kafka connect cluster list
while IFS= read -r cid; do
  call "$work/list.json" kafka connect connector list --connect "$cid" || continue
  while IFS= read -r row; do
    printf '%s\n' "$row" >"$work/c.json"
    name=$(jq -r '.name' "$work/c.json")
    if ! jq -e '(.tasks | type) == "array"' "$work/c.json" >/dev/null; then
      optional "$work/tasks.json" '{"tasks":[]}' kafka connect task list "$name" --connect "$cid"
      jq --slurpfile t "$work/tasks.json" '.tasks = ($t[0].tasks // [])' "$work/c.json" >"$work/c.next"
      mv "$work/c.next" "$work/c.json"
    fi
    while IFS= read -r task; do
      optional "$work/status.json" 'null' kafka connect task status "$name" "$task" --connect "$cid"
      jq --arg task "$task" --slurpfile s "$work/status.json" \
        '.tasks |= map(if (.id | tostring) == $task then . + {trace: ($s[0].trace // null)} else . end)' \
        "$work/c.json" >"$work/c.next"
      mv "$work/c.next" "$work/c.json"
    done < <(jq -r '.tasks[] | select((.state // "") != "RUNNING") | .id | tostring' "$work/c.json")
    append "$work/connectors.json" "$(jq -c --arg cid "$cid" '{connect: $cid} + .' "$work/c.json")"
  done < <(jq -c '(.connectors // [])[]' "$work/list.json")
done < <(jq -r '(.clusters // [])[].id | tostring' "$work/connect.json")

# Subjects of the Confluent-type schema registries (or only of --registry).
echo '[]' >"$work/subjects.json"
optional "$work/registries.json" '{"registries":[]}' kafka schema registry list
while IFS= read -r rid; do
  call "$work/s.json" kafka schema subject list --registry "$rid" || continue
  append "$work/subjects.json" "$(jq -c --arg r "$rid" '[(.subjects // [])[] | {registry: $r, subject: .subject_name}]' "$work/s.json")"
done < <(jq -r --arg only "$registry" \
  '(.registries // [])[] | select(.type == "confluent_schema") | select($only == "" or .id == $only) | .id | tostring' \
  "$work/registries.json")
jq 'add // []' "$work/subjects.json" >"$work/subjects.next"
mv "$work/subjects.next" "$work/subjects.json"

# measure FILE TOPIC CLUSTER-ARGS...: existence, writes, retention and readers.
measure() {
  local out=$1 topic=$2
  shift 2
  if call "$work/p.json" kafka topic partition list "$topic" "$@"; then
    optional "$work/a.json" '{"assignments":[]}' kafka topic assignments "$topic" "$@"
  else
    echo 'null' >"$work/p.json"
    echo '{"assignments":[]}' >"$work/a.json"
  fi
  jq -n --arg t "$topic" --slurpfile p "$work/p.json" --slurpfile a "$work/a.json" '
    def num: if type == "number" then . elif type == "string" then (tonumber? // null) else null end;
    def r2: if . == null then null else (. * 100 | round) / 100 end;
    ($p[0]) as $reply | (($reply // {}).partitions // []) as $ps
    | {name: $t, exists: ($reply != null),
       partitions: ($ps | length),
       write_rate: ([$ps[].end_delta | num // 0] | add // 0 | r2),
       retained_messages: ([$ps[] | ((.end_offset | num // 0) - (.start_offset | num // 0))] | add // 0),
       readers: [($a[0].assignments // []) | group_by(.group_name)[]
         | ([.[].lag | num // 0] | add) as $lag | ([.[].offset_delta | num // 0] | add) as $rate
         | {group: .[0].group_name, lag: $lag, consume_rate: ($rate | r2),
            stalled_hint: ($lag > 0 and $rate == 0)}]}' >"$out"
}

echo '[]' >"$work/measured.json"
echo '[]' >"$work/replication.json"
if [ "$mode" = replication ]; then
  # Every cluster's topic names, then each mirrored "<alias>.<topic>" name whose
  # topic matches a mirror source connector's pattern, paired with another
  # cluster that holds the unprefixed topic.
  echo '{}' >"$work/alltopics.json"
  while IFS= read -r cid; do
    call "$work/tl.json" kafka topic list --cluster "$cid" || continue
    jq --arg c "$cid" --slurpfile t "$work/tl.json" '.[$c] = [($t[0].topics // [])[].topic_name | strings]' \
      "$work/alltopics.json" >"$work/alltopics.next"
    mv "$work/alltopics.next" "$work/alltopics.json"
  done < <(jq -r '(.clusters // [])[].id | tostring' "$work/clusters.json")
  jq -c --arg only "$cluster" --slurpfile conns "$work/connectors.json" '
    def full($p): . as $s | (try test("^(?:" + $p + ")$") catch false) or $s == $p;
    . as $all
    | [$conns[0][] | select((.class // "") | test("MirrorSource"; "i"))] as $mirrors
    | [$all | to_entries[] | .key as $target | select($only == "" or $target == $only)
        | .value[] | . as $n | select(contains("."))
        | (split(".")[0]) as $alias | ($n | ltrimstr($alias + ".")) as $topic
        | first($mirrors[] | select(any((.topics // [])[]; . as $p | ($topic | full($p)) or ($n | full($p))))) as $m
        | first($all | to_entries[] | select(.key != $target and (.value | index($topic)) != null) | .key) as $source
        | {alias: $alias, topic: $topic, target_cluster: $target, target_topic: $n,
           source_cluster: $source, connector: $m.name, connect: $m.connect}]
    | .[]' "$work/alltopics.json" >"$work/pairs.jsonl"
  while IFS= read -r pair; do
    printf '%s\n' "$pair" >"$work/pair.json"
    measure "$work/src.json" "$(jq -r .topic "$work/pair.json")" --cluster "$(jq -r .source_cluster "$work/pair.json")"
    measure "$work/dst.json" "$(jq -r .target_topic "$work/pair.json")" --cluster "$(jq -r .target_cluster "$work/pair.json")"
    append "$work/replication.json" "$(jq -c --slurpfile s "$work/src.json" --slurpfile d "$work/dst.json" '
      def r2: if . == null then null else (. * 100 | round) / 100 end;
      . + {source: ($s[0] | del(.readers)), target: ($d[0] | del(.readers)),
           caught_up_pct: (if $s[0].retained_messages > 0
                           then ($d[0].retained_messages * 100 / $s[0].retained_messages | r2) else null end)}' "$work/pair.json")"
  done <"$work/pairs.jsonl"
else
  case $mode in
    topic) printf '%s\n' "$subject" >"$work/names.txt" ;;
    prefix)
      call "$work/tl.json" kafka topic list ${scope[@]+"${scope[@]}"} || fail_doc
      jq -r --arg p "$subject" '[(.topics // [])[].topic_name | strings | select(startswith($p))] | sort[]' \
        "$work/tl.json" >"$work/names.txt"
      ;;
    connectors)
      # Mirror connectors report topic patterns, not topics: replication mode covers them.
      jq -r '[.[] | select((.class // "") | test("mirror|replicator"; "i") | not) | .topics // [] | .[] | strings] | unique[]' \
        "$work/connectors.json" >"$work/names.txt"
      ;;
  esac
  while IFS= read -r t; do
    measure "$work/m.json" "$t" ${scope[@]+"${scope[@]}"}
    append "$work/measured.json" "$(jq -c . "$work/m.json")"
  done <"$work/names.txt"
fi

jq -n --arg at "$sampled_at" --arg cluster "$cluster" --arg mode "$mode" --arg subject "$subject" \
  --slurpfile clusters "$work/clusters.json" --slurpfile conns "$work/connectors.json" \
  --slurpfile subjects "$work/subjects.json" --slurpfile measured "$work/measured.json" \
  --slurpfile repl "$work/replication.json" '
def exception: [splits("\n") | select(test("[A-Za-z_$][A-Za-z0-9_$]*(Exception|Error)\\b"))][0] // null;
def causes: [splits("\n") | sub("^\\s+"; "") | select(startswith("Caused by:"))];
def endpoint($type):
  (. // "" | ascii_downcase) as $c
  | if $c | test("mirror|replicator") then "kafka_cluster"
    elif $type == "source" and ($c | test("debezium|cdc|binlog|changestream|logminer")) then "database_capture"
    elif $c | test("datagen|generator|faker|mock") then "synthetic_generator"
    elif $c | test("iceberg") then "iceberg_table"
    elif $c | test("s3") then "s3_bucket"
    elif $c | test("elastic|opensearch") then "elasticsearch_index"
    elif $c | test("jdbc|postgres|mysql|oracle|sqlserver|mongo|snowflake|bigquery|database") then "database"
    else "other" end;
# Mermaid labels sit in double quotes; "#quot;" is its escape for a quote.
def mlabel: gsub("\""; "#quot;") | gsub("[\\n\\r]"; " ");

[$conns[0][] | (.type // "" | ascii_downcase) as $type
  | {connect, name, type: (if $type == "" then null else $type end), class: (.class // null),
     endpoint: (.class | endpoint($type)), state: (.state // null), topics: (.topics // []),
     tasks_not_running: [(.tasks // [])[] | select((.state // "") != "RUNNING")
       | {id, state: (.state // null)}
         + (if (.trace | type) == "string" then (.trace | causes) as $cs
            | {exception: (.trace | exception), root_cause: ($cs | last)} else {} end)]}
] as $all_connectors
| $measured[0] as $topics_raw
| [$topics_raw[] | .name] as $names
| [$topics_raw[] | .name as $n
    | . + {subjects: [$subjects[0][] | select(.subject == ($n + "-value") or .subject == ($n + "-key"))],
           writers: [$all_connectors[] | select(.type == "source" and (.topics | index($n)) != null) | .name],
           sink_connectors: [$all_connectors[] | select(.type == "sink" and (.topics | index($n)) != null) | .name]}
  ] as $topics
| (if $mode == "replication" then [$all_connectors[] | select(.endpoint == "kafka_cluster")]
   else [$all_connectors[] | select(any(.topics[]; . as $t | $names | index($t) != null))] end) as $connectors
| [$connectors[] | .name as $c | .endpoint as $e
    | if .type == "source" then
        ({from: "external:\($e):\($c)", to: "connector:\($c)", kind: "captures"},
         (.topics[] | select(. as $t | $names | index($t) != null) | {from: "connector:\($c)", to: "topic:\(.)", kind: "writes"}))
      else
        ((.topics[] | select(. as $t | $names | index($t) != null) | {from: "topic:\(.)", to: "connector:\($c)", kind: "reads"}),
         {from: "connector:\($c)", to: "external:\($e):\($c)", kind: "delivers"})
      end]
  + [$topics[] | .name as $t | .readers[]
      | select(.group as $g | ($connectors | any(.[]; ("connect-" + .name) == $g or ("connect-" + .name + "-coord") == $g)) | not)
      | {from: "topic:\($t)", to: "group:\(.group)", kind: "consumes", lag, stalled_hint}]
  + [$repl[0][] | {from: "topic:\(.source_cluster)/\(.topic)", to: "topic:\(.target_cluster)/\(.target_topic)",
                   kind: "mirrors", connector, caught_up_pct}]
  | unique as $edges
| ([$edges[] | .from, .to] | unique | to_entries | map({key: .value, value: "n\(.key + 1)"}) | from_entries) as $ids
| {
    sampled_at: $at,
    cluster: (if $cluster == "" then null else $cluster end),
    mode: $mode,
    scope: (if $subject == "" then null else $subject end),
    clusters: [($clusters[0].clusters // [])[] | {id, label: (.label // null)}],
    topics: $topics,
    connectors: $connectors,
    replication: $repl[0],
    edges: $edges,
    mermaid: (["flowchart LR"]
      + [$ids | to_entries[] | "  \(.value)[\"\(.key | mlabel)\"]"]
      + [$edges[] | "  \($ids[.from]) -->|\(.kind)| \($ids[.to])"] | join("\n")),
    unobservable: ["application producers: writes that no connector makes cannot be traced to a client",
                   "connector configuration: not read, so topic patterns and targets come from what the connectors report"]
  }'
