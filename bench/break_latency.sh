#!/bin/sh
# break_latency.sh [BUILD_DIR] [ROUNDS]: how long kelvoma takes from a break
# request (SIGINT, what the interrupt key sends) to its end while one
# statement takes long: a list of a terabyte of NULs (one endless line, the
# NULs dropped) and a FIFO that no one writes. Prints the mean and the worst
# time of ROUNDS runs each, in milliseconds. kelvoma runs in a session of its
# own, without a terminal, so nothing is drawn and no key prompt waits.
set -eu
build=$(cd "${1:-build}" && pwd)
rounds=${2:-20}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvoma-break-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

now_ns() { date +%s%N; }

# $1: what the list is; the list is made anew before each run by make_$1.
make_nuls() { rm -f kelvoma.cfg; printf '1\r\n' > kelvoma.cfg; truncate -s 1T kelvoma.cfg; }
make_fifo() { rm -f kelvoma.cfg; mkfifo kelvoma.cfg; }

measure() {
  total=0
  worst=0
  round=0
  while [ "$round" -lt "$rounds" ]; do
    "make_$1"
    # The interrupt key is ignored in a background job of a script: put it back.
    env --default-signal=INT setsid "$build/kelvoma" </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep 0.3  # well inside the long statement by now
    start=$(now_ns)
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    end=$(now_ns)
    if [ "$status" -ne 130 ]; then
      echo "$1: kelvoma ended with status $status, not 130" >&2
      exit 1
    fi
    took=$(((end - start) / 1000))
    total=$((total + took))
    [ "$took" -gt "$worst" ] && worst=$took
    round=$((round + 1))
  done
  awk -v name="$1" -v total="$total" -v worst="$worst" -v runs="$rounds" 'BEGIN {
    printf "%-6s mean %6.2f ms  worst %6.2f ms  (%d runs)\n", name, total / runs / 1000, worst / 1000, runs
  }'
}

measure nuls
measure fifo
