#!/bin/sh
# The wine prefix of a test program and its wine server.
#   wine-server.sh start PREFIX   ends what an earlier run left of PREFIX, creates
#                                 the prefix when needed, starts its server and
#                                 waits until a program runs in it
#   wine-server.sh ensure PREFIX  starts the server only when it is not running
#   wine-server.sh stop PREFIX    ends the server and every process of PREFIX
# The server and the prefix's own service processes (and its desktop process)
# run in a session of their own, on the real clock (outside any faketime) and with no standard handle of
# the caller: a frozen test clock never reaches them or the prefix's time
# stamps, a test's end does not take them down with its terminal session, and
# a caller reading a program's output through a pipe sees its end when the
# program ends. The server runs in the foreground of a process started here
# (wineserver -f), so that it holds the prefix from its start to its end, and
# it stays up (-p) until `stop`; should stop never come (the test run itself
# killed), it ends on its own once no program has used it for
# $KELVOMA_WINE_PERSIST seconds. A program that finds no server starts one
# that ends with it, on its own clock: the tests never let that happen.
set -eu
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
persist=${KELVOMA_WINE_PERSIST:-900}

# Nothing here runs on a fake clock: its sleeps would not end.
case ${LD_PRELOAD:-}${FAKETIME:-} in
  '') ;;
  *) exec env -u LD_PRELOAD -u FAKETIME -u FAKETIME_DONT_FAKE_MONOTONIC "$self" "$@" ;;
esac

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "wine-server.sh: wine64 is not installed" >&2; exit 127; }
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || echo wineserver)

[ $# -eq 2 ] || { echo "usage: wine-server.sh start|ensure|stop PREFIX" >&2; exit 2; }
action=$1
prefix=$2
case $prefix in /*) ;; *) prefix=$(pwd)/$prefix ;; esac

# Only the wine processes started here have the prefix in their environment,
# so that the search for its processes finds none of this script's own.
unset WINEPREFIX
export WINEDEBUG=-all
mkdir -p "$(dirname "$prefix")"
log=$prefix.log
detached() {
  env WINEPREFIX="$prefix" setsid -w "$@" </dev/null >>"$log" 2>&1 8>&- 9>&-
}

# This script and the processes it runs from, which the search passes over
# (a caller may have the prefix in its own environment).
callers=" $$ "
caller=$$
while [ "$caller" -gt 1 ]; do
  caller=$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$caller/status" 2>/dev/null || echo 0)
  [ -n "$caller" ] || caller=0
  callers="$callers$caller "
done

# The processes of the prefix: those whose environment names it as WINEPREFIX
# (the server, the services, every program started in it), by process id.
prefix_processes() {
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case $callers in *" $pid "*) continue ;; esac
    if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -Fqx "WINEPREFIX=$prefix"; then
      echo "$pid"
    fi
  done
}

# Whether a process is the server of the prefix.
is_server() {
  case $(readlink "/proc/$1/exe" 2>/dev/null) in */wineserver*) ;; *) return 1 ;; esac
  { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -Fqx "WINEPREFIX=$prefix"
}

# The server's process id, when it runs, as launch_server noted it.
server_pid() {
  pid=$(cat "$prefix.server" 2>/dev/null || true)
  [ -n "$pid" ] && is_server "$pid" && echo "$pid"
}

# Starts the server unless it runs, and waits until it listens on its socket
# (in the directory it works in). Fails when it ends first, but for another
# server that holds the prefix (wineserver's status 2).
launch_server() {
  (
    flock 8
    server_pid >/dev/null && exit 0
    rm -f "$prefix.server"
    env WINEPREFIX="$prefix" setsid "$server" -f -p"$persist" </dev/null >>"$log" 2>&1 8>&- 9>&- &
    pid=$!
    look=0
    while [ $look -lt 1200 ]; do
      if [ ! -d "/proc/$pid" ] || [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ]; then
        status=0
        wait "$pid" || status=$?
        [ $status -eq 2 ] && exit 0
        echo "wine-server.sh: the wine server of $prefix ended with status $status" >&2
        exit 1
      fi
      if [ -S "$(readlink "/proc/$pid/cwd" 2>/dev/null)/socket" ]; then
        echo "$pid" >"$prefix.server"
        exit 0
      fi
      look=$((look + 1))
      sleep 0.1
    done
    echo "wine-server.sh: the wine server of $prefix did not start listening" >&2
    exit 1
  ) 8>"$prefix.server.lock"
}

stop() {
  rm -f "$prefix.server"
  WINEPREFIX="$prefix" timeout 60 "$server" -k >/dev/null 2>&1 || true
  # Whatever the server did not end (a process that never reached it, one
  # still starting), by its id; waited for, within a bound against a process
  # that will not die (a minute: a killed process on a busy machine takes
  # its time to go).
  round=0
  while [ $round -lt 120 ]; do
    pids=$(prefix_processes)
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    round=$((round + 1))
    sleep 0.5
  done
  echo "wine-server.sh: processes of $prefix still run:" >&2
  for pid in $(prefix_processes); do
    echo "  $pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)" >&2
  done
  return 1
}

start() {
  # On a loaded machine wineboot has been seen to end with the prefix half
  # made (no system DLLs: "could not load kernel32.dll" for every program):
  # the prefix is made again until its DLLs are there.
  for attempt in 1 2 3; do
    [ -f "$prefix/.kelvoma-ready" ] && break
    rm -rf "$prefix"
    (cd "$(dirname "$prefix")" && detached "$wine" wineboot -i) || true
    # wineboot's own server ends once it has written the prefix.
    detached "$server" -w || true
    [ -f "$prefix/drive_c/windows/system32/kernel32.dll" ] || continue
    # No update check at each start: it compares time stamps, which a fake
    # clock would move.
    echo disable >"$prefix/.update-timestamp"
    touch "$prefix/.kelvoma-ready"
  done
  if [ ! -f "$prefix/.kelvoma-ready" ]; then
    echo "wine-server.sh: wineboot did not make the prefix $prefix (see $log)" >&2
    exit 1
  fi
  cd "$prefix"
  # Ready once a program has run in it (the services are then up), on the
  # server that stays, and the desktop process is up: every program that
  # needs the desktop (cmd.exe among them) would otherwise start it, as a
  # child of its own, inside a test's session and on its fake clock, and the
  # end of that test would kill it under the programs of the others.
  # rundll32 makes a window, which brings up the desktop; GetDesktopWindow
  # takes no arguments and does nothing with the ones rundll32 passes.
  for attempt in 1 2 3 4 5; do
    launch_server
    if detached "$wine" cmd.exe /C exit && detached "$wine" rundll32.exe user32.dll,GetDesktopWindow &&
      server_pid >/dev/null; then
      return 0
    fi
    sleep 1
  done
  echo "wine-server.sh: the wine server of $prefix did not start (see $log)" >&2
  exit 1
}

case $action in
  start)
    (
      flock 9
      stop
      start
    ) 9>"$prefix.lock"
    ;;
  ensure)
    server_pid >/dev/null && exit 0
    (
      flock 9
      server_pid >/dev/null || start
    ) 9>"$prefix.lock"
    ;;
  stop)
    (
      flock 9
      stop
    ) 9>"$prefix.lock"
    ;;
  *)
    echo "usage: wine-server.sh start|ensure|stop PREFIX" >&2
    exit 2
    ;;
esac
