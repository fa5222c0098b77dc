#!/usr/bin/env python3
"""The 32-bit x86 program's speed, side by side in one run.

i386_side_by_side.py SOURCE_DIR WORK_DIR MAKE_SAMPLES [OLD_COMMIT]

Builds three static 32-bit x86 Linux programs in WORK_DIR (g++ -m32, as
the 32-bit builds are made, x87 arithmetic): this tree as released (the
copy of lines in its SSE2 form where the processor has SSE2), this tree
with that copy in its form for any i686 (DATL2TXT_LINE_COPY_ANY_PROCESSOR),
and OLD_COMMIT's (default 22cdec1) from a git archive of it. MAKE_SAMPLES (a
native build of tools/make_samples) makes the inputs with a fixed seed:
3,600,000 random codes, 3,600,000 samples of a realistic signal, 4,000
samples of that signal and 36,000,000 random codes. Each input is
converted by the three programs and its dat.txt copied by `cp`, in turn,
the order rotating every round; the CPU time (user + system) of each run
comes from wait4. Prints the median of each and its ratio to the old
build's and to cp's.

Only where the kernel runs 32-bit programs itself: where they run under an
emulator (qemu-i386 registered through binfmt_misc), whose timing says
nothing about a processor, it says so in one line and exits 0 having
measured nothing. DATL2TXT_BENCH_EMULATED=1 runs it there anyway, to try
the script itself; its figures are then marked as no measure.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

INPUTS = [  # name, samples, kind, rounds
    ("3.6M random", 3_600_000, "random", 31),
    ("3.6M signal", 3_600_000, "signal", 31),
    ("4,000 signal", 4_000, "signal", 93),
    ("36M random", 36_000_000, "random", 10),
]


def emulated():
    """Why 32-bit programs do not run natively here, or None."""
    for entry in ("/proc/sys/fs/binfmt_misc/qemu-i386", "/proc/sys/fs/binfmt_misc/qemu-i686"):
        try:
            with open(entry) as f:
                if f.readline().strip() == "enabled":
                    return "32-bit x86 programs run under qemu-i386 here (binfmt_misc %s)" % entry
        except OSError:
            pass
    return None


def build(source, folder, toolchain, *options):
    """Configures and builds `datl2txt` for 32-bit x86 in `folder`."""
    subprocess.run(["cmake", "-S", source, "-B", folder, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DCMAKE_TOOLCHAIN_FILE=" + toolchain] + list(options),
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "datl2txt", "-j", "4"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(folder, "datl2txt")


def three_programs(source, work, old):
    """Builds in `work` this tree as released, this tree with its line copy
    for any i686, and `old`'s tree (from a git archive of it, so that no
    worktree is left registered in the repository): label -> program."""
    toolchain = os.path.join(source, "cmake", "toolchain-linux-i686.cmake")
    old_tree = os.path.join(work, "old-source")
    if not os.path.isdir(old_tree):
        os.makedirs(old_tree + ".partial", exist_ok=True)
        archive = subprocess.Popen(["git", "-C", source, "archive", old], stdout=subprocess.PIPE)
        subprocess.run(["tar", "-x", "-C", old_tree + ".partial"], stdin=archive.stdout, check=True)
        if archive.wait() != 0:
            raise SystemExit("git archive %s failed" % old)
        os.rename(old_tree + ".partial", old_tree)
    return {
        "released": build(source, os.path.join(work, "released"), toolchain),
        "i686-only": build(source, os.path.join(work, "i686-only"), toolchain,
                           "-DDATL2TXT_LINE_COPY_ANY_PROCESSOR=ON"),
        old: build(old_tree, os.path.join(work, "old"), os.path.join(old_tree, "cmake",
                                                                     "toolchain-linux-i686.cmake")),
    }


def cpu_seconds(argv):
    """Runs argv in the current folder, standard output to /dev/null: the
    CPU seconds (user + system) it took. posix_spawn, so that no forked
    copy of this script is counted as the program's."""
    pid = os.posix_spawn(argv[0], argv, os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, "/dev/null", os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed (%d)" % (argv[0], os.waitstatus_to_exitcode(status)))
    return usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source, work, make_samples = (os.path.abspath(a) for a in sys.argv[1:4])
    old = sys.argv[4] if len(sys.argv) == 5 else "22cdec1"
    why = emulated()
    no_measure = ""
    if why:
        if os.environ.get("DATL2TXT_BENCH_EMULATED") != "1":
            print("i386 side by side: skipped: %s, and an emulator's timing is no measure" % why)
            return 0
        no_measure = " (UNDER AN EMULATOR: NO MEASURE)"
    os.makedirs(work, exist_ok=True)
    programs = three_programs(source, work, old)
    cp = shutil.which("cp")
    print("i386 side by side%s: CPU medians (user + system), alternating runs" % no_measure)
    print("%-13s %9s %9s %9s %9s   %-16s %-16s %s" % ("input", "released", "i686-only", old, "cp",
                                                     "released/" + old, "i686-only/" + old, "released/cp"))
    for name, samples, kind, rounds in INPUTS:
        folder = tempfile.mkdtemp(prefix="datl2txt-i386-bench-", dir=work)
        os.chdir(folder)
        try:
            subprocess.run([make_samples, os.path.join(folder, "datl.bin"), str(samples), kind], check=True,
                           stdout=subprocess.DEVNULL)
            reference = None
            for label, program in programs.items():
                cpu_seconds([program])
                with open(os.path.join(folder, "dat.txt"), "rb") as f:
                    text = f.read()
                if reference is None:
                    reference = text
                elif text != reference:
                    raise SystemExit("%s: %s's dat.txt differs from the released build's" % (name, label))
            jobs = [(label, [program]) for label, program in programs.items()]
            jobs.append(("cp", [cp, os.path.join(folder, "dat.txt"), os.path.join(folder, "copy.txt")]))
            times = {label: [] for label, _ in jobs}
            for round_number in range(rounds):
                turn = round_number % len(jobs)
                for label, argv in jobs[turn:] + jobs[:turn]:
                    times[label].append(cpu_seconds(argv))
            median = {label: statistics.median(values) for label, values in times.items()}
            ratio = lambda a, b: "%.3fx" % (median[a] / median[b]) if median[b] else "-"
            print("%-13s %8.4fs %8.4fs %8.4fs %8.4fs   %-16s %-16s %s"
                  % (name, median["released"], median["i686-only"], median[old], median["cp"],
                     ratio("released", old), ratio("i686-only", old), ratio("released", "cp")))
        finally:
            os.chdir(work)
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
