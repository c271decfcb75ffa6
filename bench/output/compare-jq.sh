#!/bin/sh
# Pretty-prints the same generated reply with our JSON renderer and with
# `jq .`, side by side, and renders it as table and YAML for the record.
# Usage: bench/output/compare-jq.sh [BUILD_DIR] [ROWS]
set -eu
build=${1:-build}
rows=${2:-100000}
bench="$build/bench/output/output_bench"
[ -x "$bench" ] || { echo "build output_bench first (ninja -C $build output_bench)" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is not installed" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bench" gen "$dir/reply.json" "$rows"

elapsed() {  # prints wall seconds of "$@" with output discarded
  start=$(date +%s.%N)
  "$@" >/dev/null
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

ours=$(best "$bench" json "$dir/reply.json" --print)
theirs=$(best jq . "$dir/reply.json")
size=$(stat -c %s "$dir/reply.json")
printf 'reply: %s bytes, %s rows\n' "$size" "$rows"
printf 'ours (json, whole process): %6.3f s  %6.0f MB/s\n' "$ours" "$(echo "$size / $ours / 1000000" | bc -l)"
printf 'jq .                      : %6.3f s  %6.0f MB/s\n' "$theirs" "$(echo "$size / $theirs / 1000000" | bc -l)"
printf 'speed-up: %.1fx\n' "$(echo "$theirs / $ours" | bc -l)"
for f in json yaml table; do "$bench" "$f" "$dir/reply.json"; done
