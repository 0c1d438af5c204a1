#!/bin/sh
# Times two builds of the fuzz targets side by side on the same inputs:
#   tests/fuzz/compare.sh OLD_DIR NEW_DIR CORPUS_DIR [ROUNDS] [TARGET...]
# OLD_DIR and NEW_DIR hold fuzz_<target> binaries (a build-fuzz/ of each
# version, or copies of its binaries); CORPUS_DIR/<target>/ holds the inputs
# (a campaign's corpus, fuzz-seeds/, corpus/ ...). Each binary runs every input
# ROUNDS times (3) in one process, as libFuzzer replays files; the two builds
# take turns, PASSES times (1), and the wall and processor (user + system)
# seconds of each are printed with the ratios. An input that fails in one
# build shows as that build's failure.
#
# The old fuzz_check_plan writes the copies that a quoted switch word names
# into /, so every binary runs behind a wall: a mount namespace of its own
# (a user namespace too when not run as root) in which only the temporary
# directory, /tmp and /dev/shm can be written.
set -eu
old=$1 new=$2 corpus=$3
rounds=${4:-3}
passes=${PASSES:-1}
shift 3
[ $# -gt 0 ] && shift
targets=${*:-"list_reader count_field main_sequence text_console ansi_display terminal_replies command_line command_run check_plan"}
tmp=${TMPDIR:-/tmp}
user_namespace=
[ "$(id -u)" -eq 0 ] || user_namespace=-r
seconds() {  # BINARY DIR: "wall processor" for one replay of every input
  find "$2" -type f -print0 >"$tmp/compare-inputs.$$"
  if ! /usr/bin/time -f '%e %U %S' -o "$tmp/compare-time.$$" \
      sh -c 'xargs -0 "$0" -runs="$1" -rss_limit_mb=4096 -timeout=60 <"$2" >/dev/null 2>&1' \
      "$(walled_command "$1")" "$rounds" "$tmp/compare-inputs.$$"; then
    echo "$1 failed" >&2
  fi
  awk '{ printf "%.2f %.2f", $1, $2 + $3 }' "$tmp/compare-time.$$"
  rm -f "$tmp/compare-inputs.$$" "$tmp/compare-time.$$"
}
walled_command() {  # a script that runs BINARY behind the wall
  script="$tmp/compare-walled.$$.$(basename "$1")"
  cat >"$script" <<SCRIPT
#!/bin/sh
exec unshare $user_namespace -m sh -c 'mount --make-rprivate / && mount --bind "$tmp" "$tmp" &&
  mount --bind /tmp /tmp && mount --bind /dev/shm /dev/shm && mount -o remount,bind,ro / &&
  exec "\$@"' sh "$1" "\$@"
SCRIPT
  chmod +x "$script"
  echo "$script"
}
printf '%-18s %7s %9s %9s %7s %9s %9s %7s\n' target inputs old_wall new_wall ratio old_cpu new_cpu ratio
for target in $targets; do
  dir="$corpus/$target"
  [ -d "$dir" ] || continue
  inputs=$(find "$dir" -type f | wc -l)
  [ "$inputs" -gt 0 ] || continue
  ow=0 oc=0 nw=0 nc=0
  pass=0
  while [ "$pass" -lt "$passes" ]; do
    set -- $(seconds "$old/fuzz_$target" "$dir") $(seconds "$new/fuzz_$target" "$dir")
    ow=$(awk -v a="$ow" -v b="$1" 'BEGIN { print a + b }')
    oc=$(awk -v a="$oc" -v b="$2" 'BEGIN { print a + b }')
    nw=$(awk -v a="$nw" -v b="$3" 'BEGIN { print a + b }')
    nc=$(awk -v a="$nc" -v b="$4" 'BEGIN { print a + b }')
    pass=$((pass + 1))
  done
  awk -v t="$target" -v n="$inputs" -v ow="$ow" -v nw="$nw" -v oc="$oc" -v nc="$nc" 'BEGIN {
    printf "%-18s %7d %9.2f %9.2f %7.1f %9.2f %9.2f %7.1f\n", t, n, ow, nw,
      (nw > 0 ? ow / nw : 0), oc, nc, (nc > 0 ? oc / nc : 0) }'
done
rm -f "$tmp"/compare-walled.$$.*
