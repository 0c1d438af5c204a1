#!/bin/sh
# Times two builds of the fuzz targets side by side on the same inputs:
#   tests/fuzz/compare.sh OLD_DIR NEW_DIR CORPUS_DIR [ROUNDS] [TARGET...]
# OLD_DIR and NEW_DIR hold fuzz_<target> binaries (a build-fuzz/ of each
# version, or copies of its binaries); CORPUS_DIR/<target>/ holds the inputs
# (a campaign's corpus, fuzz-seeds/, corpus/ ...). Each binary runs every input
# ROUNDS times (3) in one process, as libFuzzer replays files, and the wall
# time of each is printed with the ratio. An input that fails in one build
# shows as that build's failure.
set -eu
old=$1 new=$2 corpus=$3
rounds=${4:-3}
shift 3
[ $# -gt 0 ] && shift
targets=${*:-"list_reader count_field main_sequence text_console ansi_display terminal_replies command_line command_run check_plan"}
printf '%-18s %7s %10s %10s %7s\n' target inputs old_s new_s ratio
for target in $targets; do
  dir="$corpus/$target"
  [ -d "$dir" ] || continue
  inputs=$(find "$dir" -type f | wc -l)
  [ "$inputs" -gt 0 ] || continue
  times=
  for build in "$old" "$new"; do
    start=$(date +%s.%N)
    find "$dir" -type f -print0 | xargs -0 "$build/fuzz_$target" -runs="$rounds" \
      -rss_limit_mb=4096 -timeout=60 >/dev/null 2>&1 || echo "fuzz_$target of $build failed" >&2
    end=$(date +%s.%N)
    times="$times $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')"
  done
  set -- $times
  printf '%-18s %7s %10s %10s %7s\n' "$target" "$inputs" "$1" "$2" \
    "$(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }')"
done
