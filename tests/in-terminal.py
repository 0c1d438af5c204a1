#!/usr/bin/env python3
"""Runs a command as a user's shell would in an interactive terminal: in a
pseudo-terminal of its own that is its controlling terminal, its process
group in the foreground. Everything written there is copied to standard
output; nothing is typed into it. Fails when the command fails, when the
terminal's settings are not as they were at the start, when a process of
the command's session was still running there, or when a process of it was
left stopped.

    tests/in-terminal.py COMMAND [ARGUMENT...]
"""
import errno
import os
import pty
import select
import signal
import sys
import termios


def session_processes(session):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, parent, group, session.
        if int(fields[3]) == session:
            found.append((int(entry), fields[0].decode()))
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    child = os.fork()
    if child == 0:
        os.close(master)
        os.setsid()
        import fcntl
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        if slave > 2:
            os.close(slave)
        try:
            os.execvp(sys.argv[1], sys.argv[1:])
        finally:
            os._exit(127)
    out = sys.stdout.buffer
    status = None
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                data = b""
            if data:
                out.write(data)
                out.flush()
                continue
        if status is None:
            done, waited = os.waitpid(child, os.WNOHANG)
            if done == child:
                status = waited
        # The command has ended and all it wrote has been read.
        if status is not None and not ready:
            break
    problems = []
    left = session_processes(child)
    if left:
        problems.append("still running in its session: " +
                        ", ".join(f"{pid} ({state})" for pid, state in left))
        for pid, _ in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    after = termios.tcgetattr(slave)
    if after != before:
        problems.append(f"the terminal's settings changed: {before} -> {after}")
    for problem in problems:
        print(f"in-terminal.py: {problem}", file=sys.stderr)
    code = os.waitstatus_to_exitcode(status)
    if code < 0:
        code = 128 - code
    return code if code != 0 else (1 if problems else 0)


if __name__ == "__main__":
    sys.exit(main())
