#!/bin/sh
# Writes the large seeds of the fuzz targets, which are too big to keep in
# the repository: lines at and around the 32,766-byte limit, files over one
# 64 KiB block with line ends, NULs and end marks at the block boundary, and
# counts around 2^24, fractional and negative.
#   tests/fuzz/make_seeds.sh DIR
# makes DIR/list_reader/, DIR/count_field/ and DIR/main_sequence/ (run.sh
# passes them to the targets next to the committed seeds).
set -eu
dir=$1
mkdir -p "$dir/list_reader" "$dir/count_field"

# BYTES of the byte FILL (one character).
run() { head -c "$1" /dev/zero | tr '\0' "$2"; }

seed() { cat >"$dir/list_reader/$1"; }
{ printf '2\r\n'; run 32766 a; printf '\r\n'; run 32765 b; printf '\r\nD\r\n'; } | seed at_limit
{ printf '2\r\n'; run 32767 a; printf '\r\nD\r\n'; } | seed past_limit
{ printf '1\r\n'; run 32765 a; printf '\n\r\r\nD'; } | seed lf_cr_at_limit
{ printf '1\r\n'; run 32766 a; printf '\0\0\0\r\nD'; } | seed nuls_at_limit
{ printf '1\r\n'; run 65529 a; printf '\r\nD\r\n'; } | seed cr_lf_across_block
{ printf '1\r\n'; run 65530 a; printf '\n\rD\r\n'; } | seed lf_cr_across_block
{ printf '1\r\n'; run 65528 a; printf '\r\n\032tail\r\n'; } | seed mark_at_block
{ printf '1\r\n'; run 65533 '\n'; printf '\r'; run 3000 x; } | seed lfs_over_block
{ run 70000 '\n'; printf '5 \r\nA\r\n'; } | seed count_over_block
# Many short lines over one block, some with the byte rules in them.
{
  printf '16777216\r\n'
  awk 'BEGIN { for (i = 0; i < 7000; i++) printf (i % 9 == 0 ? "s%d\n\r%c.SCR\r\n" : "s%d.SCR\r\n"), i, 0 }'
  printf ' D:\\ACTIVE.SCR\r\n'
} | seed many_lines
for count in 16777216 16777217 2.5 -2 -0.25 0.5E1 1.6777216D7 '&HFFFFFF'; do
  name=$(printf '%s' "$count" | tr -c 'A-Za-z0-9' '_')
  printf '%s\r\nA.SCR \r\nB.SCR \r\nC.SCR \r\nD\r\n' "$count" >"$dir/list_reader/count_$name"
done

for field in 16777216 16777217 16777215.5 -16777216 2.5 -2 -0.25 .5E1 1.6777216D7 \
    '&HFFFFFF' '&O77777777' '&HFFFF%' 32767% 2147483647\& 3.4028235E38 3.40282356E38 \
    1E-45 1E-46 '1	6	7	7	7	2	1	6'; do
  name=$(printf '%s' "$field" | tr -c 'A-Za-z0-9' '_')
  printf '%s' "$field" >"$dir/count_field/big_$name"
done
{ run 40 9; printf '.'; run 40 9; } >"$dir/count_field/digits_80"
{ printf '0.'; run 2000 0; printf '1E2000'; } >"$dir/count_field/zeros_2000"
{ printf '1'; run 3000 '\n'; printf 'E38'; } >"$dir/count_field/lfs_3000"

# The same lists as whole runs of the main sequence: the header of its input
# (an 80 x 25 console, the clock at noon, blocks of 512 bytes), then the list
# as it is.
mkdir -p "$dir/main_sequence"
for list in "$dir"/list_reader/*; do
  { printf '\007\120\031\014\000\000\000\000\000\000\002\000'; cat "$list"; } \
    >"$dir/main_sequence/$(basename "$list")"
done
