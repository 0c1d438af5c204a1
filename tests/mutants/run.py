#!/usr/bin/env python3
"""Plants each slip of a list in a copy of the sources, one at a time,
rebuilds, runs the fast suite, and reports the slips no test caught.

    tests/mutants/run.py [--build DIR] [--jobs N] [--only TEXT] [--exclude REGEX] [LIST...]

The copy of the sources (the working tree's files that git does not ignore, as they
are now) and its build live in DIR (build-mutants): the working tree is
never written. A slip whose original text is no longer in its file, or is
there more than once, is reported as "no longer applies"; one that does not
build, as "does not build". The exit status is 0 only when every slip was
caught. The list's format is described in tests/mutants/slips.txt.

Each command (cmake, the build, ctest and the tests it starts) runs in a
process group of its own, which is ended whole when the command times out and
when the runner gets SIGINT or SIGTERM: the runner then puts the planted file
back, ends the running group (SIGTERM, SIGKILL after a few seconds) and dies by
the signal, leaving no process behind.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# The wine and cups tests, and the end-to-end tests that take seconds each
# (the interrupted copies): the rest of the suite runs in seconds.
DEFAULT_EXCLUDE = (r"^(WineE2eTest|PrintE2eTest)\.|^Signals/CopyInterruptTest\."
                   r"|^SuddenEndDuringTheCopy\.")


class Slip:
    def __init__(self, name, path, was, now, line):
        self.name = name
        self.path = path
        self.was = was
        self.now = now
        self.line = line


def parse(list_path):
    """The slips of a list file."""
    slips = []
    name = path = None
    was = now = None
    block = None
    start = 0
    with open(list_path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        if block is not None:
            if line in ("--- now", "--- end"):
                text = "\n".join(block)
                if line == "--- now":
                    was, block = text, []
                else:
                    now, block = text, None
                    if name is None or path is None or was is None:
                        sys.exit(f"{list_path}:{number}: a slip needs its name, file and text")
                    slips.append(Slip(name, path, was, now, start))
                    name = path = was = now = None
            else:
                block.append(line)
            continue
        if line.startswith("#") or not line.strip():
            continue
        if line.startswith("== "):
            name, start = line[3:].strip(), number
        elif line.startswith("file "):
            path = line[5:].strip()
        elif line == "--- was":
            block = []
        else:
            sys.exit(f"{list_path}:{number}: not understood: {line}")
    if block is not None or name is not None:
        sys.exit(f"{list_path}: the last slip is not ended by '--- end'")
    return slips


# How long a group is given to end on SIGTERM before it is killed.
GRACE_SECONDS = 5


class Interrupted(Exception):
    """SIGINT or SIGTERM reached the runner."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def interrupted(signum, _frame):
    raise Interrupted(signum)


class SignalsHeld:
    """SIGINT and SIGTERM wait while the block runs (the end of a group, the
    planted file put back), and are taken when it is done."""

    HELD = {signal.SIGINT, signal.SIGTERM}

    def __enter__(self):
        self.before = signal.pthread_sigmask(signal.SIG_BLOCK, self.HELD)

    def __exit__(self, *_):
        signal.pthread_sigmask(signal.SIG_SETMASK, self.before)


def end_group(process):
    """Ends the process group `process` leads, and every process left in it."""
    with SignalsHeld():
        end_group_now(process)


def end_group_now(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=GRACE_SECONDS)
    except subprocess.TimeoutExpired:
        pass
    # The leader may be gone with tests of its group still running.
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()
    # The rest of the group dies in the kernel's own time, and is reaped by
    # whoever inherited it: waited for, within a bound.
    deadline = time.monotonic() + GRACE_SECONDS
    while time.monotonic() < deadline:
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.01)


def run(command, log, cwd=None, timeout=None):
    """The command's exit status; None when it did not end within `timeout`."""
    with open(log, "w", encoding="utf-8") as out:
        # A signal taken while Popen still runs (its child may already have
        # started others, on a busy machine) would leave the group running:
        # it waits until the group is known, and is taken inside the try.
        process = None
        try:
            with SignalsHeld():
                process = subprocess.Popen(command, cwd=cwd, stdout=out,
                                           stderr=subprocess.STDOUT, start_new_session=True)
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            end_group(process)
            return None
        except BaseException:
            if process is not None:
                end_group(process)
            raise


def copy_sources(tree):
    """The files git knows, from the working tree, into `tree`."""
    names = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT, check=True,
                           stdout=subprocess.PIPE).stdout.decode().split("\0")
    wanted = set()
    for name in names:
        if not name:
            continue
        source = os.path.join(ROOT, name)
        if not os.path.lexists(source):
            continue  # removed in the working tree
        target = os.path.join(tree, name)
        wanted.add(target)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # Unchanged files keep their times, so that the build stays incremental.
        if (os.path.exists(target) and not os.path.islink(source)
                and open(source, "rb").read() == open(target, "rb").read()):
            continue
        if os.path.lexists(target):
            os.remove(target)
        # A changed file is copied with a time of now: its own time may be
        # older than the objects an earlier run built from another version.
        shutil.copy(source, target, follow_symlinks=False)
    for directory, _, files in os.walk(tree):
        for file in files:
            path = os.path.join(directory, file)
            if path not in wanted:
                os.remove(path)


def failed_tests(log):
    """The tests the ctest log lists as failed."""
    failed = []
    listing = False
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("The following tests FAILED:"):
                listing = True
            elif listing:
                m = re.match(r"\s*\d+ - (\S+)", line)
                if m:
                    failed.append(m.group(1))
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("lists", nargs="*", default=[os.path.join(HERE, "slips.txt")])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-mutants"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", default="", help="only the slips whose name holds this text")
    parser.add_argument("--exclude", default=DEFAULT_EXCLUDE, help="tests left out (ctest -E)")
    args = parser.parse_args()

    slips = [s for path in args.lists for s in parse(path)]
    slips = [s for s in slips if args.only in s.name]
    build = os.path.abspath(args.build)
    tree = os.path.join(build, "src")
    binary = os.path.join(build, "build")
    logs = os.path.join(build, "logs")
    os.makedirs(logs, exist_ok=True)
    copy_sources(tree)

    def build_tree(log):
        configure = run(["cmake", "-S", tree, "-B", binary, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                         "-DKELVOMA_WINE_TESTS=OFF"], log)
        if configure != 0:
            return False
        return run(["cmake", "--build", binary, "-j", str(args.jobs)], log + ".build") == 0

    def suite(log):
        # A test that fails is run up to twice more: one that fails by the
        # slip fails each time, one that failed because the machine was busy
        # passes, and does not hide a slip that survived.
        code = run(["ctest", "-j", str(args.jobs), "--timeout", "60", "--repeat", "until-pass:3",
                    "-E", args.exclude], log, cwd=binary, timeout=1800)
        return code, failed_tests(log)

    print(f"mutants: the sources copied to {tree}; building and running the fast suite as it is")
    if not build_tree(os.path.join(logs, "baseline.configure")):
        sys.exit(f"mutants: the unchanged sources do not build; see {logs}/baseline.*")
    code, failed = suite(os.path.join(logs, "baseline.ctest"))
    if code != 0:
        sys.exit(f"mutants: the fast suite fails without any slip ({', '.join(failed) or code}); "
                 f"see {logs}/baseline.ctest")

    results = []
    for index, slip in enumerate(slips, 1):
        target = os.path.join(tree, slip.path)
        label = f"[{index}/{len(slips)}] {slip.name}"
        if not os.path.exists(target):
            results.append((slip, "no longer applies", f"{slip.path} is gone"))
            print(f"{label}: no longer applies ({slip.path} is gone)")
            continue
        with open(target, encoding="utf-8") as f:
            original = f.read()
        count = original.count(slip.was)
        if count != 1:
            why = "its text is not there" if count == 0 else f"its text is there {count} times"
            results.append((slip, "no longer applies", why))
            print(f"{label}: no longer applies ({why})")
            continue
        log = os.path.join(logs, f"{index:03d}")
        started = time.time()
        try:
            with open(target, "w", encoding="utf-8") as f:
                f.write(original.replace(slip.was, slip.now))
            if not build_tree(log + ".configure"):
                outcome, detail = "does not build", f"see {log}.configure.build"
            else:
                code, failed = suite(log + ".ctest")
                if code is None:
                    outcome, detail = "caught", "the suite did not end in 30 minutes"
                elif code != 0:
                    outcome = "caught"
                    detail = ", ".join(failed[:4]) + (f" and {len(failed) - 4} more"
                                                      if len(failed) > 4 else "")
                    detail = detail or f"ctest ended with {code}"
                else:
                    outcome, detail = "SURVIVED", f"see {log}.ctest"
        finally:
            with SignalsHeld(), open(target, "w", encoding="utf-8") as f:
                f.write(original)
        results.append((slip, outcome, detail))
        print(f"{label}: {outcome} ({detail}) [{time.time() - started:.0f} s]", flush=True)

    print()
    for outcome in ("SURVIVED", "no longer applies", "does not build"):
        listed = [(s, d) for s, o, d in results if o == outcome]
        if listed:
            print(f"{outcome}:")
            for slip, detail in listed:
                print(f"  {slip.name} ({slip.path}, list line {slip.line}): {detail}")
    caught = sum(1 for _, o, _ in results if o == "caught")
    print(f"mutants: {caught} of {len(results)} slips caught")
    return 0 if caught == len(results) else 1


def die_by(signum):
    """Ends the runner by the signal it got, as a shell expects of it."""
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)
    sys.exit(128 + signum)


if __name__ == "__main__":
    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    try:
        sys.exit(main())
    except Interrupted as stop:
        print(f"mutants: stopped by signal {stop.signum}; the sources are as they were",
              file=sys.stderr, flush=True)
        die_by(stop.signum)
