#!/usr/bin/env python3
"""i386_side_by_side.py's decisions: a machine that cannot run 32-bit
programs told from a run that failed, on small stand-in programs (each
in a scratch folder of this run's own); every run started from no output
file; and the runs of a round, in their shuffled order."""

import errno
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import i386_side_by_side as bench  # noqa: E402
from i386_side_by_side import CANNOT_RUN, FAILED, RunFailed, cpu_seconds, failure_of  # noqa: E402


class FailureOf(unittest.TestCase):
    """failure_of: how starting a run went and how it ended -> what its
    failure is."""

    def test_cannot_run_is_told_from_every_other_failure(self):
        for name, start_error, status, exists, expected in [
            ("exec format error", OSError(errno.ENOEXEC, "Exec format error"), None, True, CANNOT_RUN),
            ("no loader or emulator for a program that is there", OSError(errno.ENOENT, "No such file"), None,
             True, CANNOT_RUN),
            ("no program at all", OSError(errno.ENOENT, "No such file"), None, False, FAILED),
            ("not allowed to run it", OSError(errno.EACCES, "Permission denied"), None, True, FAILED),
            ("a failing status", None, 1, True, FAILED),
            ("ended by a signal", None, -11, True, FAILED),
            ("ran and ended well", None, 0, True, None),
        ]:
            with self.subTest(name):
                failure = failure_of(start_error, status, exists)
                self.assertEqual(failure and failure[0], expected)

    def test_the_reason_is_said(self):
        self.assertIn("exec format error", failure_of(OSError(errno.ENOEXEC, "x"), None)[1])
        self.assertIn("status 3", failure_of(None, 3)[1])
        self.assertIn("SIGSEGV", failure_of(None, -11)[1])


class StandIns(unittest.TestCase):
    """Stand-in programs in a scratch folder of this run's own, which is
    also the current folder."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="datl2txt-i386-bench-test-")
        self.saved = os.getcwd()
        os.chdir(self.folder)

    def tearDown(self):
        os.chdir(self.saved)
        shutil.rmtree(self.folder, ignore_errors=True)

    def program(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
        return path


class RunsOfStandIns(StandIns):
    """cpu_seconds on stand-ins for the programs: what each run gives, and
    that each starts with no output file."""

    def outcome(self, program):
        try:
            cpu_seconds("stand-in", [program], os.environ, os.path.join(self.folder, "dat.txt"))
            return None, ""
        except RunFailed as failure:
            return failure.kind, failure.why

    def test_each_way_a_run_can_go(self):
        for name, text, expected, said in [
            ("no format the kernel runs", "\x01\x02 not a program\n", CANNOT_RUN, "exec format error"),
            ("its loader is missing", "#!/nonexistent/ld-linux.so.2\n", CANNOT_RUN, "no 32-bit loader"),
            ("a failing status, with its last line", "#!/bin/sh\necho 'datl2txt: no datl.bin' >&2\nexit 3\n",
             FAILED, "status 3; it said: datl2txt: no datl.bin"),
            ("a crash", "#!/bin/sh\nkill -SEGV $$\n", FAILED, "SIGSEGV"),
            ("ends well", "#!/bin/sh\nexit 0\n", None, ""),
        ]:
            with self.subTest(name):
                kind, why = self.outcome(self.program("stand-in", text))
                self.assertEqual(kind, expected, why)
                self.assertIn(said, why)

    def test_a_program_that_is_not_there_is_a_failure(self):
        self.assertEqual(self.outcome(os.path.join(self.folder, "absent"))[0], FAILED)

    def test_every_run_starts_with_no_output_file(self):
        writer = self.program("writer", "#!/bin/sh\n[ -e dat.txt ] && exit 9\necho text >dat.txt\n")
        for attempt in (1, 2):
            with self.subTest(attempt=attempt):
                self.assertEqual(self.outcome(writer), (None, ""))

    def test_a_writer_that_outlives_the_run_does_not_hold_it(self):
        # A process left behind with the run's pipes (one of wine's services)
        # must not keep the timing waiting.
        program = self.program("leaves", "#!/bin/sh\n(sleep 2 &)\nexit 0\n")
        self.assertEqual(self.outcome(program), (None, ""))


class OneInput(StandIns):
    """time_input with stand-ins for make_samples and the programs: a
    program whose dat.txt is missing or unlike the released build's fails
    the run, saying which; alike ones are timed, cp too."""

    def time(self, texts):
        make_samples = self.program("make_samples", "#!/bin/sh\nprintf 'ab' >\"$1\"\n")
        programs = {label: self.program(label, "#!/bin/sh\n" + text + "\n") for label, text in texts.items()}
        jobs_of = lambda folder: bench.jobs_for(programs, {}, None, shutil.which("cp"), folder)
        work = tempfile.mkdtemp(prefix="work-", dir=self.folder)
        try:
            return sorted(bench.time_input("tiny", 1, "random", 2, work, make_samples, jobs_of, {})), ""
        except RunFailed as failure:
            return failure.kind, str(failure)

    def test_each_program_must_write_the_released_builds_text(self):
        same = "printf '50\\r\\n' >dat.txt"
        for name, other, expected, said in [
            ("alike", same, ["cp", "old", "released"], ""),
            ("unlike", "printf '51\\r\\n' >dat.txt", FAILED, "old: tiny: its dat.txt differs"),
            ("none written", "exit 0", FAILED, "old: tiny: it ended with status 0 and wrote no dat.txt"),
            ("failed", "exit 1", FAILED, "old: ended with status 1"),
        ]:
            with self.subTest(name):
                kind, why = self.time({"released": same, "old": other})
                self.assertEqual(kind, expected, why)
                self.assertIn(said, why)


class Rounds(unittest.TestCase):
    """jobs_for and round_order: what each round runs and in which order."""

    def test_the_runs_of_a_round(self):
        jobs = bench.jobs_for({"released": "/b/released", "22cdec1": "/b/old"}, {"windows-x86": "/w/datl2txt.exe"},
                              "/usr/lib/wine/wine", "/bin/cp", "/f")
        self.assertEqual(jobs, [
            ("released", ["/b/released"], "/f/dat.txt"),
            ("22cdec1", ["/b/old"], "/f/dat.txt"),
            ("windows-x86", ["/usr/lib/wine/wine", "/w/datl2txt.exe"], "/f/dat.txt"),
            ("cp", ["/bin/cp", "/f/dat.txt", "/f/copy.txt"], "/f/copy.txt"),
        ])

    def test_each_round_runs_every_program_once_in_an_order_of_its_own(self):
        jobs = ["a", "b", "c", "d", "e", "f"]
        orders = [bench.round_order(jobs, n) for n in range(93)]
        for order in orders:
            self.assertEqual(sorted(order), jobs)
        self.assertEqual(orders, [bench.round_order(jobs, n) for n in range(93)], "the same rounds each time")
        self.assertGreater(len({tuple(order) for order in orders}), 60)

    def test_no_program_always_runs_after_the_same_one(self):
        # Over the rounds of the small input, every program runs right after
        # every other several times (a rotation would give each one a single
        # program before it).
        jobs = ["released", "i686-only", "22cdec1", "windows-x86", "old-windows-x86", "cp"]
        after = {(a, b): 0 for a in jobs for b in jobs if a != b}
        for n in range(93):
            order = bench.round_order(jobs, n)
            for before, run in zip(order, order[1:]):
                after[(before, run)] += 1
        self.assertGreaterEqual(min(after.values()), 5, after)


if __name__ == "__main__":
    unittest.main()
