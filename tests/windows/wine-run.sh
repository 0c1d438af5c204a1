#!/bin/sh
# Runs a Windows program under wine64 in a private wine prefix, for the tests.
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# PREFIX is created on first use (under a lock, as tests run in parallel); a
# wine server for it is kept running for a while outside the caller's
# session and clock, so that each run does not pay for starting one and a
# frozen test clock never reaches the server or the prefix's time stamps.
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
(
  flock 9
  if [ ! -f "$prefix/.kelvoma-ready" ]; then
    rm -rf "$prefix"
    env -u LD_PRELOAD -u FAKETIME "$wine" wineboot -i >"$prefix.log" 2>&1 9>&- || true
    env -u LD_PRELOAD -u FAKETIME "$server" -w 9>&-
    # No update check at each start: it compares time stamps, which a fake
    # clock would move.
    echo disable >"$prefix/.update-timestamp"
    touch "$prefix/.kelvoma-ready"
  fi
  env -u LD_PRELOAD -u FAKETIME setsid "$server" -p30 </dev/null >/dev/null 2>&1 9>&- || true
) 9>"$prefix.lock"
exec "$wine" "$@"
