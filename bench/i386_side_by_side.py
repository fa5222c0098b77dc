#!/usr/bin/env python3
"""The 32-bit x86 program's speed, side by side in one run.

i386_side_by_side.py [--windows-x86 EXE] [--old-windows-x86 EXE] [--no-wine]
                     SOURCE_DIR WORK_DIR MAKE_SAMPLES [OLD_COMMIT]

Builds three static 32-bit x86 Linux programs in WORK_DIR (g++ -m32, as
the 32-bit builds are made, x87 arithmetic): this tree as released (the
copy of lines in its SSE2 form where the processor has SSE2), this tree
with that copy in its form for any i686 (DATL2TXT_LINE_COPY_ANY_PROCESSOR),
and OLD_COMMIT's (default 22cdec1) from a git archive of it; and the two
windows-x86 programs, this tree's and OLD_COMMIT's, built with mingw-w64
unless --windows-x86 and --old-windows-x86 name them, run under 32-bit
wine in the x86 prefix of the tests (tests/wine/wine_prefixes.py; never
beside a wine suite on the same prefix). --no-wine leaves them out, and
so does a machine without 32-bit wine or its prefix, saying so.
MAKE_SAMPLES (a native build of tools/make_samples) makes the inputs with
a fixed seed: 3,600,000 random codes, 3,600,000 samples of a realistic
signal, 4,000 samples of that signal and 36,000,000 random codes. Each
input is converted by every program and its dat.txt copied by `cp`, in
turn, in an order shuffled afresh every round, each run starting with no output
file (writing over an old one costs any writer a few milliseconds and
pulls ratios towards 1); the CPU time (user + system) of each run comes
from wait4. Prints the median of each and its ratios.

A machine that cannot run 32-bit programs (exec format error, no 32-bit
loader) gets one line saying so, and the script exits 0 having timed
nothing; any other failure of a run (a status other than 0, a dat.txt
unlike the released build's) ends it with status 1 and its reason. Where
32-bit programs run under an emulator (qemu-i386 registered through
binfmt_misc), whose timing says nothing about a processor, it says so in
one line and exits 0 having measured nothing. DATL2TXT_BENCH_EMULATED=1
runs it there anyway, to try the script itself; its figures are then
marked as no measure.
"""

import argparse
import errno
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "wine"))
import wine_prefixes  # noqa: E402

INPUTS = [  # name, samples, kind, rounds
    ("3.6M random", 3_600_000, "random", 31),
    ("3.6M signal", 3_600_000, "signal", 31),
    ("4,000 signal", 4_000, "signal", 93),
    ("36M random", 36_000_000, "random", 10),
]

# What a failed run is (the first item of failure_of's answer).
CANNOT_RUN = "cannot run 32-bit programs"
FAILED = "failed"


class RunFailed(Exception):
    """A run that failed: kind is CANNOT_RUN or FAILED, why says how."""

    def __init__(self, label, kind, why):
        super().__init__("%s: %s" % (label, why))
        self.kind = kind
        self.why = why


def failure_of(start_error, status, program_exists=True):
    """What a run's failure is, or None when it ran and ended with status
    0: (CANNOT_RUN, why) when the kernel cannot run the 32-bit program at
    all, (FAILED, why) for any other failure. start_error is the OSError
    that starting the program raised (status is then ignored), status the
    exit code as os.waitstatus_to_exitcode gives it (-N for signal N)."""
    if start_error is not None:
        if start_error.errno == errno.ENOEXEC:
            return CANNOT_RUN, ("exec format error: this kernel cannot run 32-bit x86 programs, and no emulator"
                                " is registered for them")
        if start_error.errno == errno.ENOENT and program_exists:
            # The kernel found the program but not what runs it: the 32-bit
            # loader, or the emulator binfmt_misc names.
            return CANNOT_RUN, "no 32-bit loader: the program is there, but nothing here can load it"
        return FAILED, "could not be started: %s" % (start_error.strerror or start_error)
    if status is None or status == 0:
        return None
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = "signal %d" % -status
        return FAILED, "ended by %s" % name
    return FAILED, "ended with status %d" % status


def jobs_for(programs, wine_programs, wine_loader, cp, folder):
    """The runs of one round, before they are put in order: (label, argv, the output
    file to remove before the run). Every converter writes dat.txt in
    `folder`; cp copies it to copy.txt. Windows programs run under
    `wine_loader`."""
    dat_txt = os.path.join(folder, "dat.txt")
    jobs = [(label, [program], dat_txt) for label, program in programs.items()]
    jobs += [(label, [wine_loader, program], dat_txt) for label, program in wine_programs.items()]
    copy = os.path.join(folder, "copy.txt")
    jobs.append(("cp", [cp, dat_txt, copy], copy))
    return jobs


def round_order(jobs, round_number):
    """The order of the runs in round `round_number`: a shuffle seeded by
    the round, so that each program runs after every other about as often.
    A rotation would not do: each program would always follow the same one,
    and what that one leaves behind (a cold cache, a file's dirty pages,
    wine's server) would weigh on it alone."""
    order = list(jobs)
    random.Random(round_number).shuffle(order)
    return order


def build(source, folder, toolchain, program, *options):
    """Configures and builds `datl2txt` in `folder` with `toolchain`: the
    path of `program` (its file name) in it."""
    subprocess.run(["cmake", "-S", source, "-B", folder, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DCMAKE_TOOLCHAIN_FILE=" + toolchain] + list(options),
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "datl2txt", "-j", "4"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, program)


def old_source(source, work, old):
    """`old`'s tree, from a git archive of it (so that no worktree is left
    registered in the repository), in `work`."""
    old_tree = os.path.join(work, "old-source")
    if not os.path.isdir(old_tree):
        os.makedirs(old_tree + ".partial", exist_ok=True)
        archive = subprocess.Popen(["git", "-C", source, "archive", old], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", old_tree + ".partial"], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            raise SystemExit("git archive %s failed" % old)
        os.rename(old_tree + ".partial", old_tree)
    return old_tree


def linux_programs(source, work, old):
    """Builds in `work` this tree as released, this tree with its line copy
    for any i686, and `old`'s tree: label -> program."""
    toolchain = "cmake/toolchain-linux-i686.cmake"
    old_tree = old_source(source, work, old)
    return {
        "released": build(source, os.path.join(work, "released"), os.path.join(source, toolchain), "datl2txt"),
        "i686-only": build(source, os.path.join(work, "i686-only"), os.path.join(source, toolchain), "datl2txt",
                           "-DDATL2TXT_LINE_COPY_ANY_PROCESSOR=ON"),
        old: build(old_tree, os.path.join(work, "old"), os.path.join(old_tree, toolchain), "datl2txt"),
    }


def windows_programs(source, work, old, named, named_old):
    """The windows-x86 programs of this tree and of `old`: those named, and
    for any not named a mingw-w64 build in `work`. Label -> program."""
    toolchain = "cmake/toolchain-mingw-i686.cmake"
    ours = named or build(source, os.path.join(work, "windows-x86"), os.path.join(source, toolchain),
                          "datl2txt.exe")
    if not named_old:
        old_tree = old_source(source, work, old)
        named_old = build(old_tree, os.path.join(work, "old-windows-x86"), os.path.join(old_tree, toolchain),
                          "datl2txt.exe")
    return {"windows-x86": ours, old + " windows-x86": named_old}


def cannot_run(program, work):
    """Why this machine cannot run the 32-bit `program` at all, or None
    when it starts (whatever its run in an empty folder then says)."""
    folder = tempfile.mkdtemp(prefix="datl2txt-i386-probe-", dir=work)
    os.chdir(folder)
    try:
        cpu_seconds("probe", [program], os.environ, os.path.join(folder, "dat.txt"))
    except RunFailed as failure:
        if failure.kind == CANNOT_RUN:
            return failure.why
    finally:
        os.chdir(work)
        shutil.rmtree(folder, ignore_errors=True)
    return None


def cpu_seconds(label, argv, env, fresh):
    """Runs argv in the current folder with `fresh` removed first: the CPU
    seconds (user + system) it took. Its standard output and error are
    pipes (the Windows program refuses a Unix file or /dev/null as either,
    since no Windows call identifies it), read once it ended; posix_spawn,
    so that no forked copy of this script is counted as the program's.
    Raises RunFailed when it failed."""
    try:
        os.remove(fresh)
    except FileNotFoundError:
        pass
    out_read, out_write = os.pipe()
    err_read, err_write = os.pipe()
    try:
        try:
            pid = os.posix_spawn(argv[0], argv, env, file_actions=[
                (os.POSIX_SPAWN_DUP2, out_write, 1), (os.POSIX_SPAWN_DUP2, err_write, 2),
                (os.POSIX_SPAWN_CLOSE, out_read), (os.POSIX_SPAWN_CLOSE, err_read)])
        except OSError as error:
            kind, why = failure_of(error, None, os.path.exists(argv[0]))
            raise RunFailed(label, kind, why) from None
        os.close(out_write)
        os.close(err_write)
        out_write = err_write = None
        _, status, usage = os.wait4(pid, 0)
        failure = failure_of(None, os.waitstatus_to_exitcode(status))
        if failure:
            said = drained(err_read).decode("utf-8", "replace").strip().splitlines()
            raise RunFailed(label, failure[0], failure[1] + ("; it said: " + said[-1] if said else ""))
        return usage.ru_utime + usage.ru_stime
    finally:
        for fd in (out_read, out_write, err_read, err_write):
            if fd is not None:
                os.close(fd)


def drained(fd):
    """What a pipe holds now, without waiting for a writer that outlives
    the run (one of wine's services)."""
    os.set_blocking(fd, False)
    data = b""
    try:
        while True:
            got = os.read(fd, 65536)
            if not got:
                break
            data += got
    except BlockingIOError:
        pass
    return data


def time_input(name, samples, kind, rounds, work, make_samples, jobs_of, envs):
    """Makes the input, runs each program once to check its dat.txt against
    the released build's, then times the rounds: label -> median."""
    folder = tempfile.mkdtemp(prefix="datl2txt-i386-bench-", dir=work)
    os.chdir(folder)
    try:
        subprocess.run([make_samples, os.path.join(folder, "datl.bin"), str(samples), kind], check=True,
                       stdout=subprocess.DEVNULL)
        jobs = jobs_of(folder)
        reference = None
        for label, argv, fresh in jobs[:-1]:
            cpu_seconds(label, argv, envs.get(label, os.environ), fresh)
            try:
                with open(os.path.join(folder, "dat.txt"), "rb") as f:
                    text = f.read()
            except FileNotFoundError:
                raise RunFailed(label, FAILED, "%s: it ended with status 0 and wrote no dat.txt" % name) from None
            if reference is None:
                reference = text
            elif text != reference:
                raise RunFailed(label, FAILED, "%s: its dat.txt differs from the released build's" % name)
        times = {label: [] for label, _, _ in jobs}
        for round_number in range(rounds):
            for label, argv, fresh in round_order(jobs, round_number):
                times[label].append(cpu_seconds(label, argv, envs.get(label, os.environ), fresh))
        return {label: statistics.median(values) for label, values in times.items()}
    finally:
        os.chdir(work)
        shutil.rmtree(folder, ignore_errors=True)


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__.split("\n\n")[1])
    parser.add_argument("--windows-x86", help="this tree's windows-x86 program (default: built here)")
    parser.add_argument("--old-windows-x86", help="the old commit's windows-x86 program (default: built here)")
    parser.add_argument("--no-wine", action="store_true", help="time no Windows program")
    parser.add_argument("source")
    parser.add_argument("work")
    parser.add_argument("make_samples")
    parser.add_argument("old", nargs="?", default="22cdec1")
    args = parser.parse_args(argv)
    source, work, make_samples = (os.path.abspath(a) for a in (args.source, args.work, args.make_samples))
    named = [os.path.abspath(a) if a else None for a in (args.windows_x86, args.old_windows_x86)]
    old = args.old
    no_measure = ""
    if wine_prefixes.i386_under_qemu():
        if os.environ.get("DATL2TXT_BENCH_EMULATED") != "1":
            print("i386 side by side: skipped: 32-bit x86 programs run under qemu-i386 here (binfmt_misc),"
                  " and an emulator's timing is no measure")
            return 0
        no_measure = " (UNDER AN EMULATOR: NO MEASURE)"
    if args.no_wine:
        wine_skipped = "left out (--no-wine)"
    else:
        wine_skipped = wine_prefixes.missing("x86")
        if not wine_skipped and not (args.windows_x86 and args.old_windows_x86) and \
                not shutil.which("i686-w64-mingw32-g++"):
            wine_skipped = "the mingw-w64 compiler for 32-bit Windows is not installed"
    os.makedirs(work, exist_ok=True)
    programs = linux_programs(source, work, old)
    cannot = cannot_run(programs["released"], work)
    if cannot:
        print("i386 side by side: skipped: this machine cannot run 32-bit x86 programs (%s)" % cannot)
        return 0
    wine_programs, envs = {}, {}
    if not wine_skipped:
        wine_programs = windows_programs(source, work, old, *named)
        if not wine_prefixes.server_up("x86"):
            print("i386 side by side: FAILED: wine's server for the x86 prefix could not be started (see above)")
            return 1
        envs = {label: wine_prefixes.environment("x86") for label in wine_programs}
    cp = shutil.which("cp")
    jobs_of = lambda folder: jobs_for(programs, wine_programs, wine_prefixes.LOADERS["x86"], cp, folder)
    print("i386 side by side%s: CPU medians (user + system), alternating runs, each from no output file"
          % no_measure)
    if wine_skipped:
        print("windows-x86 under wine: not timed: %s" % wine_skipped)
    labels = list(programs) + ["cp"]
    print("%-13s" % "input" + "".join(" %12s" % label[-12:] for label in labels) +
          "   %-16s %-16s %s" % ("released/" + old, "i686-only/" + old, "released/cp"))
    wine_lines = []
    try:
        for name, samples, kind, rounds in INPUTS:
            median = time_input(name, samples, kind, rounds, work, make_samples, jobs_of, envs)
            ratio = lambda a, b: "%.3fx" % (median[a] / median[b]) if median[b] else "-"
            print("%-13s" % name + "".join(" %11.4fs" % median[label] for label in labels) +
                  "   %-16s %-16s %s" % (ratio("released", old), ratio("i686-only", old), ratio("released", "cp")),
                  flush=True)
            if wine_programs:
                ours, theirs = list(wine_programs)
                wine_lines.append("%-13s %18.4fs %18.4fs   %s" % (name, median[ours], median[theirs],
                                                                 ratio(ours, theirs)))
    except RunFailed as failure:
        print("i386 side by side: FAILED: %s" % failure)
        return 1
    finally:
        if wine_programs:
            wine_prefixes.stop("x86")
    if wine_lines:
        ours, theirs = list(wine_programs)
        print("\nwindows-x86 under wine%s: CPU medians of the wine process" % no_measure)
        print("%-13s %19s %19s   %s" % ("input", ours, theirs, "%s / %s" % (ours, theirs)))
        print("\n".join(wine_lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
