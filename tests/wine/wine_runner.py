#!/usr/bin/env python3
"""The one runner for everything under wine.

It alone starts wine: it makes the prefixes and starts and warms up their
servers (wine_prefixes.py), runs a program, and says whose each run is by
one ordered list of rules (run_rules.py), trying a run again when wine
(or qemu) rather than the program failed, and gives the two statuses that
say no run said anything about the program: NOT_RUN (125) for a test
program, SKIPPED (77) for a check.

A check passes only its own judgement of a run that stands: it hands
`until_judged` a function that runs the program once, and gets back that
run, the program's failure, or why no run could be judged.

Commands (tests/wine/wine-run is `run`):
  wine_runner.py run ARCH PROGRAM [ARG...]   run one program under wine
  wine_runner.py run ARCH --until-judged PROGRAM [ARG...]
                                             run it until a run can be judged
  wine_runner.py stop ARCH                   end every process of ARCH's prefix
  wine_runner.py missing ARCH                why ARCH cannot run programs, or nothing
  wine_runner.py make-prefix ARCH            make ARCH's prefix unless it is ready
  wine_runner.py build-preload x86           build the preload library for wine under qemu
  wine_runner.py tries                       print TRIES (read by the build)
"""

import os
import subprocess
import sys
import tempfile
import time

from run_rules import AT_LIMIT, LINGERED, LISTING, NOT_RUN, TESTS, TRIES, Finished, shell_status, summary_of, \
    until_judged
from wine_prefixes import LOADERS, STATE_DIR, build_preload, environment, make_prefix, missing, say, \
    seconds_from, server_up, stop


def watched_test_run(wine, arguments, env, out_file, err_file, kind):
    """Runs a GoogleTest program once, its output going to the two files
    (emptied first), and gives the Finished run. A wine process that goes
    on more than DATL2TXT_WINE_LINGER_SECONDS (10) after the program
    printed its whole summary is ended; one still running after
    DATL2TXT_WINE_RUN_SECONDS (540) is ended at the limit."""
    limit = seconds_from("DATL2TXT_WINE_RUN_SECONDS", 540)
    linger = seconds_from("DATL2TXT_WINE_LINGER_SECONDS", 10)
    for f in (out_file, err_file):
        f.seek(0)
        f.truncate()
    process = subprocess.Popen([wine] + arguments, env=env, stdout=out_file, stderr=err_file)
    started = time.monotonic()
    ended_by = None
    summary_at = None
    while process.poll() is None:
        time.sleep(0.05)
        now = time.monotonic()
        if now - started >= limit:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
            ended_by = AT_LIMIT
            break
        if kind != TESTS:
            continue
        if summary_at is None:
            out_file.seek(0)
            if summary_of(out_file.read().decode("utf-8", "replace")):
                summary_at = now
        elif now - summary_at >= linger:
            process.kill()
            ended_by = LINGERED
            break
    status = shell_status(process.wait())
    out_file.seek(0)
    err_file.seek(0)
    return Finished(status=status, out=out_file.read(), err=err_file.read(), kind=kind, ended_by=ended_by)


def run_test_program(wine, arguments, env):
    """Runs a GoogleTest program under wine until a run stands (until_judged)
    and gives its status: its whole summary's where it printed one, 1 when
    the runner found the program's failure, NOT_RUN when no run could be
    judged. Its output goes to files first, which no process that wine
    starts along the way can hold open (a pipe held by one of wine's
    services would keep the caller waiting long after the program ended).
    Each try's standard error is passed on, and the standing run's output."""
    kind = LISTING if "--gtest_list_tests" in arguments else TESTS
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        def tried_again(line, run):
            say(line)
            sys.stderr.buffer.write(run.err)
            sys.stderr.flush()
        verdict = until_judged(lambda: watched_test_run(wine, arguments, env, out_file, err_file, kind),
                               say_try=tried_again)
    if not verdict.run:
        say(verdict.failure or "not run: " + verdict.unjudged)
        return 1 if verdict.failure else NOT_RUN
    sys.stdout.buffer.write(verdict.run.out)
    sys.stdout.flush()
    sys.stderr.buffer.write(verdict.run.err)
    sys.stderr.flush()
    if verdict.line:
        say(verdict.line)
    return verdict.status


def run_until_judged(wine, arguments, env):
    """Runs a program until a run can be judged (until_judged), its
    standard output and error pipes, and passes on that run's bytes and
    status (its tries noted in tries.log in the state folder): 1 with a
    line when the runner found the program's failure, 125 when no run
    could be judged."""
    limit = seconds_from("DATL2TXT_WINE_RUN_SECONDS", 540)

    def once():
        try:
            result = subprocess.run([wine] + arguments, env=env, capture_output=True, timeout=limit)
        except subprocess.TimeoutExpired:
            return Finished(status=None)
        return Finished(status=shell_status(result.returncode), out=result.stdout, err=result.stderr)
    # The tries are said on standard error only when no run of the
    # program's own came of them: a judged run's standard error is the
    # program's alone, and its caller compares it byte for byte.
    tries = []
    verdict = until_judged(once, say_try=lambda line, run: tries.append(line))
    if not verdict.run:
        for line in tries:
            say(line)
        say(verdict.failure or "not judged: " + verdict.unjudged)
        return 1 if verdict.failure else NOT_RUN
    if tries:
        with open(os.path.join(STATE_DIR, "tries.log"), "a") as log:
            log.write("".join("%s %s: %s\n" % (time.strftime("%H:%M:%S"), " ".join(arguments), line)
                              for line in tries))
    sys.stdout.buffer.write(verdict.run.out)
    sys.stdout.flush()
    sys.stderr.buffer.write(verdict.run.err)
    sys.stderr.flush()
    return verdict.status


def run(arch, arguments):
    """Runs one program under wine, as `wine-run ARCH PROGRAM [ARG...]`
    does. A GoogleTest program (an argument starting --gtest_) is watched
    and judged (run_test_program). With --until-judged first, a program is
    run until a run can be judged (run_until_judged). Any other runs once,
    with the caller's streams, under a time limit
    (DATL2TXT_WINE_RUN_SECONDS, 540), and the caller judges its status
    (through until_judged). 125 when wine could not be made to run
    programs."""
    stand_in = os.environ.get("DATL2TXT_WINE_STAND_IN")
    if stand_in:
        # The runner's own tests: a stand-in plays wine; no server is needed.
        wine, env = stand_in, dict(os.environ)
    else:
        if not server_up(arch):
            return NOT_RUN
        wine, env = LOADERS[arch], environment(arch)
    if arguments[0] == "--until-judged":
        return run_until_judged(wine, arguments[1:], env)
    if not any(argument.startswith("--gtest_") for argument in arguments):
        limit = "%g" % seconds_from("DATL2TXT_WINE_RUN_SECONDS", 540)
        os.execvpe("timeout", ["timeout", "-k", "10", limit, wine] + arguments, env)
    return run_test_program(wine, arguments, env)


USAGE = __doc__[__doc__.index("Commands"):]


def main(argv):
    command, rest = (argv[1], argv[2:]) if len(argv) > 1 else (None, [])
    if command == "tries" and not rest:
        print(TRIES)
        return 0
    if not rest or rest[0] not in LOADERS or (command != "run" and len(rest) != 1) or \
            (command == "run" and len(rest) < 2):
        print("usage: " + USAGE, file=sys.stderr)
        return 2
    arch = rest[0]
    if command == "run":
        if rest[1:] == ["--until-judged"]:
            print("usage: " + USAGE, file=sys.stderr)
            return 2
        if rest[1:] == ["--stop"]:  # the last test of a suite ends the server
            stop(arch)
            return 0
        return run(arch, rest[1:])
    if command == "stop":
        stop(arch)
        return 0
    if command == "missing":
        why = missing(arch)
        if why:
            print(why)
        return 0
    if command == "make-prefix":
        return 0 if make_prefix(arch) else 1
    if command == "build-preload" and arch == "x86":
        return 0 if build_preload() else 1
    print("usage: " + USAGE, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
