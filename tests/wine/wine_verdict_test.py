#!/usr/bin/env python3
"""The rules that tell wine's failures from the program's: wine_verdict.py's
judgement as a table, and wine-run itself with stand-ins that play wine
running a test program (each a small script in a scratch folder of this
run's own).

A broken Windows program must never pass through these rules: a failing
run, a crash with a message of its own before any output, and a FAILED
summary followed by a wine process that lingers or is killed all stay
failures."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import wine_verdict  # noqa: E402
from wine_verdict import NOT_RUN, judge_test_program  # noqa: E402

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


class Judgement(unittest.TestCase):
    """judge_test_program: (status, out, err, ending) -> (status, again)."""

    def check(self, cases):
        for name, status, out, err, ending, expected in cases:
            with self.subTest(name):
                given, again, _ = judge_test_program(status, out, err, ending)
                self.assertEqual((given, again), expected)

    def test_summary_decides_however_wine_ends(self):
        self.check([
            ("passed, ended 0", 0, PASSED_RUN, "", "ended", (0, False)),
            ("passed, then SIGKILL from wine's server", SIGKILL, PASSED_RUN, "", "ended", (0, False)),
            ("passed, then SIGQUIT", SIGQUIT, PASSED_RUN, "", "ended", (0, False)),
            ("passed, then a status from wine's exit path", 5, PASSED_RUN, "", "ended", (0, False)),
            ("passed, lingered and ended", SIGKILL, PASSED_RUN, "", "lingered", (0, False)),
            ("passed, still running at the limit", 124, PASSED_RUN, "", "too-slow", (0, False)),
            ("all skipped", 0, SKIPPED_RUN, "", "ended", (0, False)),
        ])

    def test_failed_summary_stays_a_failure(self):
        self.check([
            ("failed, ended 1", 1, FAILED_RUN, "", "ended", (1, False)),
            ("failed, then status 0", 0, FAILED_RUN, "", "ended", (1, False)),
            ("failed, then SIGKILL", SIGKILL, FAILED_RUN, "", "ended", (1, False)),
            ("failed, lingered and ended", SIGKILL, FAILED_RUN, "", "lingered", (1, False)),
            ("failed, wine complaints after it", 1, FAILED_RUN, "wine client error:5: ...\n", "ended", (1, False)),
        ])

    def test_without_a_summary_the_status_decides(self):
        self.check([
            ("started, then crashed", SIGSEGV, STARTED_ONLY, "", "ended", (SIGSEGV, False)),
            ("started, then SIGKILL", SIGKILL, STARTED_ONLY, "", "ended", (SIGKILL, False)),
            ("summary cut before its verdict", SIGKILL, CUT_SUMMARY, "", "ended", (SIGKILL, False)),
            ("crash before any output, with its own message", 3, "", "abnormal program termination\n", "ended",
             (3, False)),
            ("crash before any output, its message among wine's", 3, "",
             "wine: could not load kernel32.dll\nassertion failed: x\n", "ended", (3, False)),
            ("no output, status 0", 0, "", "", "ended", (0, False)),
        ])

    def test_wine_that_never_started_the_program_is_tried_again(self):
        self.check([
            ("nothing at all", 1, "", "", "ended", (NOT_RUN, True)),
            ("wine could not load", 1, "", "wine: could not load ntdll.dll: No such file\n", "ended",
             (NOT_RUN, True)),
            ("wine failed to open", 53, "", "wine: failed to open \"x.exe\": c0000135\n", "ended", (NOT_RUN, True)),
            ("link to the server broke", 1, "", "wine client error:0: write: Bad file descriptor\n", "ended",
             (NOT_RUN, True)),
            ("qemu died of a signal", SIGQUIT, "", "qemu: uncaught target signal 3 (Quit) - core dumped\n", "ended",
             (NOT_RUN, True)),
            ("killed before any output", SIGKILL, "", "", "ended", (NOT_RUN, True)),
        ])

    def test_too_slow_here_is_not_run(self):
        self.check([
            ("no output at the limit", 124, "", "", "too-slow", (NOT_RUN, False)),
            ("started, no summary at the limit", 137, STARTED_ONLY, "", "too-slow", (NOT_RUN, False)),
        ])

    def test_a_listing_that_ends_badly_is_tried_again(self):
        for name, status, out, expected in [
            ("listed", 0, "A.\n  B\n", (0, False)),
            ("listed, then SIGKILL", SIGKILL, "A.\n  B\n", (SIGKILL, True)),
            ("nothing listed", 1, "", (NOT_RUN, True)),
        ]:
            with self.subTest(name):
                given, again, _ = judge_test_program(status, out, "", "ended", listing=True)
                self.assertEqual((given, again), expected)

    def test_what_happened_is_said(self):
        _, _, line = judge_test_program(SIGKILL, PASSED_RUN, "", "ended")
        self.assertIn("signal SIGKILL", line)
        self.assertIn("summary (PASSED) decides", line)
        _, _, line = judge_test_program(SIGKILL, FAILED_RUN, "", "lingered")
        self.assertIn("summary (FAILED) decides", line)
        _, _, line = judge_test_program(124, "", "", "too-slow")
        self.assertIn("too slow here", line)
        self.assertIsNone(judge_test_program(0, PASSED_RUN, "", "ended")[2])


class WineRunWithStandIns(unittest.TestCase):
    """tests/wine/wine-run with a stand-in for wine: the status it gives and
    what it says, for each way a run can go."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="datl2txt-wine-run-test-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_wine_run(self, script, *arguments, limit=60):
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
                           DATL2TXT_WINE_RUN_SECONDS=str(limit), FOLDER=self.folder)
        result = subprocess.run([os.path.join(HERE, "wine-run"), "x86", "tests.exe"] +
                                list(arguments or ["--gtest_filter=A.B"]),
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

    def test_wine_that_never_starts_the_program_is_not_run(self):
        status, _, err, runs = self.run_wine_run('echo "wine: could not load ntdll.dll" >&2; exit 1')
        self.assertEqual((status, runs), (NOT_RUN, wine_verdict.TRIES))
        self.assertIn("wine did not start it", err)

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

    def test_too_slow_here_is_not_run(self):
        status, _, err, runs = self.run_wine_run('echo "[==========] Running 1 test"; exec sleep 30', limit=1)
        self.assertEqual((status, runs), (NOT_RUN, 1))
        self.assertIn("too slow here", err)


if __name__ == "__main__":
    unittest.main()
