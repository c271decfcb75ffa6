#!/bin/sh
# Pretty-prints the same generated reply side by side: `jq .` on the file, our
# JSON renderer alone on the file, and the whole `qv kafka topic list -o json`
# command fetching the reply from the fake deployment over loopback (start-up,
# request, receiving, rendering, writing). Then renders the file as table and
# YAML for the record.
# Usage: bench/output/compare-jq.sh [BUILD_DIR] [ROWS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
rows=${2:-100000}
bench="$build/bench/output/output_bench"
qv="$build/src/qv"
[ -x "$bench" ] || { echo "build output_bench first (ninja -C $build output_bench)" >&2; exit 1; }
[ -x "$qv" ] || { echo "build qv first (ninja -C $build qv)" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 1; }
command -v node >/dev/null || { echo "node is not installed" >&2; exit 1; }
dir=$(mktemp -d)
fake=""
cleanup() {
  [ -z "$fake" ] || kill "$fake" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
"$bench" gen "$dir/reply.json" "$rows"

# The fake deployment answers the topic list with the generated reply.
mkdir -p "$dir/fixtures" "$dir/home"
jq -Rs '[{method: "GET", path: "/kafka/v1/clusters/c1/topics", body: .}]' "$dir/reply.json" >"$dir/fixtures/topics.json"
node "$root/tests/fake/server.mjs" --port-file "$dir/port" --no-plugins --fixtures "$dir/fixtures" >/dev/null &
fake=$!
for _ in $(seq 200); do [ -s "$dir/port" ] && break; sleep 0.05; done
[ -s "$dir/port" ] || { echo "the fake deployment did not start" >&2; exit 1; }
url="http://127.0.0.1:$(cat "$dir/port")"

# The whole command as a user runs it (a script, so GNU time can run it too).
whole_qv="$dir/qv-json"
printf '#!/bin/sh\nHOME="%s" QV_BASE_URL="%s" QV_USERNAME=bench QV_PASSWORD=bench exec "%s" %s\n' \
  "$dir/home" "$url" "$(cd "$(dirname "$qv")" && pwd)/qv" "kafka topic list --cluster c1 -o json" >"$whole_qv"
chmod +x "$whole_qv"
# The command's output must be what jq reads back as the reply.
"$whole_qv" | jq -S -c . >"$dir/qv.txt"
jq -S -c . "$dir/reply.json" >"$dir/jq.txt"
cmp -s "$dir/qv.txt" "$dir/jq.txt" || { echo "qv's JSON output differs from the reply" >&2; exit 1; }

elapsed() {  # prints wall seconds of "$@" with output discarded
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

best() {  # best of three
  b=""
  for _ in 1 2 3; do
    t=$(elapsed "$@")
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

usage() {  # "cpu N s, peak RSS N MB" of one run, when GNU time is there
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%U %S %M' -o "$dir/usage" "$@" >/dev/null 2>&1
    awk '{ printf "cpu %.3f s, peak RSS %.0f MB", $1 + $2, $3 / 1024 }' "$dir/usage"
  fi
}

whole=$(best "$whole_qv")
ours=$(best "$bench" json "$dir/reply.json" --print)
theirs=$(best jq . "$dir/reply.json")
size=$(stat -c %s "$dir/reply.json")
printf 'reply: %s bytes, %s rows\n' "$size" "$rows"
printf 'qv kafka topic list -o json (fetched from the fake): %6.3f s  %6.0f MB/s  %s\n' "$whole" \
  "$(echo "$size / $whole / 1000000" | bc -l)" "$(usage "$whole_qv")"
printf 'renderer alone, from the file                      : %6.3f s  %6.0f MB/s  %s\n' "$ours" \
  "$(echo "$size / $ours / 1000000" | bc -l)" "$(usage "$bench" json "$dir/reply.json" --print)"
printf 'jq ., from the file                                : %6.3f s  %6.0f MB/s  %s\n' "$theirs" \
  "$(echo "$size / $theirs / 1000000" | bc -l)" "$(usage jq . "$dir/reply.json")"
printf 'speed-up of the whole command over jq: %.1fx (renderer alone: %.1fx)\n' \
  "$(echo "$theirs / $whole" | bc -l)" "$(echo "$theirs / $ours" | bc -l)"
for f in json yaml table; do "$bench" "$f" "$dir/reply.json"; done
"$bench" table "$dir/reply.json" --width=200
