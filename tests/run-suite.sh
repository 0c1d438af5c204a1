#!/bin/sh
# Runs the tests of a build tree through ctest, with the scratch directories
# of its runs in BUILD_DIR/tmp, then checks that none of them left a process
# running there (tests/leftover-processes); fails when either fails.
#   tests/run-suite.sh BUILD_DIR [CTEST_ARGUMENT...]
set -u
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [CTEST_ARGUMENT...]" >&2; exit 2; }
tree=$1
shift
check=$(cd "$(dirname "$0")" && pwd)/leftover-processes
# Open to all as /tmp is: some tests run a part as another user.
mkdir -p "$tree/tmp" && chmod 1777 "$tree/tmp" || exit 1
scratch=$(cd "$tree/tmp" && pwd)
status=0
(cd "$tree" && TMPDIR=$scratch ctest "$@") || status=$?
"$check" "$tree" || status=1
exit $status
