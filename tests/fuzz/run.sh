#!/bin/sh
# Runs every fuzz target of a build for a bounded time each.
#   tests/fuzz/run.sh BUILD_DIR SECONDS
# The committed seeds in tests/fuzz/corpus/<target>/ and the large ones that
# make_seeds.sh writes to BUILD_DIR/fuzz-seeds/<target>/ are read, never
# written; what the fuzzer finds goes to BUILD_DIR/fuzz-work/<target>/, and a
# failing input is kept as BUILD_DIR/fuzz-work/<target>-crash-* (reproduce it
# with BUILD_DIR/fuzz_<target> FILE). The list reader runs without length
# control and with inputs over one 64 KiB block, so that the large seeds and
# what grows from them stay in its corpus.
set -eu
# Absolute: a target that changes its directory (check_plan) still keeps
# its failing input where the artifact prefix says.
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
"$here/make_seeds.sh" "$build/fuzz-seeds"
# Every target of tests/fuzz/CMakeLists.txt; FUZZ_TARGETS picks some of them.
targets=${FUZZ_TARGETS:-"list_reader count_field main_sequence text_console ansi_display terminal_replies command_line command_run check_plan"}
for target in $targets; do
  work="$build/fuzz-work/$target"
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
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" $length -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$build/fuzz-work/$target-" \
      "$work" "$here/corpus/$target" $seeds </dev/null >"$build/fuzz-work/$target.log" 2>&1; then
    echo "fuzz_$target FAILED; the end of $build/fuzz-work/$target.log:"
    tail -n 30 "$build/fuzz-work/$target.log"
    status=1
  fi
done
exit $status
