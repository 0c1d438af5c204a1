#!/bin/sh
# Installs the kelvoma component under /usr in a scratch root and checks the
# tree: the files it holds, the manual pages, and a run of the installed
# kelvoma on a copy of the installed example list, without a terminal and at
# a frozen noon, whose copy must be made by the installed kelvoma-command.
#
# usage: installed_tree_test.sh CMAKE BUILD_DIR SOURCE_DIR SCRATCH VERSION
set -eu
cmake=$1 build=$2 source=$3 scratch=$4 version=$5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd -P)
root=$scratch/root
DESTDIR=$root "$cmake" --install "$build" --prefix /usr --component kelvoma \
  >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
}
bin=$root/usr/bin
man=$root/usr/share/man/man1
doc=$root/usr/share/doc/kelvoma

# Exactly these files, the example list as it stands in the source tree.
{
  printf '%s\n' usr/bin/kelvoma usr/bin/kelvoma-command \
    usr/share/man/man1/kelvoma.1.gz usr/share/man/man1/kelvoma-command.1.gz \
    usr/share/doc/kelvoma/README.md usr/share/doc/kelvoma/copyright \
    usr/share/doc/kelvoma/changelog.gz usr/share/doc/kelvoma/docs/platform.md
  (cd "$source/examples" && find . -type f) | sed 's|^\./|usr/share/doc/kelvoma/examples/|'
} | LC_ALL=C sort >"$scratch/expected-files"
(cd "$root" && find . -type f) | sed 's|^\./||' | LC_ALL=C sort >"$scratch/installed-files"
diff "$scratch/expected-files" "$scratch/installed-files" >&2 ||
  fail "the installed files differ from the expected ones (< expected, > installed)"
[ -x "$bin/kelvoma" ] && [ -x "$bin/kelvoma-command" ] || fail "the programs are not executable"
cmp -s "$source/examples/kelvoma.cfg" "$doc/examples/kelvoma.cfg" ||
  fail "the installed example list is not the one of the source tree"

# The README's pointers to files beside it lead to installed files.
for pointed in docs/platform.md examples/kelvoma.cfg; do
  grep -qF "\`${pointed%%/*}" "$doc/README.md" || fail "README.md no longer points to $pointed"
  [ -f "$doc/$pointed" ] || fail "README.md points to $pointed, which is not installed"
done

# Every pointer of the README into the source tree (a name in backquotes that
# starts with one of the tree's own top-level entries) leads to a file
# installed beside it, or its line says that it is in the source tree.
tops=$(git -C "$source" ls-files 2>/dev/null | cut -d/ -f1 | LC_ALL=C sort -u)
[ -n "$tops" ] || tops=$(ls -A "$source")
grep -n '`[^` ]*`' "$doc/README.md" >"$scratch/readme-pointers"
: >"$scratch/unresolved"
while IFS= read -r line; do
  for pointer in $(printf '%s\n' "$line" | grep -o '`[^` ]*`' | tr -d '`'); do
    printf '%s\n' "$tops" | grep -qxF -e "${pointer%%/*}" || continue
    [ -e "$doc/${pointer%/}" ] && continue
    case $line in *"source tree"*) continue ;; esac
    echo "line ${line%%:*}: $pointer" >>"$scratch/unresolved"
  done
done <"$scratch/readme-pointers"
[ ! -s "$scratch/unresolved" ] || {
  cat "$scratch/unresolved" >&2
  fail "README.md points to files that are not installed, without saying they are in the source tree"
}

# The licence: the copyright file in Debian's machine-readable form, with the
# text of LICENSE.
head -1 "$doc/copyright" | grep -qx \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'Copyright: 2026 the kelvoma developers' "$doc/copyright" || fail "copyright holder"
sed -n '/^ Permission is hereby granted/,$p' "$doc/copyright" | sed 's/^ //; s/^\.$//' \
  >"$scratch/licence-text"
sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" >"$scratch/licence-expected"
diff "$scratch/licence-expected" "$scratch/licence-text" >&2 ||
  fail "the licence in copyright is not the one of LICENSE"

# The manual pages: the version in the footer, nothing left unsubstituted,
# and no warning from groff.
command -v groff >/dev/null || fail "groff not found (Debian package groff-base)"
for page in kelvoma kelvoma-command; do
  gzip -dc "$man/$page.1.gz" >"$scratch/$page.1"
  grep -q "^\.TH .* \"kelvoma $version\" " "$scratch/$page.1" ||
    fail "$page.1: no \"kelvoma $version\" in the .TH line"
  ! grep -n '@[A-Za-z_]*@' "$scratch/$page.1" >&2 || fail "$page.1: a placeholder is left"
  warnings=$(groff -man -Tutf8 -ww -z "$scratch/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "$page.1: groff warns: $warnings"
done

# The installed interpreter is wrapped so that it leaves a trace of how it was
# started; the wrapper then runs the real one.
mv "$bin/kelvoma-command" "$bin/kelvoma-command.real"
cat >"$bin/kelvoma-command" <<WRAPPER
#!/bin/sh
printf '%s\n' "\$0" "\$@" >"$scratch/interpreter-arguments"
exec "\$0.real" "\$@"
WRAPPER
chmod 755 "$bin/kelvoma-command"

preload=
for candidate in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1; do
  if [ -f "$candidate" ]; then
    preload=$candidate
    break
  fi
done
[ -n "$preload" ] || fail "libfaketime.so.1 not found (Debian package libfaketime)"

cp -R "$doc/examples" "$scratch/work"
cd "$scratch/work"
# setsid: no controlling terminal, so that nothing is drawn on one. A
# sanitizer runtime must accept libfaketime ahead of it in the load order.
status=0
setsid -w env -u COMSPEC TZ=UTC LD_PRELOAD="$preload" FAKETIME='2026-12-24 12:00:00' \
  FAKETIME_DONT_FAKE_MONOTONIC=1 \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
  "$bin/kelvoma" </dev/null >"$scratch/stdout" 2>"$scratch/stderr" || status=$?

[ "$status" -eq 0 ] || fail "kelvoma ended with status $status; stderr: $(cat "$scratch/stderr")"
[ ! -s "$scratch/stderr" ] || fail "kelvoma wrote to stderr: $(cat "$scratch/stderr")"
grep -qF 'It contains:SCREENS\NOON.SCR' "$scratch/stdout" ||
  fail "the report does not name SCREENS\\NOON.SCR: $(cat "$scratch/stdout")"
grep -qF '        1 file(s) copied' "$scratch/stdout" ||
  fail "the interpreter did not report the copy: $(cat "$scratch/stdout")"
cmp -s screens/noon.scr SCREEN.DAT || fail "SCREEN.DAT is not a copy of screens/noon.scr"

installed_bin=$(cd "$bin" && pwd -P)
printf '%s\n' "$installed_bin/kelvoma-command" /C 'copy SCREENS\NOON.SCR SCREEN.DAT' \
  >"$scratch/expected-arguments"
[ -f "$scratch/interpreter-arguments" ] || fail "the installed kelvoma-command was not run"
diff "$scratch/expected-arguments" "$scratch/interpreter-arguments" >&2 ||
  fail "the interpreter was started otherwise (< expected, > actual)"
# kelvoma(1) holds the limits, the exit statuses and every error location.
groff -man -Tascii -P-cbou "$scratch/kelvoma.1" >"$scratch/kelvoma.txt" 2>/dev/null
for section in OPTIONS "CHECKING A LIST" LIMITS "EXIT STATUS" "ERROR LOCATIONS" COPYRIGHT; do
  grep -qx "$section" "$scratch/kelvoma.txt" || fail "kelvoma(1) has no section $section"
done
for limit in '124 bytes' '32,766 bytes' "The destination's directory must be writable" \
  'Files written in place'; do
  grep -qF "$limit" "$scratch/kelvoma.txt" || fail "kelvoma(1) does not give the limit: $limit"
done
for point in $(sed -n 's/.*= 0x\([0-9A-F]\{4\}\);.*/\1/p' "$source/src/picker/sites.h"); do
  grep -q "^ *$point  *[a-z]" "$scratch/kelvoma.txt" ||
    fail "kelvoma(1) does not list the error location $point"
done

# The example of kelvoma(1), as its reader types it in a copy of the example
# list: the check names the pick, and the run at the frozen time makes it.
check_line=$(grep -x " *kelvoma --check --at 12:00:00" "$scratch/kelvoma.txt") ||
  fail "kelvoma(1) lost its --check --at example"
run_line=$(grep -x " *faketime -f '2026-12-24 12:00:00' kelvoma" "$scratch/kelvoma.txt") ||
  fail "kelvoma(1) lost its faketime -f example"
command -v faketime >/dev/null || fail "faketime not found (Debian package faketime)"
cp -R "$doc/examples" "$scratch/example"
cd "$scratch/example"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
PATH=$bin:$PATH setsid -w sh -c "$check_line" </dev/null >"$scratch/check" 2>&1 ||
  fail "the example's check failed: $(cat "$scratch/check")"
grep -qF '"copy SCREENS\NOON.SCR SCREEN.DAT"' "$scratch/check" ||
  fail "the example's check does not name the noon screen: $(cat "$scratch/check")"
PATH=$bin:$PATH setsid -w env -u COMSPEC sh -c "$run_line" </dev/null >"$scratch/run" 2>&1 ||
  fail "the example's run failed: $(cat "$scratch/run")"
cmp -s screens/noon.scr SCREEN.DAT || fail "the example's run did not copy screens/noon.scr"

echo "installed tree: files, manual pages and a run of the installed kelvoma are right"
