#!/bin/sh
# Installs the kelvoma component under a prefix of its own in a scratch root
# and checks the tree: the files it holds, the manual pages and the README
# (which name the installed paths and nothing of the source tree), the bash
# completion, a run of the installed kelvoma on a copy of the installed
# example list, without a terminal and at a frozen noon, whose copy must be
# made by the installed kelvoma-command, and an uninstall that leaves nothing.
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
prefix=/opt/kelvoma-test
# The record of what was installed is the test's own, not the build tree's.
export KELVOMA_INSTALL_RECORD="$scratch/installed-record"
DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" --component kelvoma \
  >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  fail "cmake --install failed"
}
p=${prefix#/}
bin=$root/$prefix/bin
man=$root/$prefix/share/man/man1
doc=$root/$prefix/share/doc/kelvoma
completions=$root/$prefix/share/bash-completion/completions

# Exactly these files, the example list as it stands in the source tree.
{
  printf '%s\n' "$p/bin/kelvoma" "$p/bin/kelvoma-command" \
    "$p/share/man/man1/kelvoma.1.gz" "$p/share/man/man1/kelvoma-command.1.gz" \
    "$p/share/doc/kelvoma/README.md" "$p/share/doc/kelvoma/copyright" \
    "$p/share/doc/kelvoma/changelog.gz" "$p/share/doc/kelvoma/docs/platform.md" \
    "$p/share/bash-completion/completions/kelvoma" \
    "$p/share/bash-completion/completions/kelvoma-command"
  (cd "$source/examples" && find . -type f) | sed "s|^\./|$p/share/doc/kelvoma/examples/|"
} | LC_ALL=C sort >"$scratch/expected-files"
(cd "$root" && find . -type f) | sed 's|^\./||' | LC_ALL=C sort >"$scratch/installed-files"
diff "$scratch/expected-files" "$scratch/installed-files" >&2 ||
  fail "the installed files differ from the expected ones (< expected, > installed)"
[ -x "$bin/kelvoma" ] && [ -x "$bin/kelvoma-command" ] || fail "the programs are not executable"
cmp -s "$source/examples/kelvoma.cfg" "$doc/examples/kelvoma.cfg" ||
  fail "the installed example list is not the one of the source tree"

# The installed README and manual pages name the installed paths of the
# prefix (each one they name is there) and nothing of the source tree: no
# build tree, no make target, no source file. The same holds for
# docs/platform.md.
gzip -dc "$man/kelvoma.1.gz" >"$scratch/kelvoma.1"
gzip -dc "$man/kelvoma-command.1.gz" >"$scratch/kelvoma-command.1"
for text in "$doc/README.md" "$scratch/kelvoma.1" "$scratch/kelvoma-command.1" \
  "$doc/docs/platform.md"; do
  name=${text##*/}
  ! grep -n '@[A-Z_]*@' "$text" >&2 || fail "$name: a placeholder is left"
  ! grep -nE '(^|[^a-z/])(src|tests|bench|cmake|build|build-[a-z]+)/|make (test|demo|build|install)|source tree|HACKING|/usr/share/doc' \
    "$text" >&2 || fail "$name names the source tree or a path of another prefix"
  for named in $(grep -o "$prefix/[^ \`*)]*" "$text" | sed 's/[.,:;]*$//' | sort -u); do
    [ -e "$root$named" ] || fail "$name names $named, which is not installed"
  done
done
grep -qF "$prefix/share/doc/kelvoma/examples" "$doc/README.md" ||
  fail "README.md does not say where the examples are"
grep -qF "$prefix/share/doc/kelvoma/examples" "$scratch/kelvoma.1" ||
  fail "kelvoma(1) does not say where the examples are"

# The bash completion of both programs, as bash-completion loads it.
for program in kelvoma kelvoma-command; do
  [ -f "$completions/$program" ] || fail "no completion for $program"
done
complete_words() { # PROGRAM WORDS...: what completing the last word offers
  bash --norc --noprofile -c '. "$0"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMPREPLY=(); f=$(complete -p "$1" | sed "s/.* -F \([^ ]*\) .*/\1/"); "$f"
    printf "%s\n" "${COMPREPLY[@]}"' "$completions/$1" "$@"
}
mkdir -p "$scratch/complete/screens"
(
  cd "$scratch/complete"
  [ "$(complete_words kelvoma kelvoma --ch)" = --check ] || fail "kelvoma --ch does not complete"
  [ "$(complete_words kelvoma kelvoma -C scr)" = screens ] || fail "-C does not offer directories"
  [ "$(complete_words kelvoma kelvoma --directory = scr)" = screens ] ||
    fail "--directory= does not offer directories"
  [ -z "$(complete_words kelvoma kelvoma -- '')" ] || fail "something offered after --"
  [ "$(complete_words kelvoma-command kelvoma-command /C co)" = copy ] ||
    fail "kelvoma-command /C co does not complete"
  complete_words kelvoma kelvoma '' | grep -qx -- --version || fail "--version is not offered"
)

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

# The uninstall removes every file installed and every directory the install
# created: nothing is left of the prefix.
cd "$scratch"
mv "$bin/kelvoma-command.real" "$bin/kelvoma-command"
"$cmake" -D RECORD="$KELVOMA_INSTALL_RECORD" -P "$source/cmake/Uninstall.cmake" \
  >"$scratch/uninstall.log" 2>&1 || {
  cat "$scratch/uninstall.log" >&2
  fail "the uninstall failed"
}
[ ! -e "$root" ] || {
  find "$root" >&2
  fail "the uninstall left these"
}

echo "installed tree: files, manual pages, README, completion, a run of the installed kelvoma and the uninstall are right"
