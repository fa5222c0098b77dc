#!/usr/bin/env python3
"""The runner under wine: its one ordered list of rules that tell wine's
failures from the program's, its one loop of tries and its test of
whether 32-bit programs run under qemu-i386 here, as tables; wine-run itself with stand-ins
that play wine running a test program (each a small script in a scratch
folder of this run's own); and its watch over a wine step that makes
progress or stalls.

A broken Windows program must never pass through these rules: a failing
run, a crash with a message of its own before any output, and a FAILED
summary followed by a wine process that lingers or is killed all stay
failures."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import run_rules  # noqa: E402
import wine_prefixes  # noqa: E402
from run_rules import (AT_LIMIT, LINGERED, LISTING, NOT_RUN, STANDS, TESTS, TRIES, WARM_UP, Finished,  # noqa: E402
                       try_until_judged, until_judged, whose_run)

PASSED_RUN = ("[==========] Running 1 test from 1 test suite.\n[ RUN      ] A.B\n[       OK ] A.B (5 ms)\n"
              "[==========] 1 test from 1 test suite ran. (5 ms total)\n[  PASSED  ] 1 test.\n")
FAILED_RUN = ("[==========] Running 1 test from 1 test suite.\n[ RUN      ] A.B\nx.cpp(3): error: oops\n"
              "[  FAILED  ] A.B (5 ms)\n[==========] 1 test from 1 test suite ran. (5 ms total)\n"
              "[  PASSED  ] 0 tests.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.B\n\n 1 FAILED TEST\n")
SKIPPED_RUN = ("[==========] Running 1 test from 1 test suite.\n[ RUN      ] A.B\n[  SKIPPED ] A.B (0 ms)\n"
               "[==========] 1 test from 1 test suite ran. (0 ms total)\n[  PASSED  ] 0 tests.\n"
               "[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.B\n")
# Cut off between the summary's first line and its verdict.
CUT_SUMMARY = "[==========] Running 1 test from 1 test suite.\n[==========] 1 test from 1 test suite ran. (5 ms total)\n"
STARTED_ONLY = "[==========] Running 1 test from 1 test suite.\n[ RUN      ] A.B\n"
SIGKILL, SIGQUIT, SIGSEGV = 128 + 9, 128 + 3, 128 + 11
AGAIN = (run_rules.AGAIN,)


class WhoseRun(unittest.TestCase):
    """whose_run, on runs of a test program: (status, out, err, how the runner
    ended it) -> the run stands with a status, is tried again, or cannot be
    judged."""

    @staticmethod
    def outcome(status, out, err, ended_by, kind=TESTS):
        rule, _ = whose_run(Finished(status=status, out=out.encode(), err=err.encode(), kind=kind, ended_by=ended_by))
        return (STANDS, rule.status(Finished(status=status, out=out.encode(), kind=kind))) \
            if rule.outcome == STANDS else (rule.outcome,)

    def check(self, cases):
        for name, status, out, err, ended_by, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.outcome(status, out, err, ended_by), expected)

    def test_summary_decides_however_wine_ends(self):
        self.check([
            ("passed, ended 0", 0, PASSED_RUN, "", None, (STANDS, 0)),
            ("passed, then SIGKILL from wine's server", SIGKILL, PASSED_RUN, "", None, (STANDS, 0)),
            ("passed, then SIGQUIT", SIGQUIT, PASSED_RUN, "", None, (STANDS, 0)),
            ("passed, then a status from wine's exit path", 5, PASSED_RUN, "", None, (STANDS, 0)),
            ("passed, lingered and ended", SIGKILL, PASSED_RUN, "", LINGERED, (STANDS, 0)),
            ("passed, still running at the limit", 124, PASSED_RUN, "", AT_LIMIT, (STANDS, 0)),
            ("all skipped", 0, SKIPPED_RUN, "", None, (STANDS, 0)),
        ])

    def test_failed_summary_stays_a_failure(self):
        self.check([
            ("failed, ended 1", 1, FAILED_RUN, "", None, (STANDS, 1)),
            ("failed, then status 0", 0, FAILED_RUN, "", None, (STANDS, 1)),
            ("failed, then SIGKILL", SIGKILL, FAILED_RUN, "", None, (STANDS, 1)),
            ("failed, lingered and ended", SIGKILL, FAILED_RUN, "", LINGERED, (STANDS, 1)),
            ("failed, wine complaints after it", 1, FAILED_RUN, "wine client error:5: ...\n", None, (STANDS, 1)),
        ])

    def test_without_a_summary_the_status_decides(self):
        self.check([
            ("started, then crashed", SIGSEGV, STARTED_ONLY, "", None, (STANDS, SIGSEGV)),
            ("started, then SIGKILL", SIGKILL, STARTED_ONLY, "", None, (STANDS, SIGKILL)),
            ("summary cut before its verdict", SIGKILL, CUT_SUMMARY, "", None, (STANDS, SIGKILL)),
            ("crash before any output, with its own message", 3, "", "abnormal program termination\n", None,
             (STANDS, 3)),
            ("crash before any output, its message among wine's", 3, "",
             "wine: could not load kernel32.dll\nassertion failed: x\n", None, (STANDS, 3)),
            ("no output, status 0", 0, "", "", None, (STANDS, 0)),
            ("a crash that wine reports, before any output", 128 + 5, "",
             "wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234 "
             "(thread 0024), starting debugger...\n", None, (STANDS, 128 + 5)),
        ])

    def test_wine_that_never_started_the_program_is_tried_again(self):
        self.check([
            ("nothing at all", 1, "", "", None, AGAIN),
            ("wine could not load", 1, "", "wine: could not load ntdll.dll: No such file\n", None,
             AGAIN),
            ("wine failed to open", 53, "", "wine: failed to open \"x.exe\": c0000135\n", None, AGAIN),
            ("link to the server broke", 1, "", "wine client error:0: write: Bad file descriptor\n", None,
             AGAIN),
            ("qemu died of a signal", SIGQUIT, "", "qemu: uncaught target signal 3 (Quit) - core dumped\n", None,
             AGAIN),
            ("killed before any output", SIGKILL, "", "", None, AGAIN),
        ])

    def test_too_slow_here_is_not_run(self):
        self.check([
            ("no output at the limit", 124, "", "", AT_LIMIT, (run_rules.UNJUDGED,)),
            ("started, no summary at the limit", 137, STARTED_ONLY, "", AT_LIMIT, (run_rules.UNJUDGED,)),
        ])

    def test_a_listing_that_ends_badly_is_tried_again(self):
        for name, status, out, expected in [
            ("listed", 0, "A.\n  B\n", (STANDS, 0)),
            ("listed, then SIGKILL", SIGKILL, "A.\n  B\n", AGAIN),
            ("nothing listed", 1, "", AGAIN),
            ("listed, then a status of wine's exit path", 5, "A.\n  B\n", AGAIN),
        ]:
            with self.subTest(name):
                self.assertEqual(self.outcome(status, out, "", None, kind=LISTING), expected)

    def test_what_happened_is_said(self):
        def words(status, out, ended_by):
            return whose_run(Finished(status=status, out=out.encode(), kind=TESTS, ended_by=ended_by))[1]
        line = words(SIGKILL, PASSED_RUN, None)
        self.assertIn("signal SIGKILL", line)
        self.assertIn("summary (PASSED) decides", line)
        self.assertIn("summary (FAILED) decides", words(SIGKILL, FAILED_RUN, LINGERED))
        self.assertIn("too slow here", words(124, "", AT_LIMIT))
        self.assertIsNone(words(0, PASSED_RUN, None))


class OneOrderedList(unittest.TestCase):
    """RULES: each rule decides a run of its own, which no rule before it
    takes, and tests/README.md lists the same rules in the same order."""

    MARK = run_rules.WARM_UP_MARK.encode()
    SAID = b"datl2txt: cannot open datl.bin: No such file or directory\n"

    def test_each_rule_decides_a_run_of_its_own(self):
        cases = [
            ("a warm-up's mark decides", Finished(status=SIGKILL, out=self.MARK, kind=WARM_UP)),
            ("a warm-up without its mark", Finished(status=0, kind=WARM_UP)),
            ("a whole GoogleTest summary decides", Finished(status=SIGKILL, out=PASSED_RUN.encode(), kind=TESTS,
                                                            ended_by=AT_LIMIT)),
            ("a run that had to end itself and did not", Finished(status=None, owes_its_end=True)),
            ("too slow here", Finished(status=None, out=self.SAID)),
            ("wine did not start the program", Finished(status=NOT_RUN, screen="wine client error:0: x\n")),
            ("wine or qemu complained instead of the program",
             Finished(status=SIGKILL, err=b"qemu: uncaught target signal 11\n", owes_its_end=True)),
            ("a test program that began its report", Finished(status=SIGKILL, out=STARTED_ONLY.encode(), kind=TESTS)),
            ("a run that had to end itself lost its status", Finished(status=SIGKILL, owes_its_end=True)),
            ("wine's server took the status", Finished(status=SIGKILL, kind=LISTING, missed="x")),
            ("a failed run that showed nothing", Finished(status=1, kind=LISTING, missed="x")),
            ("a listing that ended badly", Finished(status=5, out=b"A.\n  B\n", kind=LISTING, missed="x")),
            ("the check says the run ended late", Finished(status=1, err=self.SAID, late="1.2 s after Ctrl-C",
                                                           missed="x")),
            ("the check says the run missed", Finished(status=0, err=self.SAID, missed="ended before Ctrl-C")),
            ("the program's own run", Finished(status=1, err=self.SAID)),
        ]
        self.assertEqual([name for name, _ in cases], [rule.name for rule in run_rules.RULES])
        for name, run in cases:
            with self.subTest(name):
                self.assertEqual(whose_run(run)[0].name, name)

    def test_the_readme_lists_the_rules_in_their_order(self):
        with open(os.path.join(os.path.dirname(HERE), "README.md")) as f:
            readme = f.read()
        listed = [line.split("**")[1] for line in readme.splitlines() if re.match(r"^\d+\. \*\*", line)]
        self.assertEqual(listed, [rule.name for rule in run_rules.RULES])


class WineRunWithStandIns(unittest.TestCase):
    """tests/wine/wine-run with a stand-in for wine: the status it gives and
    what it says, for each way a run can go."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="datl2txt-wine-run-test-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_wine_run(self, script, *arguments, limit=60, until_judged=False):
        """wine-run x86 PROGRAM --gtest_... with `script` standing in for
        wine (it counts its runs in the file `runs`): (status, stdout,
        stderr, how many times the stand-in ran)."""
        runs_file = os.path.join(self.folder, "runs")
        if os.path.exists(runs_file):
            os.remove(runs_file)
        stand_in = os.path.join(self.folder, "wine")
        with open(stand_in, "w") as f:
            f.write("#!/bin/bash\necho >>%s/runs\n" % self.folder + textwrap.dedent(script))
        os.chmod(stand_in, 0o755)
        for name, text in (("passed", PASSED_RUN), ("failed", FAILED_RUN)):
            with open(os.path.join(self.folder, name), "w") as f:
                f.write(text)
        environment = dict(os.environ, DATL2TXT_WINE_STAND_IN=stand_in, DATL2TXT_WINE_LINGER_SECONDS="1",
                           DATL2TXT_WINE_RUN_SECONDS=str(limit), DATL2TXT_WINE_DIR=self.folder,
                           FOLDER=self.folder)
        result = subprocess.run([os.path.join(HERE, "wine-run"), "x86"] +
                                (["--until-judged", "datl2txt.exe"] if until_judged else ["tests.exe"]) +
                                list(arguments or ([] if until_judged else ["--gtest_filter=A.B"])),
                                env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=120)
        try:
            with open(runs_file) as f:
                runs = len(f.readlines())
        except FileNotFoundError:
            runs = 0
        return result.returncode, result.stdout, result.stderr, runs

    def test_broken_programs_fail(self):
        for name, script, expected_status in [
            ("a failing test program", 'cat "$FOLDER/failed"; exit 1', 1),
            ("a crash before any output, with its own message", 'echo "abnormal program termination" >&2; exit 3',
             3),
            ("a FAILED summary, then lingering", 'cat "$FOLDER/failed"; exec sleep 30', 1),
            ("a FAILED summary, then killed", 'cat "$FOLDER/failed"; kill -KILL $$', 1),
            ("a crash after it started", 'echo "[==========] Running 1 test"; kill -SEGV $$', 128 + 11),
        ]:
            with self.subTest(name):
                status, _, _, runs = self.run_wine_run(script)
                self.assertEqual((status, runs), (expected_status, 1))

    def test_a_test_program_that_never_prints_anything_fails(self):
        # GoogleTest prints before anything else: three silent failures in a
        # row are the program's (a crash before main), not wine's.
        status, _, err, runs = self.run_wine_run("exit 3")
        self.assertEqual((status, runs), (1, TRIES))
        self.assertIn("3 runs in a row failed with nothing shown at all", err)

    def test_a_passing_program_passes_however_wine_ends(self):
        for name, script in [
            ("ends well", 'cat "$FOLDER/passed"'),
            ("killed by wine's server after its summary", 'cat "$FOLDER/passed"; kill -KILL $$'),
            ("lingers after its summary", 'cat "$FOLDER/passed"; exec sleep 30'),
            ("wine's exit path gives a status", 'cat "$FOLDER/passed"; exit 5'),
        ]:
            with self.subTest(name):
                status, out, err, runs = self.run_wine_run(script)
                self.assertEqual((status, runs), (0, 1), err)
                self.assertEqual(out, PASSED_RUN)

    def test_the_ending_is_named(self):
        _, _, err, _ = self.run_wine_run('cat "$FOLDER/passed"; kill -KILL $$')
        self.assertIn("ended with signal SIGKILL after the program's summary", err)
        _, _, err, _ = self.run_wine_run('cat "$FOLDER/passed"; exec sleep 30')
        self.assertIn("went on after the program's summary and was ended", err)

    def test_wine_that_never_starts_the_program_is_not_run(self):
        status, _, err, runs = self.run_wine_run('echo "wine: could not load ntdll.dll" >&2; exit 1')
        self.assertEqual((status, runs), (NOT_RUN, TRIES))
        self.assertIn("try 3 of 3: wine itself failed", err)
        self.assertIn("not run: no run could be judged", err)

    def test_a_start_that_fails_once_is_tried_again(self):
        status, out, _, runs = self.run_wine_run(
            '[[ $(wc -l <"$FOLDER/runs") == 1 ]] && { echo "wine client error:0: x" >&2; exit 1; }\n'
            'cat "$FOLDER/failed"; exit 1')
        self.assertEqual((status, runs), (1, 2))
        self.assertEqual(out, FAILED_RUN)

    def test_a_listing_killed_at_its_exit_is_listed_again(self):
        status, out, _, runs = self.run_wine_run(
            'echo "A."; echo "  B"\n[[ $(wc -l <"$FOLDER/runs") == 1 ]] && kill -KILL $$\nexit 0',
            "--gtest_list_tests")
        self.assertEqual((status, out, runs), (0, "A.\n  B\n", 2))

    def test_a_program_run_until_judged_passes_on_the_judged_run_alone(self):
        # Silent the first time (wine gave it no streams), then the run of
        # its own: its bytes and status, and no word of the first try.
        status, out, err, runs = self.run_wine_run(
            '[[ $(wc -l <"$FOLDER/runs") == 1 ]] && exit 1\n'
            'echo converted; echo "datl2txt: a warning" >&2; exit 0', until_judged=True)
        self.assertEqual((status, out, err, runs), (0, "converted\n", "datl2txt: a warning\n", 2))

    def test_a_program_run_until_judged_that_never_says_anything_fails(self):
        status, out, err, runs = self.run_wine_run("exit 1", until_judged=True)
        self.assertEqual((status, out, runs), (1, "", TRIES))
        self.assertIn("failed with nothing shown at all", err)

    def test_a_program_wine_never_starts_is_not_judged(self):
        status, _, err, runs = self.run_wine_run('echo "wine: could not load ntdll.dll" >&2; exit 1',
                                                 until_judged=True)
        self.assertEqual((status, runs), (NOT_RUN, TRIES))
        self.assertIn("not judged", err)

    def test_too_slow_here_is_not_run(self):
        status, _, err, runs = self.run_wine_run('echo "[==========] Running 1 test"; exec sleep 30', limit=1)
        self.assertEqual((status, runs), (NOT_RUN, 1))
        self.assertIn("too slow here", err)


class UntilJudged(unittest.TestCase):
    """until_judged: what a check gets back after the runs it was given,
    and how many runs it took."""

    SIGKILL_RUN = Finished(status=SIGKILL)
    SILENT_RUN = Finished(status=1)
    SAID_RUN = Finished(status=1, err=b"datl2txt: cannot open datl.bin: No such file or directory\n")

    def check(self, cases):
        for name, runs, expected, expected_runs in cases:
            with self.subTest(name):
                given = list(runs)
                taken = []

                def run_once():
                    taken.append(1)
                    return given.pop(0) if len(given) > 1 else given[0]
                verdict = until_judged(run_once, say_try=lambda line, run: None)
                got = ("run" if verdict.run else "failure" if verdict.failure else "unjudged")
                self.assertEqual((got, len(taken)), (expected, expected_runs))

    def test_the_programs_own_run_is_judged_by_the_check(self):
        self.check([
            ("a failure that says why", [self.SAID_RUN], "run", 1),
            ("a success that says nothing", [Finished(status=0)], "run", 1),
            ("a crash with a message on the console", [Finished(status=128 + 11, screen="abnormal end")], "run", 1),
            ("wine failed once, then the program's run", [Finished(status=NOT_RUN), self.SAID_RUN], "run", 2),
            ("status lost once", [self.SIGKILL_RUN, self.SAID_RUN], "run", 2),
            ("silent once", [self.SILENT_RUN, self.SAID_RUN], "run", 2),
            ("the check's own word: late once", [Finished(status=1, late="1.2 s after Ctrl-C"), self.SAID_RUN],
             "run", 2),
            ("a crash that wine reports, with nothing of the program",
             [Finished(status=128 + 5, err=b"wine: Unhandled page fault on read access to 00000000 at address "
                                           b"00401234 (thread 0024), starting debugger...\n")], "run", 1),
            ("the program's line, then wine's complaint on the console",
             [Finished(status=1, screen="datl2txt: cannot open datl.bin: No such file or directory\n"
                                        "wine client error:0: write: Bad file descriptor\n")], "run", 1),
            ("the program's line beside wine's complaint on standard error",
             [Finished(status=1, err=b"wine: could not load kernel32.dll\n"
                                     b"datl2txt: cannot open datl.bin: No such file or directory\n")], "run", 1),
        ])

    def test_wines_failures_are_tried_again_then_not_judged(self):
        self.check([
            ("wine never starts it", [Finished(status=NOT_RUN)], "unjudged", TRIES),
            ("status always lost", [self.SIGKILL_RUN], "unjudged", TRIES),
            ("wine's complaint on the console", [Finished(status=1, screen="wine client error:0: x\n")],
             "unjudged", TRIES),
            ("Ctrl-C echoed, then wine's complaint on the console",
             [Finished(status=1, screen="^C\nwine client error:0: x\n")], "unjudged", TRIES),
            ("only wine's complaints on standard error",
             [Finished(status=0, err=b"wine: could not load kernel32.dll\n")], "unjudged", TRIES),
            ("the check's own word: missed", [Finished(status=0, missed="ended before Ctrl-C")], "unjudged",
             TRIES),
            ("too slow, not tried again", [Finished(status=None)], "unjudged", 1),
            ("silent, then status lost", [self.SILENT_RUN, self.SIGKILL_RUN], "unjudged", TRIES),
        ])

    def test_what_repeats_by_the_programs_fault_fails(self):
        owed_kill = Finished(status=SIGKILL, owes_its_end=True)
        self.check([
            ("silent every time", [self.SILENT_RUN], "failure", TRIES),
            ("owed its end, status lost every time", [owed_kill], "failure", TRIES),
            ("owed its end and never ended", [Finished(status=None, owes_its_end=True)], "failure", 1),
            ("a listing that ends badly every time", [Finished(status=5, out=b"A.\n", kind=LISTING)], "failure",
             TRIES),
            ("late every time", [Finished(status=1, late="1.2 s after Ctrl-C")], "failure", TRIES),
            ("owed its end, status lost once", [owed_kill, Finished(status=0xC000013A & 0xFF, screen="interrupted",
                                                                      owes_its_end=True)],
             "run", 2),
        ])


class TriesUntilJudged(unittest.TestCase):
    """try_until_judged, the one loop of tries that the runs, the warm-ups
    and the making of a prefix share: what each try gives (None: try
    again) -> what the loop gives and how many tries it made."""

    def test_tries_until_one_is_judged(self):
        for name, gives, expected, expected_tries in [
            ("the first try is judged", [True], True, 1),
            ("a falsy judgement ends the tries too", [False], False, 1),
            ("judged on the second try", [None, "stands"], "stands", 2),
            ("judged on the last try", [None] * (TRIES - 1) + ["fails"], "fails", TRIES),
            ("never judged", [None] * (TRIES + 2), None, TRIES),
        ]:
            with self.subTest(name):
                attempts = []

                def try_once(attempt):
                    attempts.append(attempt)
                    return gives[attempt - 1]
                self.assertEqual((try_until_judged(try_once), attempts),
                                 (expected, list(range(1, expected_tries + 1))))


class QemuDetection(unittest.TestCase):
    """i386_under_qemu: binfmt_misc's state, as its folder reads -> whether
    32-bit programs run under qemu-i386 here (and so whether 32-bit wine
    needs the preload library, and the Ctrl-C checks are not judged)."""

    QEMU = ("enabled\ninterpreter /usr/bin/qemu-i386\nflags: F\noffset 0\n"
            "magic 7f454c4601010100000000000000000002000300\nmask fffffffffffefe00fffffffffffffffffeffffff\n")

    def test_binfmt_misc_says_where_qemu_runs_32_bit_programs(self):
        static = self.QEMU.replace("/usr/bin/qemu-i386", "/usr/libexec/qemu-binfmt/qemu-i386-static")
        arm = self.QEMU.replace("qemu-i386", "qemu-arm")
        for name, status, entries, expected in [
            ("not mounted", None, {}, False),
            ("mounted, nothing registered", "enabled", {}, False),
            ("qemu-i386 registered", "enabled", {"qemu-i386": self.QEMU}, True),
            ("qemu-i386 registered, binfmt_misc disabled", "disabled", {"qemu-i386": self.QEMU}, False),
            ("qemu-i386 registered, its entry disabled", "enabled",
             {"qemu-i386": self.QEMU.replace("enabled", "disabled", 1)}, False),
            ("qemu-i386-static under another name", "enabled", {"i386": static}, True),
            ("qemu for another processor alone", "enabled", {"qemu-arm": arm}, False),
            ("another processor's qemu beside qemu-i386", "enabled", {"qemu-arm": arm, "qemu-i386": self.QEMU},
             True),
            ("a non-qemu interpreter", "enabled", {"python3": "enabled\ninterpreter /usr/bin/python3\n"}, False),
            ("an entry cut short", "enabled", {"qemu-i386": "enabled\n"}, False),
        ]:
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="datl2txt-binfmt-test-")
                try:
                    if status is not None:
                        for entry, text in dict(entries, status=status, register="").items():
                            with open(os.path.join(folder, entry), "w") as f:
                                f.write(text)
                    self.assertEqual(wine_prefixes.i386_under_qemu(folder), expected)
                finally:
                    shutil.rmtree(folder, ignore_errors=True)

    def test_the_preload_library_goes_only_where_qemu_runs_wine(self):
        saved_detect, saved_dir = wine_prefixes.i386_under_qemu, wine_prefixes.STATE_DIR
        folder = tempfile.mkdtemp(prefix="datl2txt-preload-test-")
        try:
            wine_prefixes.STATE_DIR = folder
            built = wine_prefixes.preload_path("i386-linux-gnu")
            os.makedirs(os.path.dirname(built))
            open(built, "w").close()
            for name, under_qemu, arch, preloaded, missing in [
                ("native, x86", False, "x86", False, False),
                ("native, x64", False, "x64", False, False),
                ("under qemu, x86", True, "x86", True, False),
                ("under qemu, x64 (its 32-bit half)", True, "x64", True, False),
            ]:
                with self.subTest(name):
                    wine_prefixes.i386_under_qemu = lambda: under_qemu
                    env = wine_prefixes.environment(arch)
                    self.assertEqual("LD_PRELOAD" in env, preloaded)
                    self.assertEqual(wine_prefixes.wine_under_qemu(arch), under_qemu and arch == "x86")
            os.remove(built)
            for under_qemu, needed in [(False, False), (True, True)]:
                with self.subTest("not built", under_qemu=under_qemu):
                    wine_prefixes.i386_under_qemu = lambda: under_qemu
                    self.assertNotIn("LD_PRELOAD", wine_prefixes.environment("x86"))
                    self.assertEqual("preload library" in (wine_prefixes.missing("x86") or ""), needed)
        finally:
            wine_prefixes.i386_under_qemu, wine_prefixes.STATE_DIR = saved_detect, saved_dir
            shutil.rmtree(folder, ignore_errors=True)


class WarmUp(unittest.TestCase):
    """whose_run, on a server's warm-up: the mark it said decides, as what
    the program said does for every run, not a status wine's server may
    have taken away."""

    @staticmethod
    def ruled(said, status):
        return whose_run(Finished(status=status, out=said, kind=WARM_UP))

    def test_the_mark_decides(self):
        mark = run_rules.WARM_UP_MARK.encode() + b"\r\n"
        for name, said, status, worked in [
            ("said its mark, status 0", mark, 0, True),
            ("said its mark, then ended by wine's server with SIGKILL", mark, SIGKILL, True),
            ("said its mark, then a status from wine's exit path", mark, 5, True),
            ("said nothing, status 0", b"", 0, False),
            ("said nothing, SIGKILL", b"", SIGKILL, False),
            ("said something else", b"wine: could not load kernel32.dll\r\n", 1, False),
            ("ended after it stalled, without its mark", b"", None, False),
            ("said the mark's command, not the mark", b"echo datl2txt-warm-\r\n", 0, False),
        ]:
            with self.subTest(name):
                rule, _ = self.ruled(said, status)
                self.assertEqual(rule.outcome, STANDS if worked else run_rules.AGAIN)

    def test_what_happened_is_said(self):
        mark = run_rules.WARM_UP_MARK.encode()
        self.assertIn("signal SIGKILL", self.ruled(mark, SIGKILL)[1])
        self.assertIn("stalled", self.ruled(b"", None)[1])

    def test_a_warm_ups_rules_come_before_any_other(self):
        # A warm-up that printed nothing is wine's failure, not a run that
        # failed silently (which fails the program after three tries).
        rule, _ = self.ruled(b"", 1)
        self.assertEqual(rule.name, "a warm-up without its mark")


class WarmUpOfAServer(unittest.TestCase):
    """server_up with stand-ins for wine's server and loader: a warm-up
    that said its mark starts the server however its process ended; one
    that never says it is tried again with the server started anew, and
    then the server is not started, each try said with its status in the
    server's log."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="datl2txt-warm-up-test-")
        self.saved = (wine_prefixes.STATE_DIR, wine_prefixes.WINESERVER, dict(wine_prefixes.LOADERS))
        wine_prefixes.STATE_DIR = self.folder
        os.makedirs(wine_prefixes.prefix_of("x64"))
        open(os.path.join(wine_prefixes.prefix_of("x64"), wine_prefixes.READY_MARK), "w").close()
        wine_prefixes.WINESERVER = self.stand_in("wineserver", 'echo "$*" >>"%s/server-calls"' % self.folder)

    def tearDown(self):
        wine_prefixes.STATE_DIR, wine_prefixes.WINESERVER = self.saved[:2]
        wine_prefixes.LOADERS.clear()
        wine_prefixes.LOADERS.update(self.saved[2])
        shutil.rmtree(self.folder, ignore_errors=True)

    def stand_in(self, name, script):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/bash\n" + script + "\n")
        os.chmod(path, 0o755)
        return path

    def server_up(self, loader_script):
        wine_prefixes.LOADERS["x64"] = self.stand_in("wine64", 'echo >>"%s/warm-ups"\n%s' % (self.folder,
                                                                                          loader_script))
        with open(os.path.join(self.folder, "stderr"), "w+") as err:
            saved_stderr, sys.stderr = sys.stderr, err
            try:
                up = wine_prefixes.server_up("x64")
            finally:
                sys.stderr = saved_stderr
            err.seek(0)
            said = err.read()
        with open(os.path.join(self.folder, "warm-ups")) as f:
            warm_ups = len(f.readlines())
        with open(os.path.join(self.folder, "server-x64.log")) as f:
            log = f.read()
        return up, warm_ups, said, log

    def test_a_mark_said_starts_the_server_however_the_process_ends(self):
        for name, script in [
            ("ends well", 'echo "$3" | cut -d" " -f2'),
            ("ended by wine's server with SIGKILL after its mark", 'echo "$3" | cut -d" " -f2; kill -KILL $$'),
        ]:
            with self.subTest(name):
                for leftover in ("warm-ups", "server-x64.log"):
                    if os.path.exists(os.path.join(self.folder, leftover)):
                        os.remove(os.path.join(self.folder, leftover))
                up, warm_ups, said, _ = self.server_up(script)
                self.assertEqual((up, warm_ups, said), (True, 1, ""))

    def test_a_warm_up_that_never_says_its_mark_is_tried_again_then_said_and_logged(self):
        up, warm_ups, said, log = self.server_up("echo not the mark; exit 1")
        self.assertEqual((up, warm_ups), (False, TRIES))
        for attempt in range(1, TRIES + 1):
            self.assertIn("warm-up try %d of %d did not say its mark and ended with status 1" % (attempt, TRIES),
                          log)
        self.assertIn("'not the mark\\n'", log)
        self.assertIn("the server could not be started; see %s/server-x64.log" % self.folder, said)
        with open(os.path.join(self.folder, "server-calls")) as f:
            self.assertEqual(f.read().split().count("-p"), TRIES)


class Statuses(unittest.TestCase):
    """The two statuses that say a run said nothing about the program are
    the ones CTest is told to count as skipped, and neither is a pass or
    the program's failure."""

    def test_ctest_is_told_the_runners_statuses(self):
        with open(os.path.join(os.path.dirname(HERE), "CMakeLists.txt")) as f:
            cmake = f.read()
        self.assertEqual((run_rules.NOT_RUN, run_rules.SKIPPED), (125, 77))
        self.assertIn("SKIP_RETURN_CODE %d" % run_rules.NOT_RUN, cmake)
        self.assertIn("SKIP_RETURN_CODE %d" % run_rules.SKIPPED, cmake)

    def test_a_check_of_many_runs_fails_on_one_failure_and_is_skipped_with_no_pass(self):
        cases = [
            ("every run passed", 5, 0, 0),
            ("one failed among passes", 5, 1, 1),
            ("failures and nothing passed", 0, 2, 1),
            ("nothing judged", 0, 0, run_rules.SKIPPED),
        ]
        for name, passed, failed, status in cases:
            self.assertEqual(run_rules.checks_status(passed, failed), status, name)


class WatchOverAWineStep(unittest.TestCase):
    """watch: a step is given as long as it makes progress, and ended once
    it stalls, saying so."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="datl2txt-watch-test-")
        self.log = open(os.path.join(self.folder, "log"), "w")

    def tearDown(self):
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def watch(self, script, stall):
        os.environ["DATL2TXT_WINE_STALL_SECONDS"] = str(stall)
        try:
            process = subprocess.Popen(["bash", "-c", script], cwd=self.folder,
                                       env=dict(os.environ, WINEPREFIX=self.folder))
            return wine_prefixes.watch(process, self.folder, "the step", self.log), process
        finally:
            del os.environ["DATL2TXT_WINE_STALL_SECONDS"]

    def test_a_step_that_keeps_writing_outlasts_the_stall_time(self):
        made, _ = self.watch("for i in 1 2 3 4 5 6; do echo $i >>grows; sleep 0.5; done", stall=2)
        self.assertTrue(made)

    def test_a_step_that_keeps_computing_outlasts_the_stall_time(self):
        made, _ = self.watch("end=$((SECONDS + 5)); while ((SECONDS < end)); do :; done", stall=2)
        self.assertTrue(made)

    def test_a_stalled_step_is_ended_and_said(self):
        made, process = self.watch("exec sleep 60", stall=2)
        self.assertFalse(made)
        self.assertIsNotNone(process.poll())
        with open(os.path.join(self.folder, "log")) as f:
            self.assertIn("the step: nothing moved for", f.read())

    def test_a_failed_step_is_not_made(self):
        made, _ = self.watch("exit 3", stall=5)
        self.assertFalse(made)


if __name__ == "__main__":
    unittest.main()
