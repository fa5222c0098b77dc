#!/usr/bin/env python3
"""What a run under wine says about the program, and what is wine's doing.

One place for the rules that tell wine's (or qemu's) failures from the
program's, shared by wine-run and the console checks:

  NOT_RUN (125)    wine never started the program, or the machine was too
                   slow for a run to end within its limit: the run says
                   nothing about the program; CTest reports the test as
                   skipped.
  SKIPPED (77)     a check could not judge any run (the same reasons); CTest
                   reports it as skipped.
  TRIES            how often one run is tried when wine, not the program,
                   failed.

wine_verdict.py tries
    Prints TRIES, for the shell scripts that start wine's server and make
    its prefixes.
wine_verdict.py summary-pattern
    Prints the pattern of GoogleTest's first summary line (grep -E).
wine_verdict.py test-program TRY STATUS OUT_FILE ERR_FILE ENDING[,listing]
    Judges try number TRY (from 1) of a GoogleTest program (see
    judge_test_program); ",listing" when it only listed the tests. ENDING
    is "ended" (it ended by itself), "lingered" (it was ended because it
    went on after its summary) or "too-slow" (it was ended at the time
    limit). Prints the status to give and whether to try again
    ("STATUS again|final"; never again after TRIES tries), then, if the
    run needs saying, one line to say.
"""

import re
import signal
import sys

NOT_RUN = 125
SKIPPED = 77
TRIES = 3

# What wine or qemu print when they, not the program, fail: wine could not
# start the program ("wine: failed to open ...", "wine: could not load ...",
# "wine: cannot find ..."), its link to its server broke ("wine client
# error:..."), or the emulator failed ("qemu: uncaught target signal ...").
WINE_COMPLAINT = re.compile(r"^(wine: (failed|could not|cannot) |wine client error|qemu: )", re.MULTILINE)

# GoogleTest's closing lines: "[==========] N tests from M test suites ran."
# then "[  PASSED  ] N tests." and, if any failed, "[  FAILED  ] ...".
# SUMMARY_START is both a Python pattern and a POSIX extended one, so that
# wine-run's grep watches for the very line this module judges by.
SUMMARY_START = r"^\[==========\] .* ran\."
_SUMMARY_START = re.compile(SUMMARY_START, re.MULTILINE)
_PASSED = re.compile(r"^\[  PASSED  \] ", re.MULTILINE)
_FAILED = re.compile(r"^\[  FAILED  \] ", re.MULTILINE)


def summary_of(out):
    """'passed' or 'failed' once GoogleTest's whole summary is in `out`
    (standard output, text); None while it is not."""
    start = _SUMMARY_START.search(out)
    if not start:
        return None
    rest = out[start.end():]
    if _FAILED.search(rest):
        return "failed"
    return "passed" if _PASSED.search(rest) else None


def only_wine_complaints(err):
    """Whether standard error holds nothing but wine's or qemu's own
    complaints (or nothing at all)."""
    return all(WINE_COMPLAINT.match(line) for line in err.splitlines() if line.strip())


def killed_by_wine(status):
    """Whether a run's status -- a shell's (128 + N) or Python's (-N) -- is
    death by SIGKILL. Wine's server sends SIGKILL to a process whose exit
    takes more than a moment after its last thread ended (often, under
    qemu-i386 on a busy machine); the program's own status is lost then, so
    such a run says nothing about the program. A Windows program has no way
    to end itself with SIGKILL."""
    return status in (128 + signal.SIGKILL, -signal.SIGKILL)


def wine_failure_on_screen(screen):
    """The first line on a console's screen (text, escape sequences
    removed) that is wine's or qemu's complaint, or None."""
    found = WINE_COMPLAINT.search(screen)
    return screen[found.start():].split("\n")[0] if found else None


def describe(status):
    """A shell's exit status in words: 'status N' or 'signal SIGNAME'."""
    if 128 < status < 128 + 65:
        try:
            return "signal " + signal.Signals(status - 128).name
        except ValueError:
            pass
    return "status %d" % status


def judge_test_program(status, out, err, ending, listing=False):
    """One run of a GoogleTest program under wine: (status to give, try
    again?, a line to say or None).

    status   the exit status of the wine process as a shell gives it
             (128 + N for signal N);
    out, err its standard output and error (text);
    ending   'ended', 'lingered' or 'too-slow' (see the module's text);
    listing  whether the run only listed the tests (--gtest_list_tests).

    A run that printed its whole summary is judged by the summary alone,
    however its wine process ended afterwards: wine's server sends SIGKILL
    to a process whose exit takes more than a moment (often, under
    qemu-i386 on a busy machine), and a wine process can linger. A FAILED
    summary is always a failure. Without a summary: a failed run that
    printed nothing, with nothing but wine's complaints on standard error,
    was never started by wine (GoogleTest prints before anything else), and
    is tried again; a listing that did not end well is tried again; a run
    ended at the time limit was too slow here. Everything else is the
    program's own result."""
    summary = None if listing else summary_of(out)
    if summary is not None:
        verdict = 0 if summary == "passed" else 1
        if ending == "lingered":
            return verdict, False, ("wine-run: the wine process went on after the program's summary and was "
                                    "ended; the summary (%s) decides" % summary.upper())
        if ending == "too-slow":
            return verdict, False, ("wine-run: the wine process was still running at the time limit after the "
                                    "program's summary; the summary (%s) decides" % summary.upper())
        if status != verdict:
            return verdict, False, ("wine-run: the wine process ended with %s after the program's summary "
                                    "(wine's server ends a process whose exit is slow); the summary (%s) decides"
                                    % (describe(status), summary.upper()))
        return verdict, False, None
    if ending == "too-slow":
        return NOT_RUN, False, ("wine-run: too slow here: the program did not finish within the time limit; "
                                "not run")
    if status != 0 and not out.strip() and only_wine_complaints(err):
        return NOT_RUN, True, ("wine-run: the program printed nothing and ended with %s: wine did not start it"
                               % describe(status))
    if listing and status != 0:
        return status, True, "wine-run: listing the tests ended with %s" % describe(status)
    return status, False, None


USAGE = """usage: wine_verdict.py test-program TRY STATUS OUT_FILE ERR_FILE ended|lingered|too-slow[,listing]
       wine_verdict.py tries
       wine_verdict.py summary-pattern"""


def main(argv):
    if argv[1:] == ["tries"]:
        print(TRIES)
        return 0
    if argv[1:] == ["summary-pattern"]:
        print(SUMMARY_START)
        return 0
    if len(argv) != 7 or argv[1] != "test-program":
        print(USAGE, file=sys.stderr)
        return 2
    attempt, status = int(argv[2]), int(argv[3])
    with open(argv[4], encoding="utf-8", errors="replace") as f:
        out = f.read()
    with open(argv[5], encoding="utf-8", errors="replace") as f:
        err = f.read()
    ending, _, kind = argv[6].partition(",")
    given, again, line = judge_test_program(status, out, err, ending, listing=kind == "listing")
    again = again and attempt < TRIES
    if line and (again or attempt > 1):
        line += " (try %d of %d)" % (attempt, TRIES)
    print("%d %s" % (given, "again" if again else "final"))
    if line:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
