#!/bin/sh
# Start-up of qv next to /bin/true, measured side by side in one run: wall
# time (hyperfine when installed, else the mean of a loop of runs) and, with
# valgrind, the instructions each command executes.
# Usage: bench/startup/startup.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-300}
qv="$build/src/qv"
[ -x "$qv" ] || { echo "build qv first (scripts/build qv)" >&2; exit 1; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"  # no configuration, no stored sign-in

# Each line: a label and a command line.
cases() {
  echo "/bin/true|/bin/true"
  echo "qv version|$qv version"
  echo "qv kafka topic list --help|$qv kafka topic list --help"
}

mean_ms() {  # mean wall milliseconds of $runs runs of the command line $1
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$runs" ]; do
    $1 >/dev/null 2>&1 || true
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo "($end - $start) / $runs / 1000000" | bc -l
}

if command -v hyperfine >/dev/null; then
  set --
  while IFS='|' read -r label cmd; do set -- "$@" -n "$label" "$cmd"; done <<CASES
$(cases)
CASES
  hyperfine -N --warmup 20 --runs "$runs" "$@"
else
  base=""
  while IFS='|' read -r label cmd; do
    ms=$(mean_ms "$cmd")
    [ -n "$base" ] || base=$ms
    printf '%-28s %7.3f ms  (+%.3f ms over /bin/true)\n' "$label" "$ms" "$(echo "$ms - $base" | bc -l)"
  done <<CASES
$(cases)
CASES
fi

if command -v valgrind >/dev/null; then
  while IFS='|' read -r label cmd; do
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null $cmd 2>&1 >/dev/null |
      sed -n 's/.*Collected : *//p')
    printf '%-28s %12s instructions\n' "$label" "$n"
  done <<CASES
$(cases)
CASES
fi
