"""The rules that say whose a run under wine is: the program's own result
(which its check then judges), wine's (or qemu's, or the machine's)
failure to be tried again, or the program's failure found by the runner.
Pure: nothing here starts a process or touches a file.

One ordered list, RULES, says whose every run is that the runner and the
checks make:
a GoogleTest program, a listing of its tests, a server's warm-up, and the
program itself in a console, redirection or language check. The first rule
that applies decides. tests/README.md lists the same rules in the same
order, each under its name.

Statuses:
  NOT_RUN (125)   no run of a test program could be judged; CTest reports
                  the test as skipped.
  SKIPPED (77)    a check could not judge any run; CTest reports it as
                  skipped.
  TRIES           how often a run is tried when wine, not the program,
                  failed.
"""

import re
import signal
from dataclasses import dataclass
from typing import Callable

NOT_RUN = 125
SKIPPED = 77
TRIES = 3


def checks_status(passed, failed):
    """The status of a check made of many runs, once `passed` of them
    passed and `failed` failed (the rest not judged): 1 when any failed,
    SKIPPED when none passed either, else 0."""
    if failed:
        return 1
    return SKIPPED if passed == 0 else 0

# What wine or qemu print when they, not the program, fail: wine could not
# start the program ("wine: failed to open ...", "wine: could not load ...",
# "wine: cannot find ..."), its link to its server broke ("wine client
# error:..."), or the emulator failed ("qemu: uncaught target signal ...").
WINE_COMPLAINT = re.compile(r"^(wine: (failed|could not|cannot) |wine client error|qemu: )", re.MULTILINE)

# GoogleTest's closing lines: "[==========] N tests from M test suites ran."
# then "[  PASSED  ] N tests." and, if any failed, "[  FAILED  ] ...".
_SUMMARY_START = re.compile(r"^\[==========\] .* ran\.", re.MULTILINE)
_PASSED = re.compile(r"^\[  PASSED  \] ", re.MULTILINE)
_FAILED = re.compile(r"^\[  FAILED  \] ", re.MULTILINE)

# What a server's warm-up (cmd /c echo WARM_UP_MARK) says when it ran.
WARM_UP_MARK = "datl2txt-warm-up"

# The kinds of program a run can be of (Finished.kind).
TESTS = "tests"        # a GoogleTest program running its tests
LISTING = "listing"    # a GoogleTest program listing them (--gtest_list_tests)
WARM_UP = "warm-up"    # cmd /c echo WARM_UP_MARK, a server's warm-up
CHECKED = "checked"    # the program in a check, which judges the run itself

# How a run ended, where the runner ended it (Finished.ended_by).
LINGERED = "lingered"  # went on after its whole GoogleTest summary
AT_LIMIT = "at-limit"  # still running at its time limit


@dataclass
class Finished:
    """One run of a program under wine, as the runner or a check saw it."""
    status: int = None          # as a shell gives it (128 + N); None: not ended within its time
    out: bytes = b""            # standard output, where it was taken
    err: bytes = b""            # standard error, where it was taken
    screen: str = ""            # a console's text (escape sequences removed), for runs on a terminal
    kind: str = CHECKED         # TESTS, LISTING, WARM_UP or CHECKED
    ended_by: str = None        # None: it ended by itself; LINGERED or AT_LIMIT: the runner ended it
    owes_its_end: bool = False  # the program itself had to end this run (Ctrl-C to a run that waits for good)
    missed: str = None          # the check's own word that this run missed what it checks, and why
    late: str = None            # the check's own word that this run ended later than it must, and how late
    writer: int = None          # the status of a program that fed the run's input, where one did
    converted: bytes = b""      # what the run left in dat.txt, where the check reads it


def summary_of(out):
    """'passed' or 'failed' once GoogleTest's whole summary is in `out`
    (text); None while it is not."""
    start = _SUMMARY_START.search(out)
    if not start:
        return None
    rest = out[start.end():]
    if _FAILED.search(rest):
        return "failed"
    return "passed" if _PASSED.search(rest) else None


def only_wine_complaints(err):
    """Whether `err` (text) holds nothing but wine's or qemu's own
    complaints (or nothing at all)."""
    return all(WINE_COMPLAINT.match(line) for line in err.splitlines() if line.strip())


def killed_by_wine(status):
    """Whether a status -- a shell's (128 + N) or Python's (-N) -- is death
    by SIGKILL. Wine's server sends SIGKILL to a process whose exit takes
    more than a moment after its last thread ended (often, under qemu-i386
    on a busy machine); the program's own status is lost then. A Windows
    program has no way to end itself with SIGKILL."""
    return status in (128 + signal.SIGKILL, -signal.SIGKILL)


def shell_status(status):
    """A status as a shell gives it: 128 + N for death by signal N."""
    return 128 - status if status < 0 else status


def describe(status):
    """A shell's exit status in words: 'status N' or 'signal SIGNAME'."""
    if 128 < status < 128 + 65:
        try:
            return "signal " + signal.Signals(status - 128).name
        except ValueError:
            pass
    return "status %d" % status


def _text(data):
    return data.decode("utf-8", "replace")


def _summary(run):
    return summary_of(_text(run.out)) if run.kind == TESTS else None


def _too_slow(run):
    return run.status is None or run.ended_by == AT_LIMIT


def _wine_complained(run):
    """Wine or qemu complained, and nothing of the program's came before: a
    complaint that comes with or after the program's own text belongs to
    the program's run."""
    complaint = WINE_COMPLAINT.search(run.screen)
    if complaint and not run.screen[:complaint.start()].replace("^C", "").strip():
        return True
    err = _text(run.err)
    return not run.out.strip() and bool(err.strip()) and only_wine_complaints(err)


def _complaint(run):
    complaint = WINE_COMPLAINT.search(run.screen)
    text = run.screen[complaint.start():] if complaint else _text(run.err).strip()
    return text.split("\n")[0][:100]


def _shows_nothing(run):
    return not run.out.strip() and not run.err.strip() and not run.screen.replace("^C", "").strip()


def _summary_words(run):
    summary = _summary(run).upper()
    if run.ended_by == LINGERED:
        return "the wine process went on after the program's summary and was ended; the summary (%s) decides" \
            % summary
    if run.ended_by == AT_LIMIT:
        return ("the wine process was still running at the time limit after the program's summary; "
                "the summary (%s) decides" % summary)
    if run.status != _summary_status(run):
        return ("the wine process ended with %s after the program's summary (wine's server ends a process "
                "whose exit is slow); the summary (%s) decides" % (describe(run.status), summary))
    return None


def _summary_status(run):
    return 0 if _summary(run) == "passed" else 1


def _mark_words(run):
    said = "said its mark" if WARM_UP_MARK.encode() in run.out else "did not say its mark"
    if run.status is None:
        return said + " and was ended after it stalled"
    return "%s and ended with %s" % (said, describe(run.status))


# What a rule makes of a run.
STANDS = "stands"      # the run is the program's own result (a check judges it)
AGAIN = "again"        # wine's or the machine's failure: the run is tried again
UNJUDGED = "unjudged"  # no run can be judged, and trying again would not change that
FAILS = "fails"        # the program's failure, found by the runner


@dataclass(frozen=True)
class Rule:
    name: str                          # as tests/README.md names it
    applies: Callable                  # Finished -> bool
    outcome: str                       # STANDS, AGAIN, UNJUDGED or FAILS
    words: Callable                    # Finished -> what to say of the run, or None
    fails_every_try: str = None        # for AGAIN: the program's failure that TRIES such runs in a row are
    status: Callable = lambda run: run.status  # for STANDS: the status the run gives


# In order: the first rule that applies decides. What the program said comes
# first (a warm-up's mark, a whole summary), then the time limit, then wine's
# own failures, then what a status alone can say.
RULES = [
    Rule("a warm-up's mark decides",
         lambda run: run.kind == WARM_UP and WARM_UP_MARK.encode() in run.out,
         STANDS, _mark_words, status=lambda run: 0),
    Rule("a warm-up without its mark",
         lambda run: run.kind == WARM_UP,
         AGAIN, _mark_words),
    Rule("a whole GoogleTest summary decides",
         lambda run: _summary(run) is not None,
         STANDS, _summary_words, status=_summary_status),
    Rule("a run that had to end itself and did not",
         lambda run: run.owes_its_end and _too_slow(run),
         FAILS, lambda run: "the run did not end by itself within its time"),
    Rule("too slow here",
         _too_slow,
         UNJUDGED, lambda run: "too slow here: the program did not finish within the time limit"),
    Rule("wine did not start the program",
         lambda run: run.status == NOT_RUN,
         AGAIN, lambda run: "wine did not start the program"),
    Rule("wine or qemu complained instead of the program",
         _wine_complained,
         AGAIN, lambda run: "wine itself failed: %r" % _complaint(run)),
    Rule("a test program that began its report",
         lambda run: run.kind == TESTS and bool(run.out.strip()),
         STANDS, lambda run: None),
    Rule("a run that had to end itself lost its status",
         lambda run: run.owes_its_end and killed_by_wine(run.status),
         AGAIN, lambda run: "wine's server ended the process with SIGKILL, so its status is lost",
         fails_every_try="%d runs in a row never ended with a status of their own" % TRIES),
    Rule("wine's server took the status",
         lambda run: killed_by_wine(run.status),
         AGAIN, lambda run: "wine's server ended the process with SIGKILL, so its status is lost"),
    Rule("a failed run that showed nothing",
         lambda run: run.status != 0 and _shows_nothing(run),
         AGAIN, lambda run: "the run failed with nothing shown at all (%s)" % describe(run.status),
         fails_every_try="%d runs in a row failed with nothing shown at all" % TRIES),
    Rule("a listing that ended badly",
         lambda run: run.kind == LISTING and run.status != 0,
         AGAIN, lambda run: "listing the tests ended with %s" % describe(run.status),
         fails_every_try="%d listings in a row ended badly" % TRIES),
    Rule("the check says the run ended late",
         lambda run: bool(run.late),
         AGAIN, lambda run: run.late,
         fails_every_try="%d runs in a row ended later than they must" % TRIES),
    Rule("the check says the run missed",
         lambda run: bool(run.missed),
         AGAIN, lambda run: run.missed),
    Rule("the program's own run",
         lambda run: True,
         STANDS, lambda run: None),
]


def whose_run(run):
    """The first rule of RULES that applies to `run` (a Finished), and what
    it says of the run (or None)."""
    rule = next(rule for rule in RULES if rule.applies(run))
    return rule, rule.words(run)


@dataclass
class Verdict:
    run: Finished = None   # a run that stands: the program's own
    status: int = None     # the status that run gives (a whole summary's, where one decides)
    line: str = None       # what the runner says of how that run ended, or None
    failure: str = None    # the program's failure, found by the runner
    unjudged: str = None   # why no run could be judged

    def said(self, name):
        """For a check of several cases: prints "FAIL name: ..." or "NOT
        JUDGED name: ..." and returns "failed" or "unjudged" when there is
        no run to judge; None when there is."""
        if self.failure:
            print("FAIL %s: %s" % (name, self.failure))
            return "failed"
        if self.unjudged:
            print("NOT JUDGED %s: %s" % (name, self.unjudged))
            return "unjudged"
        return None


def say_on_standard_output(line, run):
    print(line, flush=True)


def try_until_judged(try_once, tries=TRIES):
    """Calls try_once(attempt), for attempt 1, 2, ... `tries`, until a try
    gives anything but None, and gives that; None once every try gave
    None. A try gives None when it says nothing of what it tried (wine or
    the machine failed; try_once says how) and is made again."""
    for attempt in range(1, tries + 1):
        judged = try_once(attempt)
        if judged is not None:
            return judged
    return None


def until_judged(run_once, say_try=say_on_standard_output):
    """Calls run_once() (which runs the program once and returns a
    Finished) until RULES let a run stand or say it cannot, at most TRIES
    times; each run tried again is said through say_try(line, run). TRIES
    runs in a row under one rule that names the failure they are
    (fails_every_try) are the program's failure; any other TRIES runs that
    were all tried again leave the program unjudged."""
    rules = []

    def try_once(attempt):
        run = run_once()
        rule, words = whose_run(run)
        if rule.outcome == STANDS:
            return Verdict(run=run, status=rule.status(run),
                           line=words and (words if attempt == 1 else "%s (try %d of %d)" % (words, attempt, TRIES)))
        if rule.outcome == FAILS:
            return Verdict(failure=words)
        if rule.outcome == UNJUDGED:
            return Verdict(unjudged=words)
        say_try("try %d of %d: %s" % (attempt, TRIES, words), run)
        rules.append(rule)
        return None

    verdict = try_until_judged(try_once)
    if verdict is not None:
        return verdict
    if all(rule is rules[0] for rule in rules) and rules[0].fails_every_try:
        return Verdict(failure=rules[0].fails_every_try)
    return Verdict(unjudged="no run could be judged in %d tries (see above)" % TRIES)
