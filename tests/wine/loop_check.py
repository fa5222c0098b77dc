#!/usr/bin/env python3
"""The loop over folders that each usage text shows, run as its user runs
it: by wine's cmd, as a batch file beside the Windows program.

loop_check.py WINE_RUN ARCH EXE LINES_TSV USAGE_TXT USAGE_JA_TXT

The batch file is taken from each usage text (the lines from "@echo off" to
the first blank line), saved as the text tells its user to save it (CR LF;
the Japanese one in code page 932, which cmd reads on a Japanese Windows),
as convert-all.bat beside a copy of EXE, and run with cmd /c in a tree of
folders: one without datl.bin, one with an odd length, one whose datl.bin
is a folder, and good ones. Each folder must be named before its run, the
good ones converted exactly, the failure listed at the end, and the status
1. Then a tree whose second folder's run is stopped (its datl.bin a FIFO
this check feeds, the program sent SIGINT, which wine hands it as Ctrl-C):
the loop must end there, with the status of a run ended by Ctrl-C, and the
third folder must not be converted. The stop is not judged where 32-bit
wine runs under qemu-i386 (a signal crashes qemu there). English runs with
LANG=C, Japanese with LANG=ja_JP.UTF-8 (the program's lines then Shift_JIS,
from LINES_TSV). Every run goes to run_rules.until_judged. Ends with an
"N passed, N failed" line.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_check import RUN_MARK, program_pids  # noqa: E402
from wine_prefixes import wine_under_qemu  # noqa: E402
from language_check import has_japanese_locale, japanese_line  # noqa: E402
from run_rules import Finished, checks_status, shell_status, until_judged  # noqa: E402

PATIENCE = 120
CONTROL_C_EXIT = 0xC000013A & 0xFF  # wine passes the low byte on
HEADER = b"50\r\n48\r\n500\r\n"
# Codes 976, 13143 and 32767: the lines "0", "1" and "2.61287".
SAMPLES = b"\xd0\x03\x57\x33\xff\x7f"
CONVERTED = HEADER + b"0\r\n1\r\n2.61287\r\n"

# What each language's loop says of itself, as its usage text has it.
SAID = {
    "en": {"skipped": "%s: skipped, no datl.bin", "failed": "datl2txt failed in:%s", "stopped": "stopped in %s"},
    "ja": {"skipped": "%s: datl.bin がないので飛ばします", "failed": "datl2txt が失敗したフォルダー:%s",
           "stopped": "中断しました: %s"},
}


def documented_batch(usage_text):
    """The batch file of a usage text, as its user saves it: the lines from
    "@echo off" to the first blank line, without their indent."""
    with open(usage_text, encoding="utf-8-sig") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.strip() == "@echo off")
    indent = len(lines[start]) - len(lines[start].lstrip())
    end = next(i for i in range(start, len(lines)) if not lines[i].strip())
    return "".join(line[indent:] + "\r\n" for line in lines[start:end])


def program_lines(language, tsv):
    """The program's own lines in this check's first tree, as it says them
    to a pipe in `language`."""
    if language == "en":
        return {"odd": b"datl2txt: warning: datl.bin has an odd length (usually a copy cut short);"
                       b" its last byte was ignored\r\n",
                "folder": b"datl2txt: cannot open datl.bin: Is a directory\r\n"}
    return {"odd": japanese_line(tsv, "warning: datl.bin has an odd length (usually a copy cut short); its last"
                                 " byte was ignored", ""),
            "folder": japanese_line(tsv, "cannot open datl.bin: <reason>", "EISDIR")}


def make_tree(root, exe, batch, encoding, folders):
    """`folders` (name: what its datl.bin is) under `root`, beside the batch
    file and a copy of the program."""
    shutil.copy(exe, os.path.join(root, "datl2txt.exe"))
    with open(os.path.join(root, "convert-all.bat"), "wb") as f:
        f.write(batch.encode(encoding))
    for name, content in folders:
        os.mkdir(os.path.join(root, name))
        where = os.path.join(root, name, "datl.bin")
        if content == "folder":
            os.mkdir(where)
        elif content == "fifo":
            os.mkfifo(where)
        elif content is not None:
            with open(where, "wb") as f:
                f.write(content)


def start(wine_run, arch, root, lang):
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env.update(LANG=lang, **{RUN_MARK: root})
    return subprocess.Popen([wine_run, arch, "cmd.exe", "/c", "convert-all.bat"], cwd=root, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def finished(process):
    try:
        said, _ = process.communicate(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return Finished(status=None)
    return Finished(status=shell_status(process.returncode), out=said, err=said)


def judged(once):
    """The run that until_judged lets stand and no problem yet, or None and
    the program's failure, or None and None when no run could be judged."""
    verdict = until_judged(once)
    if verdict.failure:
        return None, [verdict.failure]
    if verdict.unjudged:
        print("not judged: " + verdict.unjudged)
        return None, None
    return verdict.run, []


def remove_outputs(root, folders):
    """Every dat.txt an earlier try left in the tree."""
    for name, _ in folders:
        try:
            os.remove(os.path.join(root, name, "dat.txt"))
        except FileNotFoundError:
            pass


def dat_txt(root, name):
    try:
        with open(os.path.join(root, name, "dat.txt"), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def check_failures(wine_run, arch, exe, tsv, batch, language, lang, encoding):
    """The tree without a stop: a list of what is wrong, or None when no
    run could be judged."""
    said = SAID[language]
    lines = program_lines(language, tsv)
    folders = (("a-notes", None), ("b-odd", SAMPLES + b"\x07"), ("c-failed", "folder"), ("d-good", SAMPLES),
               ("e-good", SAMPLES))
    expected = b"".join((
        (said["skipped"] % "a-notes").encode(encoding) + b"\r\n",
        b"b-odd:\r\n", lines["odd"],
        b"c-failed:\r\n", lines["folder"],
        b"d-good:\r\n", b"e-good:\r\n",
        (said["failed"] % " c-failed").encode(encoding) + b"\r\n"))
    root = tempfile.mkdtemp(prefix="datl2txt-loop-")
    try:
        def once():
            remove_outputs(root, folders)
            return finished(start(wine_run, arch, root, lang))
        make_tree(root, exe, batch, encoding, folders)
        run, problems = judged(once)
        if run is None:
            return problems
        if run.status != 1:
            problems.append("status %s, expected 1" % run.status)
        if run.out != expected:
            problems.append("the loop said %r, expected %r" % (run.out, expected))
        for name in ("b-odd", "d-good", "e-good"):
            if dat_txt(root, name) != CONVERTED:
                problems.append("%s/dat.txt is not its samples' lines" % name)
        for name in ("a-notes", "c-failed"):
            if dat_txt(root, name) is not None:
                problems.append("%s has a dat.txt" % name)
        return problems
    finally:
        shutil.rmtree(root, ignore_errors=True)


def check_stop(wine_run, arch, exe, batch, language, lang, encoding):
    """The tree whose second run is stopped: a list of what is wrong, or
    None when no run could be judged."""
    said = SAID[language]
    folders = (("a-good", SAMPLES), ("b-stopped", "fifo"), ("c-good", SAMPLES))
    root = tempfile.mkdtemp(prefix="datl2txt-loop-")
    try:
        make_tree(root, exe, batch, encoding, folders)
        fifo = os.path.join(root, "b-stopped", "datl.bin")

        def once():
            remove_outputs(root, folders)
            # Read-write, so that opening never waits; the run then waits
            # for more samples for good.
            hold = os.open(fifo, os.O_RDWR)
            try:
                os.write(hold, SAMPLES)
                process = start(wine_run, arch, root, lang)
                deadline = time.monotonic() + PATIENCE
                caught = None
                while caught is None and process.poll() is None and time.monotonic() < deadline:
                    if dat_txt(root, "a-good") is not None and os.path.exists(os.path.join(root, "b-stopped",
                                                                                          "dat.txt")):
                        caught = next(iter(program_pids(b"datl2txt.exe", root)), None)
                    time.sleep(0.05)
                if caught is not None:
                    time.sleep(1)  # into its wait for more samples
                    os.kill(caught, signal.SIGINT)
                run = finished(process)
                if caught is None:
                    run.missed = "the stopped folder's run was never seen running"
                return run
            finally:
                os.close(hold)
        run, problems = judged(once)
        if run is None:
            return problems
        if run.status != CONTROL_C_EXIT:
            problems.append("status %s, expected %d (the low byte of STATUS_CONTROL_C_EXIT)"
                            % (run.status, CONTROL_C_EXIT))
        out = run.out
        ending = (said["stopped"] % "b-stopped").encode(encoding) + b"\r\n"
        if not (out.startswith(b"a-good:\r\nb-stopped:\r\n") and out.endswith(ending)):
            problems.append("the loop said %r, expected the two folders named, then %r" % (out, ending))
        if dat_txt(root, "a-good") != CONVERTED:
            problems.append("a-good/dat.txt is not its samples' lines")
        if dat_txt(root, "c-good") is not None:
            problems.append("c-good was converted after the stop")
        return problems
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    wine_run, arch, exe, tsv, usage, usage_ja = sys.argv[1:7]
    wine_run = os.path.abspath(wine_run)
    passed = failed = 0
    languages = [("en", usage, "C", "ascii")]
    if has_japanese_locale():
        languages.append(("ja", usage_ja, "ja_JP.UTF-8", "cp932"))
    else:
        print("NOT JUDGED the Japanese loop: the locale ja_JP.UTF-8 is missing, so wine cannot show Japanese")
    for language, text, lang, encoding in languages:
        batch = documented_batch(text)
        checks = [("failures", lambda: check_failures(wine_run, arch, exe, tsv, batch, language, lang, encoding))]
        if wine_under_qemu(arch):
            print("NOT JUDGED the %s loop's stop: 32-bit wine runs under qemu-i386 here, which fails when a"
                  " signal arrives" % language)
        else:
            checks.append(("a stop", lambda: check_stop(wine_run, arch, exe, batch, language, lang, encoding)))
        for name, check in checks:
            problems = check()
            if problems is None:
                print("NOT JUDGED the %s loop, %s" % (language, name))
            elif problems:
                print("FAIL the %s loop, %s: %s" % (language, name, "; ".join(problems)))
                failed += 1
            else:
                print("PASS the %s loop, %s" % (language, name))
                passed += 1
    print("loops: %d passed, %d failed" % (passed, failed))
    return checks_status(passed, failed)


if __name__ == "__main__":
    sys.exit(main())
