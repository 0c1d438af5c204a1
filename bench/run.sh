#!/usr/bin/env bash
# Whole-program speed and memory of kelvoma, side by side with tools that read
# a file through once, on lists made here in a scratch directory (warm page
# cache: every command runs once before it is timed). Then the reader's
# micro-benchmarks, when they were built (-DKELVOMA_BENCH=ON).
#
#   bench/run.sh [BUILD_DIR] [SIZE_MIB]     (defaults: build, 1024)
#
# Needs hyperfine and GNU time (/usr/bin/time); the big lists need about
# SIZE_MIB MiB free in $TMPDIR (one list at a time), and are deleted after.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
size_mib=${2:-1024}
kelvoma="$build/kelvoma"
[[ -x $kelvoma && -x $build/kelvoma-command ]] || {
  echo "no kelvoma and kelvoma-command in $build: build first" >&2
  exit 1
}
command -v hyperfine >/dev/null || { echo "hyperfine is missing (make bench-deps)" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvoma-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

need_kib=$((size_mib * 1024 + 65536))
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if ((free_kib < need_kib)); then
  echo "only $((free_kib / 1024)) MiB free in $scratch; $((need_kib / 1024)) MiB needed" >&2
  exit 1
fi

# make_list FILE BYTES LINE END: a count line, as many entries of LINE ended
# by END (crlf or cr) as fill about BYTES, and a destination line. The count
# equals the number of entries.
make_list() {
  local file=$1 bytes=$2 line=$3 end=$4 ending length entries
  if [[ $end == crlf ]]; then ending=$'\r\n'; else ending=$'\r'; fi
  length=$((${#line} + ${#ending}))
  entries=$((bytes / length))
  ((entries > 0)) || entries=1
  {
    printf '%d%s' "$entries" "$ending"
    # yes ends on SIGPIPE (status 141) when head has enough.
    if [[ $end == crlf ]]; then
      yes "$line"$'\r' | head -n "$entries" || (($? == 141))
    else
      yes "$line" | head -n "$entries" | tr '\n' '\r' || (($? == 141))
    fi
    printf 'C:\\SCREENS\\ACTIVE.DAT%s' "$ending"
  } >"$file"
}

short_line='SCREENS\SCREEN0123456789ABCDEFGHIJ.DAT '  # 39 bytes, the blank included
long_line="SCREENS\\$(head -c 4080 /dev/zero | tr '\0' L).DAT "

# ratio A B: A / B to two places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# median_of CSV COMMAND_INDEX: the median in seconds from hyperfine's CSV
# export (command,mean,stddev,median,...): on a machine that also does other
# work the median moves less than the mean.
median_of() { awk -F, -v row=$(($2 + 2)) 'NR == row { print $4 }' "$1"; }

# Peak resident set in KiB of one run of kelvoma in the current directory.
peak_kib() {
  COMSPEC=/bin/true /usr/bin/time -f '%M' -o "$scratch/rss" "$kelvoma" >/dev/null 2>&1 || true
  tail -n 1 "$scratch/rss"
}

echo "== Reading a list of $size_mib MiB: kelvoma against wc -l, awk and shuf"
echo "   (COMSPEC=/bin/true, standard output to /dev/null; medians of 10 runs)"
export COMSPEC=/bin/true
for style in crlf cr long; do
  # awk is told the line end; wc -l and shuf are not (they read the file
  # through all the same).
  awk_last="awk 'END{print}' kelvoma.cfg"
  case $style in
    crlf) line=$short_line end=crlf what="40-byte lines, CR LF" ;;
    cr) line=$short_line end=cr what="40-byte lines, CR only"
      awk_last="awk -v RS='\r' 'END{print}' kelvoma.cfg" ;;
    long) line=$long_line end=crlf what="4 KiB lines, CR LF" ;;
  esac
  make_list kelvoma.cfg $((size_mib * 1024 * 1024)) "$line" "$end"
  # The list was just written: wait until the kernel has written it back
  # (that work would otherwise go on while the first command is timed), and
  # read it once so that every command finds it in the page cache.
  sync kelvoma.cfg
  cat kelvoma.cfg >/dev/null
  # With 4 KiB entries the copy command is longer than the interpreter
  # takes: that run ends in error 5 after reading the whole list, so the
  # exit status is not checked (-i).
  hyperfine -N -i --warmup 3 --runs 10 --style none --export-csv times.csv \
    "$kelvoma" 'wc -l kelvoma.cfg' "$awk_last" 'shuf -n 1 kelvoma.cfg' \
    >/dev/null 2>&1
  k=$(median_of times.csv 0) w=$(median_of times.csv 1) a=$(median_of times.csv 2) s=$(median_of times.csv 3)
  printf '%-24s kelvoma %6.3f s  wc -l %6.3f s  awk %6.3f s  shuf %6.3f s\n' \
    "$what:" "$k" "$w" "$a" "$s"
  printf '%-24s kelvoma / wc -l = %s (goal <= 1.50), / awk = %s, / shuf = %s (goals < 1)\n' \
    "" "$(ratio "$k" "$w")" "$(ratio "$k" "$a")" "$(ratio "$k" "$s")"
  printf '%-24s peak RSS %s KiB\n' "" "$(peak_kib)"
  rm -f kelvoma.cfg times.csv
done

echo
echo "== Peak resident set by list size (40-byte CR LF lines; goal < 8192 KiB)"
for kib in 1 32 1024 32768 $((size_mib * 1024)); do
  make_list kelvoma.cfg $((kib * 1024)) "$short_line" crlf
  printf '%10s KiB list: peak RSS %s KiB\n' "$kib" "$(peak_kib)"
  rm -f kelvoma.cfg
done

echo
echo "== A normal run on a three-line list, the copy made by kelvoma-command"
echo "   (medians of 100 runs; kelvoma-command flushes the copy to disk, cp does not)"
unset COMSPEC
printf '1\r\nsource.dat \r\ndest.dat\r\n' >kelvoma.cfg
printf 'the new screen\r\n' >source.dat
hyperfine -N --warmup 5 --runs 100 --style none --export-csv times.csv \
  "$kelvoma" "sh -c 'cp source.dat other.dat'" >/dev/null 2>&1
k=$(median_of times.csv 0) c=$(median_of times.csv 1)
printf 'kelvoma %.2f ms, sh -c cp %.2f ms: ratio %s (goal <= 1.50)\n' \
  "$(awk -v t="$k" 'BEGIN { print t * 1000 }')" "$(awk -v t="$c" 'BEGIN { print t * 1000 }')" \
  "$(ratio "$k" "$c")"
cmp -s source.dat dest.dat || echo "warning: dest.dat is not a copy of source.dat" >&2
COMSPEC=/bin/true hyperfine -N --warmup 5 --runs 100 --style none --export-csv times.csv \
  "$kelvoma" "$build/kelvoma-command /C copy source.dat dest.dat" >/dev/null 2>&1
printf 'of which: kelvoma with COMSPEC=/bin/true %.2f ms, kelvoma-command alone %.2f ms\n' \
  "$(awk -v t="$(median_of times.csv 0)" 'BEGIN { print t * 1000 }')" \
  "$(awk -v t="$(median_of times.csv 1)" 'BEGIN { print t * 1000 }')"

echo
echo "== kelvoma --check on the three-line list (median of 50 runs): the day's"
echo "   draws are made and sorted once, then each count is scaled only where the pick changes"
hyperfine -N -i --warmup 3 --runs 50 --style none --export-csv times.csv \
  "$kelvoma --check" >/dev/null 2>&1
printf 'kelvoma --check %.2f ms\n' "$(awk -v t="$(median_of times.csv 0)" 'BEGIN { print t * 1000 }')"

if [[ -x $build/list_reader_bench ]]; then
  echo
  echo "== The reader alone, on lists in memory"
  "$build/list_reader_bench" --benchmark_min_time=0.2
fi
if [[ -x $build/console_bench ]]; then
  echo
  echo "== The console's scroll, on the in-memory display"
  "$build/console_bench" --benchmark_min_time=0.2
fi
