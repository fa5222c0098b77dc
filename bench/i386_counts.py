#!/usr/bin/env python3
"""The 32-bit x86 program's cost, counted in instructions.

i386_counts.py SOURCE_DIR WORK_DIR MAKE_SAMPLES PLUGIN [OLD_COMMIT]

Builds the three static 32-bit x86 programs that i386_side_by_side.py
builds (this tree as released, this tree with its line copy for any i686,
and OLD_COMMIT's, default 22cdec1) and a native build of this tree, and
runs each on the same four inputs (3,600,000 random codes, 3,600,000
samples of a realistic signal, 4,000 samples of that signal, 36,000,000
random codes, made by MAKE_SAMPLES with a fixed seed). The 32-bit programs
run under `qemu-i386 -cpu CPU -plugin PLUGIN` (bench/count_instructions.cpp)
once with a processor that has SSE2 (Conroe, a Core 2) and once with one that has
neither SSE nor SSE2 (pentium2; OLD_COMMIT's program needs SSE2, so it runs
on the first alone); the native program under valgrind's
cachegrind. An emulator's instruction count is exact and free of noise,
unlike its timing. Checks that every program wrote the same bytes, and
prints for each program and processor: the instructions of each input, the
instructions per sample past the first 3,600,000 (the difference between
the 36M and the 3.6M random inputs, over 32,400,000), and the costly
classes on the 3.6M random input (x87 control-word loads and stores,
divisions, x87 loads and stores); then the ratios the goals name.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from i386_side_by_side import INPUTS, three_programs  # noqa: E402

CPUS = [("SSE2", "Conroe"), ("pentium2", "pentium2")]
PAST = ("36M random", "3.6M random")
COUNTS = re.compile(rb"^counts: (.*)$", re.MULTILINE)


def counted(program, cpu, plugin, folder):
    """Runs `program` under qemu-i386 in `folder`: its counts by class."""
    result = subprocess.run(["qemu-i386", "-cpu", cpu, "-plugin", plugin, program], cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    fields = COUNTS.search(result.stderr).group(1).decode().split()
    return {fields[i]: int(fields[i + 1]) for i in range(0, len(fields), 2)}


def cachegrind(program, folder):
    """Runs the native `program` under cachegrind in `folder`: its
    instructions."""
    out = os.path.join(folder, "cachegrind.out")
    result = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=" + out,
                             program], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    os.remove(out)
    return {"instructions": int(re.search(rb"I\s+refs:\s+([\d,]+)", result.stderr).group(1).replace(b",", b""))}


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    source, work, make_samples, plugin = (os.path.abspath(a) for a in sys.argv[1:5])
    old = sys.argv[5] if len(sys.argv) == 6 else "22cdec1"
    os.makedirs(work, exist_ok=True)
    programs = three_programs(source, work, old)
    native = os.path.join(work, "native")
    subprocess.run(["cmake", "-S", source, "-B", native, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", native, "--target", "datl2txt"], check=True, stdout=subprocess.DEVNULL)
    # OLD_COMMIT's program needs SSE2 (it stops with SIGILL on a Pentium II).
    runs = [(label, cpu_name, program, cpu) for label, program in programs.items() for cpu_name, cpu in CPUS
            if label != old or cpu_name == "SSE2"]
    runs.append(("native", "x86-64", os.path.join(native, "datl2txt"), None))
    table = {}
    for name, samples, kind, _ in INPUTS:
        folder = tempfile.mkdtemp(prefix="datl2txt-i386-counts-", dir=work)
        try:
            subprocess.run([make_samples, os.path.join(folder, "datl.bin"), str(samples), kind], check=True,
                           stdout=subprocess.DEVNULL)
            reference = None
            for label, cpu_name, program, cpu in runs:
                table[(label, cpu_name, name)] = (counted(program, cpu, plugin, folder) if cpu
                                                   else cachegrind(program, folder))
                with open(os.path.join(folder, "dat.txt"), "rb") as f:
                    text = f.read()
                if reference is None:
                    reference = text
                elif text != reference:
                    raise SystemExit("%s: %s on %s wrote other bytes than the released build" % (name, label,
                                                                                                cpu_name))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    inputs = [name for name, _, _, _ in INPUTS]
    print("i386 counts: instructions executed, whole process (M = million); every program wrote the same bytes")
    print("%-10s %-9s %s %12s  %s" % ("program", "processor", " ".join("%13s" % n for n in inputs), "per sample",
                                      "on 3.6M random: fldcw fnstcw div x87-load x87-store"))
    per_sample = {}
    for label, cpu_name, _, cpu in runs:
        row = [table[(label, cpu_name, name)]["instructions"] for name in inputs]
        big, small = (table[(label, cpu_name, n)]["instructions"] for n in PAST)
        per_sample[(label, cpu_name)] = (big - small) / (36_000_000 - 3_600_000)
        classes = table[(label, cpu_name, "3.6M random")]
        costly = (" ".join(str(classes[c]) for c in ("fldcw", "fnstcw", "divisions", "x87-loads", "x87-stores"))
                  if cpu else "-")
        print("%-10s %-9s %s %12.2f  %s" % (label, cpu_name, " ".join("%12.2fM" % (v / 1e6) for v in row),
                                            per_sample[(label, cpu_name)], costly))
    print("ratios (goals: released/%s on SSE2 at most 1.05x for 3.6M, 1.10x for 4,000; i686-only per sample"
          " at most 1.25x released's)" % old)
    for name in inputs:
        ours = table[("released", "SSE2", name)]["instructions"]
        theirs = table[(old, "SSE2", name)]["instructions"]
        print("  released/%s on SSE2, %s: %.3fx" % (old, name, ours / theirs))
    print("  i686-only/released per sample past 3.6M, SSE2: %.3fx" % (per_sample[("i686-only", "SSE2")] /
                                                                    per_sample[("released", "SSE2")]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
