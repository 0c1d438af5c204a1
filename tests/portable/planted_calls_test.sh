#!/bin/sh
# The portable build's check of what its programs import
# (cmake/check_portable_symbols.sh) on small programs built here: one that
# uses only what every POSIX system has passes, statvfs among it (whose name
# is near statfs); each with one call only Linux has, or a /proc path, is
# refused with that call or path named.
#   tests/portable/planted_calls_test.sh SOURCE_DIR CXX
set -u
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR CXX" >&2; exit 2; }
check=$1/cmake/check_portable_symbols.sh
compiler=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/planted_calls.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
status=0

# name | headers | the body of main | what the refusal names ("" : it passes)
while IFS='|' read -r name headers body says; do
  [ -n "$name" ] || continue
  {
    for header in $headers; do echo "#include <$header>"; done
    echo "int main() { $body }"
  } >"$scratch/$name.cc"
  if ! "$compiler" -O0 -o "$scratch/$name" "$scratch/$name.cc" 2>"$scratch/compile"; then
    echo "FAIL: $name does not build:"
    cat "$scratch/compile"
    status=1
    continue
  fi
  "$check" "$scratch/$name" >"$scratch/output" 2>&1
  verdict=$?
  if [ -z "$says" ]; then
    if [ $verdict -ne 0 ]; then
      echo "FAIL: $name is refused:"
      cat "$scratch/output"
      status=1
    fi
  elif [ $verdict -eq 0 ]; then
    echo "FAIL: $name passes the check"
    status=1
  elif ! grep -qF -- "$says" "$scratch/output"; then
    echo "FAIL: $name: the refusal does not name \"$says\":"
    cat "$scratch/output"
    status=1
  fi
done <<'CASES'
posix|unistd.h fcntl.h sys/stat.h sys/statvfs.h poll.h|struct statvfs v; struct stat s; int e[2]; return pipe(e) + fstat(0, &s) + statvfs(".", &v) + poll(nullptr, 0, 0);|
statx|fcntl.h sys/stat.h|struct statx s; return statx(AT_FDCWD, ".", 0, STATX_BASIC_STATS, &s);|calls only Linux has: statx
pipe2|fcntl.h unistd.h|int e[2]; return pipe2(e, O_CLOEXEC);|calls only Linux has: pipe2
ppoll|poll.h signal.h|return ppoll(nullptr, 0, nullptr, nullptr);|calls only Linux has: ppoll
epoll|sys/epoll.h|return epoll_create1(0);|calls only Linux has: epoll_create1
syscall|unistd.h sys/syscall.h|return static_cast<int>(syscall(SYS_getpid));|calls only Linux has: syscall
xattr|sys/xattr.h|return static_cast<int>(getxattr(".", "user.a", nullptr, 0));|calls only Linux has: getxattr
proc|unistd.h|char b[64]; return readlink("/proc/self/exe", b, sizeof b) < 0;|/proc/self/exe
CASES

# A binary that cannot be read is no pass either.
printf 'not a program\n' >"$scratch/text"
if "$check" "$scratch/text" >"$scratch/output" 2>&1; then
  echo "FAIL: a file nm cannot read passes the check"
  status=1
fi
exit $status
