#!/bin/sh
# Runs a Windows program under wine64 in a private wine prefix, for the tests.
#   wine-run.sh PREFIX [PROGRAM [ARGUMENT...]]
# PREFIX is created on first use (under a lock, as tests run in parallel).
# A wine server for it, and the prefix's own service processes, are kept
# running for a while in a session of their own, on the real clock and with
# no standard handle of the caller: each run then does not pay for starting
# them, a frozen test clock never reaches them or the prefix's time stamps,
# and a caller reading the program's output through a pipe sees its end
# when the program ends. Without PROGRAM it only gets the prefix ready.
set -eu
prefix=$1
shift

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "wine-run.sh: wine64 is not installed" >&2; exit 127; }
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || echo wineserver)

export WINEPREFIX="$prefix" WINEDEBUG=-all
mkdir -p "$(dirname "$prefix")"
detached() {
  env -u LD_PRELOAD -u FAKETIME setsid -w "$@" </dev/null 9>&-
}
(
  flock 9
  if [ ! -f "$prefix/.kelvoma-ready" ]; then
    rm -rf "$prefix"
    detached "$wine" wineboot -i >"$prefix.log" 2>&1 || true
    detached "$server" -w
    # No update check at each start: it compares time stamps, which a fake
    # clock would move.
    echo disable >"$prefix/.update-timestamp"
    touch "$prefix/.kelvoma-ready"
  fi
  detached "$server" -p30 >/dev/null 2>&1 || true
  detached "$wine" cmd.exe /C exit >/dev/null 2>&1 || true
) 9>"$prefix.lock"
[ $# -gt 0 ] || exit 0
exec "$wine" "$@"
