#!/usr/bin/env python3
"""Standard streams that a Unix shell opened, handed to the Windows program.

unix_redirection_check.py WINE_RUN ARCH EXE

Wine gives the program such handles as they are, and no Windows call can
tell which file they are. Each case opens a file as a shell's redirection
would (>>, >, 1<>, 2>>: into datl.bin, dat.txt or an unrelated file) and
starts EXE under wine (WINE_RUN ARCH EXE) with it, the other stream a pipe:
the program must refuse before changing anything, with its one line on the
other stream, and leave datl.bin and dat.txt byte for byte as the shell left
them. With both streams pipes it must convert in full. And with standard
output redirected by cmd into a file (which Windows identifies) while
datl.bin is a FIFO whose writer is already waiting for a reader, as a
shell's "> datl.bin" does: the run must be the FIFO's one reader from
start to end (a second open and close would end the writer), and convert
every sample, three runs out of three.

Every run goes to run_rules.until_judged, which tries it again when wine,
not the program, failed; a case that no run could judge is reported as not
judged, and if no case could be judged the check exits 77 (skipped). Ends
with an "N passed, N failed" line; exit status 1 when any case failed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_rules import Finished, checks_status, shell_status, until_judged  # noqa: E402

PATIENCE = 120

SAMPLES = bytes([0xD0, 0x03, 0x57, 0x33, 0xFF, 0x7F])  # codes 976, 13143, 32767
CONVERTED = b"50\r\n48\r\n500\r\n0\r\n1\r\n2.61287\r\n"
EARLIER_TEXT = b"50\r\n48\r\n500\r\n-0.080224\r\n"
OTHER_TEXT = b"a log of earlier runs\n"


def refusal(stream):
    return ("datl2txt: cannot tell whether standard %s is datl.bin or dat.txt; "
            "redirect it in cmd, or into a pipe" % stream).encode()


# name, stream (1 or 2), file, how the shell opens it, and whether an earlier
# dat.txt is there (without one, only the datl.bin side can see the risk).
CASES = [
    ("output appended to datl.bin", 1, "datl.bin", "append", True),
    ("output into datl.bin", 1, "datl.bin", "truncate", True),
    ("output read-write on datl.bin", 1, "datl.bin", "readwrite", True),
    ("error appended to datl.bin", 2, "datl.bin", "append", True),
    ("output appended to datl.bin, no dat.txt yet", 1, "datl.bin", "append", False),
    ("error appended to datl.bin, no dat.txt yet", 2, "datl.bin", "append", False),
    ("output into dat.txt", 1, "dat.txt", "truncate", True),
    ("output appended to dat.txt", 1, "dat.txt", "append", True),
    ("error appended to dat.txt", 2, "dat.txt", "append", True),
    ("output into an unrelated file", 1, "other.txt", "truncate", True),
    ("error appended to an unrelated file", 2, "other.txt", "append", True),
]

FLAGS = {
    "append": os.O_WRONLY | os.O_CREAT | os.O_APPEND,
    "truncate": os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
    "readwrite": os.O_RDWR | os.O_CREAT,
}


def start(wine_run, arch, exe, folder, out, err):
    """Runs the program in `folder` until a run can be judged: the runner's
    Verdict."""
    def once():
        try:
            result = subprocess.run([wine_run, arch, exe], cwd=folder, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            return Finished(status=None)
        return Finished(status=shell_status(result.returncode), out=result.stdout or b"", err=result.stderr or b"")
    return until_judged(once)


def waiting_in_open(pid):
    """Whether process `pid` is blocked in openat (of a FIFO, here)."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            return f.read().split()[0] == "257"
    except (OSError, IndexError):
        return False


def fifo_run(wine_run, arch, exe, folder, repeats):
    """One run from a FIFO datl.bin whose writer waits in its open first:
    a Finished, whose `writer` is the writer's status and `converted` what
    dat.txt holds."""
    os.mkdir(folder)
    os.mkfifo(os.path.join(folder, "datl.bin"))
    with open(os.path.join(folder, "samples.bin"), "wb") as f:
        f.write(SAMPLES * repeats)
    # The shell's open of the FIFO waits for a reader; the run starts only
    # once it does.
    writer = subprocess.Popen(["sh", "-c", "exec cat samples.bin > datl.bin"], cwd=folder)
    deadline = time.monotonic() + PATIENCE
    while not waiting_in_open(writer.pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    windows_exe = "Z:" + os.path.abspath(exe).replace("/", "\\")
    try:
        result = subprocess.run([wine_run, arch, "cmd", "/c", "%s > log.txt" % windows_exe], cwd=folder,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=PATIENCE)
        run = Finished(status=shell_status(result.returncode), out=result.stdout, err=result.stderr)
    except subprocess.TimeoutExpired:
        run = Finished(status=None)
    try:
        run.writer = writer.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        writer.kill()
        run.writer = writer.wait()
    try:
        with open(os.path.join(folder, "dat.txt"), "rb") as f:
            run.converted = f.read()
    except FileNotFoundError:
        run.converted = b""
    return run


def fifo_fed_with_output_in_cmd(wine_run, arch, exe, work):
    """The FIFO case: True when it passed, False when it failed, None when
    no run could be judged. Each of three runs has a writer of its own, and
    a folder of its own for every try."""
    name = "a FIFO datl.bin whose writer waits first, standard output in cmd"
    repeats = 33334
    expected = CONVERTED[:13] + CONVERTED[13:] * repeats
    for run in range(1, 4):
        tries = iter(range(1, 100))
        verdict = until_judged(lambda: fifo_run(wine_run, arch, exe,
                                                os.path.join(work, "fifo%d-%d" % (run, next(tries))), repeats))
        otherwise = verdict.said("%s (run %d)" % (name, run))
        if otherwise:
            return False if otherwise == "failed" else None
        outcome = verdict.run
        if outcome.status != 0 or outcome.converted != expected or outcome.writer != 0:
            print("FAIL %s (run %d): status %d, dat.txt %d bytes of %d, the writer ended with %d"
                  % (name, run, outcome.status, len(outcome.converted), len(expected), outcome.writer))
            return False
    print("PASS %s: every sample converted, three runs out of three" % name)
    return True


def main():
    wine_run, arch, exe = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    passed = failed = unjudged = 0
    work = tempfile.mkdtemp(prefix="datl2txt-redirect-")
    try:
        for name, stream, target, how, earlier_output in CASES:
            folder = os.path.join(work, "case%d" % (passed + failed + unjudged))
            os.mkdir(folder)
            initial = {"datl.bin": SAMPLES, "dat.txt": EARLIER_TEXT, "other.txt": OTHER_TEXT}
            if not earlier_output:
                del initial["dat.txt"]
            for file, data in initial.items():
                with open(os.path.join(folder, file), "wb") as f:
                    f.write(data)
            fd = os.open(os.path.join(folder, target), FLAGS[how], 0o644)
            left = dict(initial)
            if how == "truncate":
                left[target] = b""
            pipe_stream = subprocess.PIPE
            verdict = start(wine_run, arch, exe, folder,
                            fd if stream == 1 else pipe_stream, fd if stream == 2 else pipe_stream)
            os.close(fd)
            otherwise = verdict.said(name)
            if otherwise:
                failed += otherwise == "failed"
                unjudged += otherwise == "unjudged"
                continue
            result = verdict.run
            said = result.err if stream == 1 else result.out
            other_name = "error" if stream == 1 else "output"
            expected_said = refusal("output" if stream == 1 else "error") + b"\r\n"
            problems = []
            if result.status != 1:
                problems.append("exit status %d, expected 1" % result.status)
            if said != expected_said:
                problems.append("standard %s holds %r, expected %r" % (other_name, said, expected_said))
            for file, data in left.items():
                with open(os.path.join(folder, file), "rb") as f:
                    now = f.read()
                if now != data:
                    problems.append("%s holds %r, expected %r (as the shell left it)" % (file, now[:80], data[:80]))
            if not earlier_output and os.path.exists(os.path.join(folder, "dat.txt")):
                problems.append("dat.txt was created")
            if problems:
                print("FAIL %s: %s" % (name, "; ".join(problems)))
                failed += 1
            else:
                print("PASS %s: refused, one line on standard %s, both files as the shell left them"
                      % (name, other_name))
                passed += 1

        folder = os.path.join(work, "pipes")
        os.mkdir(folder)
        with open(os.path.join(folder, "datl.bin"), "wb") as f:
            f.write(SAMPLES)
        verdict = start(wine_run, arch, exe, folder, subprocess.PIPE, subprocess.PIPE)
        result = verdict.run
        otherwise = verdict.said("both streams pipes")
        if otherwise:
            failed += otherwise == "failed"
            unjudged += otherwise == "unjudged"
        else:
            with open(os.path.join(folder, "dat.txt"), "rb") as f:
                converted = f.read()
            if result.status == 0 and converted == CONVERTED and result.err == b"":
                print("PASS both streams pipes: converted")
                passed += 1
            else:
                print("FAIL both streams pipes: status %d, dat.txt %r, standard error %r"
                      % (result.status, converted, result.err))
                failed += 1

        verdict = fifo_fed_with_output_in_cmd(wine_run, arch, exe, work)
        if verdict is None:
            unjudged += 1
        elif verdict:
            passed += 1
        else:
            failed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("unix-side redirections: %d passed, %d failed" % (passed, failed))
    return checks_status(passed, failed)


if __name__ == "__main__":
    sys.exit(main())
