#!/bin/sh
# Holds the binaries of the portable build to the calls every POSIX system
# has: fails, naming each, when one of them imports a call of the list
# (cmake/linux_only_symbols.txt) or holds a /proc path in its data. The
# compilers define _GNU_SOURCE for C++ on glibc, so the headers declare
# Linux's calls to the portable build too: what a binary imports is the
# line that holds.
#   cmake/check_portable_symbols.sh [--list FILE] BINARY...
set -u
list=$(dirname "$0")/linux_only_symbols.txt
if [ "${1:-}" = "--list" ]; then
  list=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: $0 [--list FILE] BINARY..." >&2; exit 2; }
[ -r "$list" ] || { echo "$0: cannot read the list $list" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/portable-symbols.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
# The list as one extended regular expression of whole names.
pattern=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' -e 's/\*$/.*/' "$list" |
  paste -sd '|' -)
[ -n "$pattern" ] || { echo "$0: the list $list names no call" >&2; exit 2; }
status=0
for binary in "$@"; do
  if ! nm -D --undefined-only "$binary" >"$scratch/imports" 2>"$scratch/error"; then
    echo "$binary: nm cannot read it: $(cat "$scratch/error")" >&2
    status=1
    continue
  fi
  # "U name@VERSION": the name alone.
  found=$(awk '{ print $NF }' "$scratch/imports" | sed 's/@.*//' |
    grep -E -x "$pattern" | sort -u | paste -sd ' ' -)
  if [ -n "$found" ]; then
    echo "$binary imports calls only Linux has: $found" >&2
    status=1
  fi
  # The strings the program itself uses lie in its data, not in the debug
  # information, which names source files and identifiers.
  for section in .rodata .data; do
    rm -f "$scratch/section"
    objcopy --dump-section "$section=$scratch/section" "$binary" "$scratch/copy" 2>/dev/null ||
      continue
    if [ -f "$scratch/section" ] && grep -q -a -F /proc/ "$scratch/section"; then
      echo "$binary holds a /proc path in $section:" \
        "$(grep -a -o -E '/proc/[[:print:]]*' "$scratch/section" | sort -u | paste -sd ' ' -)" >&2
      status=1
    fi
  done
done
exit $status
