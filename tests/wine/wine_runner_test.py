#!/usr/bin/env python3
"""The runner under wine: its rules that tell wine's failures from the
program's, as tables; wine-run itself with stand-ins that play wine running
a test program (each a small script in a scratch folder of this run's own);
and its watch over a wine step that makes progress or stalls.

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

import wine_runner  # noqa: E402
from wine_runner import NOT_RUN, Finished, judge_test_program, until_judged  # noqa: E402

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
            ("a crash that wine reports, before any output", 128 + 5, "",
             "wine: Unhandled page fault on read access to 0000000000000000 at address 0000000140001234 "
             "(thread 0024), starting debugger...\n", "ended", (128 + 5, False)),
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
        self.assertEqual((status, runs), (NOT_RUN, wine_runner.TRIES))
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

    def test_a_program_run_until_judged_passes_on_the_judged_run_alone(self):
        # Silent the first time (wine gave it no streams), then the run of
        # its own: its bytes and status, and no word of the first try.
        status, out, err, runs = self.run_wine_run(
            '[[ $(wc -l <"$FOLDER/runs") == 1 ]] && exit 1\n'
            'echo converted; echo "datl2txt: a warning" >&2; exit 0', until_judged=True)
        self.assertEqual((status, out, err, runs), (0, "converted\n", "datl2txt: a warning\n", 2))

    def test_a_program_run_until_judged_that_never_says_anything_fails(self):
        status, out, err, runs = self.run_wine_run("exit 1", until_judged=True)
        self.assertEqual((status, out, runs), (1, "", wine_runner.TRIES))
        self.assertIn("failed with nothing shown at all", err)

    def test_a_program_wine_never_starts_is_not_judged(self):
        status, _, err, runs = self.run_wine_run('echo "wine: could not load ntdll.dll" >&2; exit 1',
                                                 until_judged=True)
        self.assertEqual((status, runs), (NOT_RUN, wine_runner.TRIES))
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
                verdict = until_judged(run_once, say_try=lambda line: None)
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
            ("wine never starts it", [Finished(status=NOT_RUN)], "unjudged", wine_runner.TRIES),
            ("status always lost", [self.SIGKILL_RUN], "unjudged", wine_runner.TRIES),
            ("wine's complaint on the console", [Finished(status=1, screen="wine client error:0: x\n")],
             "unjudged", wine_runner.TRIES),
            ("only wine's complaints on standard error",
             [Finished(status=0, err=b"wine: could not load kernel32.dll\n")], "unjudged", wine_runner.TRIES),
            ("the check's own word: missed", [Finished(status=0, missed="ended before Ctrl-C")], "unjudged",
             wine_runner.TRIES),
            ("too slow, not tried again", [Finished(status=None)], "unjudged", 1),
            ("silent, then status lost", [self.SILENT_RUN, self.SIGKILL_RUN], "unjudged", wine_runner.TRIES),
        ])

    def test_what_repeats_by_the_programs_fault_fails(self):
        owed_kill = Finished(status=SIGKILL, owes_its_end=True)
        self.check([
            ("silent every time", [self.SILENT_RUN], "failure", wine_runner.TRIES),
            ("owed its end, status lost every time", [owed_kill], "failure", wine_runner.TRIES),
            ("owed its end and never ended", [Finished(status=None, owes_its_end=True)], "failure", 1),
            ("owed its end, status lost once", [owed_kill, Finished(status=0xC000013A & 0xFF, screen="interrupted",
                                                                      owes_its_end=True)],
             "run", 2),
        ])


class WarmUp(unittest.TestCase):
    """warm_up_worked: a server's warm-up is judged by the mark it said,
    like every run, not by a status wine's server may have taken away."""

    def test_the_mark_decides(self):
        mark = wine_runner.WARM_UP_MARK.encode() + b"\r\n"
        for name, said, status, worked in [
            ("said its mark, status 0", mark, 0, True),
            ("said its mark, then ended by wine's server with SIGKILL", mark, SIGKILL, True),
            ("said its mark, then a status from wine's exit path", mark, 5, True),
            ("said nothing, status 0", b"", 0, False),
            ("said nothing, SIGKILL", b"", SIGKILL, False),
            ("said something else", b"wine: could not load kernel32.dll\r\n", 1, False),
            ("ended after it stalled, without its mark", b"", None, False),
        ]:
            with self.subTest(name):
                self.assertEqual(wine_runner.warm_up_worked(said, status)[0], worked)

    def test_what_happened_is_said(self):
        mark = wine_runner.WARM_UP_MARK.encode()
        self.assertIn("signal SIGKILL", wine_runner.warm_up_worked(mark, SIGKILL)[1])
        self.assertIn("stalled", wine_runner.warm_up_worked(b"", None)[1])


class Statuses(unittest.TestCase):
    """The two statuses that say a run said nothing about the program are
    the ones CTest is told to count as skipped, and neither is a pass or
    the program's failure."""

    def test_ctest_is_told_the_runners_statuses(self):
        with open(os.path.join(os.path.dirname(HERE), "CMakeLists.txt")) as f:
            cmake = f.read()
        self.assertEqual((wine_runner.NOT_RUN, wine_runner.SKIPPED), (125, 77))
        self.assertIn("SKIP_RETURN_CODE %d" % wine_runner.NOT_RUN, cmake)
        self.assertIn("SKIP_RETURN_CODE %d" % wine_runner.SKIPPED, cmake)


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
            return wine_runner.watch(process, self.folder, "the step", self.log), process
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
