#!/bin/sh
# Runs every fuzz target of a build for a bounded time each.
#   tests/fuzz/run.sh BUILD_DIR SECONDS
# With FUZZ_BUDGET=TOTAL (a campaign's seconds in all), SECONDS is not used:
# each target runs for its share of TOTAL (the table below, shared among the
# targets FUZZ_TARGETS names).
# The committed seeds in tests/fuzz/corpus/<target>/ and the large ones that
# make_seeds.sh writes to BUILD_DIR/fuzz-seeds/<target>/ are read, never
# written; what the fuzzer finds goes to BUILD_DIR/fuzz-work/<target>/, and a
# failing input is kept as BUILD_DIR/fuzz-work/<target>-crash-* (reproduce it
# with BUILD_DIR/fuzz_<target> FILE). FUZZ_WORK names another directory for
# what is found and kept (a campaign's, which grows from one to the next), and
# FUZZ_WORKERS=M runs M processes for each target (libFuzzer's -fork=M; each
# failure ends the target's run). The list reader runs without length
# control and with inputs over one 64 KiB block, so that the large seeds and
# what grows from them stay in its corpus.
set -eu
# Absolute: a target that changes its directory (check_plan) still keeps
# its failing input where the artifact prefix says.
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
work_root=${FUZZ_WORK:-"$build/fuzz-work"}
mkdir -p "$work_root"
work_root=$(cd "$work_root" && pwd)
fork=
[ -n "${FUZZ_WORKERS:-}" ] && fork="-fork=$FUZZ_WORKERS"
"$here/make_seeds.sh" "$build/fuzz-seeds"
# Every target of tests/fuzz/CMakeLists.txt; FUZZ_TARGETS picks some of them.
targets=${FUZZ_TARGETS:-"list_reader count_field main_sequence text_console ansi_display terminal_replies command_line command_run check_plan"}
# A campaign's shares (per mille of the night), from the speed a process of
# each target has (tests/fuzz/README.md): enough for every short-input target
# to pass 10^8 executions in 8 hours on 6 processes, with about a tenth to
# spare for fork mode; the two long-input targets take the rest.
share() {
  case $1 in
    count_field) echo 20 ;;
    terminal_replies) echo 30 ;;
    text_console) echo 45 ;;
    ansi_display) echo 85 ;;
    command_line) echo 100 ;;
    command_run) echo 300 ;;
    check_plan) echo 400 ;;
    list_reader) echo 10 ;;
    main_sequence) echo 10 ;;
    *) echo 10 ;;
  esac
}
shares=0
for target in $targets; do shares=$((shares + $(share "$target"))); done
for target in $targets; do
  if [ -n "${FUZZ_BUDGET:-}" ]; then
    seconds=$(awk -v b="$FUZZ_BUDGET" -v s="$(share "$target")" -v t="$shares" \
      'BEGIN { n = int(b * s / t); print (n < 1 ? 1 : n) }')
  fi
  work="$work_root/$target"
  mkdir -p "$work"
  max_len=4096
  length=
  case $target in
    list_reader)
      max_len=140000
      length=-len_control=0
      ;;
    main_sequence) max_len=140000 ;;  # the large lists; the generated ones grow from few bytes
    command_run | check_plan) max_len=512 ;;
  esac
  seeds=
  [ -d "$build/fuzz-seeds/$target" ] && seeds="$build/fuzz-seeds/$target"
  echo "fuzz_$target: $seconds s"
  log="$work_root/$target.log"
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" $length -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$work_root/$target-" $fork \
      "$work" "$here/corpus/$target" $seeds </dev/null >"$log" 2>&1; then
    echo "fuzz_$target FAILED; the end of $log:"
    tail -n 30 "$log"
    status=1
  fi
  # The last line with a count of executions: how far the target got.
  grep -E '^#[0-9]+' "$log" | tail -n 1 | sed "s/^/fuzz_$target: /" || true
done
exit $status
