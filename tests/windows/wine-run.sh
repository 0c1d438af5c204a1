#!/bin/sh
# Runs a Windows program under wine64 in a private wine prefix, for the tests.
#   wine-run.sh PREFIX [PROGRAM [ARGUMENT...]]
# The prefix and its server are those of wine-server.sh, which the test run
# starts before its first program and stops after its last; when they are not
# running (a test program run by hand) they are started here, outside the
# caller's fake clock and terminal session. Without PROGRAM it only gets the
# prefix ready.
set -eu
prefix=$1
shift
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac

here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-server.sh" ensure "$prefix"
[ $# -gt 0 ] || exit 0

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
export WINEPREFIX="$prefix" WINEDEBUG=-all
exec "$wine" "$@"
