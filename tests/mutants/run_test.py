#!/usr/bin/env python3
"""The mutation runner ends what it started: a command it runs, and every
process that command started, when the command outlives its time and when
the runner gets SIGINT or SIGTERM, after which the runner dies by that signal.

    tests/mutants/run_test.py
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run  # noqa: E402  pylint: disable=wrong-import-position

DEADLINE_SECONDS = 60


def eventually(condition, what):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"FAIL: {what}")
        time.sleep(0.01)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is ended; only its parent has not looked yet.
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


# A command whose child and grandchild sleep, the grandchild ignoring SIGTERM,
# each writing its process number once it runs.
def sleepers(scratch):
    return ["sh", "-c",
            f"sh -c 'trap \"\" TERM; echo $$ > {scratch}/grandchild; "
            f"while :; do sleep 1; done' & echo $! > {scratch}/child; "
            "while :; do sleep 1; done"]


def pids(scratch):
    """The processes that wrote their numbers (all of them, once started)."""
    numbers = []
    for name in ("child", "grandchild"):
        path = os.path.join(scratch, name)
        if os.path.exists(path) and os.path.getsize(path) > 0:
            with open(path, encoding="utf-8") as f:
                numbers.append(int(f.read()))
    return numbers


def started(scratch):
    return all(os.path.exists(os.path.join(scratch, name)) and
               os.path.getsize(os.path.join(scratch, name)) > 0
               for name in ("child", "grandchild"))


def check_signal(signum, scratch):
    runner = subprocess.Popen(
        [sys.executable, "-c",
         "import signal, sys; sys.path.insert(0, sys.argv[1]); import run\n"
         "signal.signal(signal.SIGINT, run.interrupted)\n"
         "signal.signal(signal.SIGTERM, run.interrupted)\n"
         "try:\n"
         "    run.run(sys.argv[3:], sys.argv[2])\n"
         "except run.Interrupted as stop:\n"
         "    run.die_by(stop.signum)\n",
         HERE, os.path.join(scratch, "log")] + sleepers(scratch))
    eventually(lambda: started(scratch), "the command never started")
    runner.send_signal(signum)
    status = runner.wait(timeout=DEADLINE_SECONDS)
    if status != -signum:
        sys.exit(f"FAIL: the runner ended with {status} on signal {signum}, not by the signal")
    for pid in pids(scratch):
        eventually(lambda pid=pid: not alive(pid), f"process {pid} still runs after signal {signum}")


def check_timeout(scratch):
    code = run.run(sleepers(scratch), os.path.join(scratch, "log"), timeout=2)
    if code is not None:
        sys.exit(f"FAIL: a command past its time gave {code}")
    # SIGKILL has been sent; the kernel ends the processes in its own time.
    for pid in pids(scratch):
        eventually(lambda pid=pid: not alive(pid), f"process {pid} still runs after the timeout")


def main():
    run.GRACE_SECONDS = 1
    for check in (lambda s: check_signal(signal.SIGTERM, s),
                  lambda s: check_signal(signal.SIGINT, s), check_timeout):
        with tempfile.TemporaryDirectory() as scratch:
            check(scratch)
    print("the mutation runner ends its commands and their children")


if __name__ == "__main__":
    main()
