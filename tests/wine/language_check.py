#!/usr/bin/env python3
"""The Windows program speaks its user's language, under wine, and says
truly why it failed.

language_check.py WINE_RUN ARCH EXE LINES_TSV HOLDER EVERY_CODE_LINES

Wine gives a program the interface language of the locale in LANG (and
LC_MESSAGES), when the system has that locale. EXE (WINE_RUN ARCH EXE)
must fail with status 1 and its line on standard error, a pipe: with
LANG=ja_JP.UTF-8 the Japanese line as Shift_JIS bytes, with LANG=C the
English line, each ending in CR LF. It must do so in a folder without
datl.bin (the line names the folder, as wine names it), and in folders
where another program (HOLDER, hold_unshared.exe) holds datl.bin or
dat.txt with no sharing, as a logger or a spreadsheet does: the line says
the file is in use, and neither file changes. On a full disk (a small
tmpfs; root only) it says what dat.txt holds, which is whole lines, and a
hard link to the earlier dat.txt keeps its bytes. The
Japanese bytes come from LINES_TSV (tests/data/japanese-lines.tsv, fixed
data). Without the locale ja_JP.UTF-8 (tools/setup-test-machine makes it)
wine cannot show Japanese: the check is not judged (77). Every run goes to
run_rules.until_judged, which tries it again when wine, not the program,
failed. Ends with an "N passed, N failed" line.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_rules import SKIPPED, WINE_COMPLAINT, Finished, checks_status, shell_status, until_judged  # noqa: E402

PATIENCE = 120
HEADER = b"50\r\n48\r\n500\r\n"
EARLIER_TEXT = HEADER + b"0\r\n"
SAMPLES = b"\x01\x00\x02\x00"

# Each case: its name, the file another program holds (or None), and the
# line's English template and placeholder value as the table has them.
CASES = (
    ("no datl.bin", None, "cannot open datl.bin: <reason> (looked in <folder>)", "ENOENT|FOLDER",
     b"datl2txt: cannot open datl.bin: No such file or directory (looked in FOLDER)\r\n"),
    ("datl.bin held by another program", "datl.bin", "cannot open datl.bin: <reason>", "FILE_IN_USE",
     b"datl2txt: cannot open datl.bin: in use by another program\r\n"),
    ("dat.txt held by another program", "dat.txt",
     "dat.txt is in use by another run or program; it was left as it is", "",
     b"datl2txt: dat.txt is in use by another run or program; it was left as it is\r\n"),
)


def japanese_line(tsv, template, value):
    with open(tsv, encoding="utf-8") as f:
        for row in f:
            field = row.rstrip("\n").split("\t")
            if field[:3] == [template, value, "0"]:
                return bytes.fromhex(field[4]) + b"\r\n"
    raise SystemExit("no row for %r with %r in %s" % (template, value, tsv))


def has_japanese_locale():
    listing = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return "ja_jp.utf8" in listing or "ja_jp.utf-8" in listing


def environment(lang):
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env["LANG"] = lang
    return env


class Holder:
    """HOLDER holding `name` in `folder` until closed; `held` says whether
    it said so within PATIENCE seconds, and where not, `failed` whether the
    holder ended on its own (not for wine's reasons): the check's own
    helper did not work, which fails the case rather than skipping it."""

    def __init__(self, wine_run, arch, holder, folder, name):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen([wine_run, arch, holder, name], cwd=folder, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.errors)
        said = b""
        deadline = time.monotonic() + PATIENCE
        while b"held" not in said and time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 1)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 64)
                if not chunk:
                    break
                said += chunk
        self.held = b"held" in said
        self.failed = None
        if not self.held:
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        if not self.held and self.process.poll() is not None:
            self.errors.seek(0)
            err = self.errors.read()
            if not WINE_COMPLAINT.search(err.decode("utf-8", "replace")):
                self.failed = "status %d, %r" % (shell_status(self.process.returncode), err[-300:])

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.errors.close()


def run(wine_run, arch, exe, folder, lang):
    """The runner's Verdict on runs with LANG=`lang`."""
    env = environment(lang)

    def once():
        try:
            result = subprocess.run([wine_run, arch, exe], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            return Finished(status=None)
        return Finished(status=shell_status(result.returncode), err=result.stderr)
    return until_judged(once)


def wine_folder(folder):
    """`folder` as wine names it to a Windows program: on drive Z:."""
    return ("Z:" + os.path.realpath(folder).replace("/", "\\")).encode()


def sample_lines(lines_file):
    """The line of each code, by code, from the model's file."""
    with open(lines_file, "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    return {code: lines[code + 32768] + b"\r\n" for code in range(-32768, 32768)}


def full_disk(wine_run, arch, exe, tsv, lines_file):
    """The full-disk runs in English and in Japanese, with dat.txt hard
    linked to a backup: (passed, failed). None where a tmpfs cannot be
    mounted (not root)."""
    if os.geteuid() != 0:
        return None
    lines = sample_lines(lines_file)
    codes = [(i * 37 + 11) % 65536 - 32768 for i in range(200000)]
    samples = b"".join(code.to_bytes(2, "little", signed=True) for code in codes)
    passed = failed = 0
    for lang in ("ja_JP.UTF-8", "C"):
        name = "LANG=%s, a full disk, dat.txt hard linked to a backup" % lang
        folder = tempfile.mkdtemp(prefix="datl2txt-full-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "datl2txt-test", folder],
                                 stderr=subprocess.DEVNULL).returncode == 0
        if not mounted:
            shutil.rmtree(folder, ignore_errors=True)
            return None
        try:
            with open(os.path.join(folder, "datl.bin"), "wb") as f:
                f.write(samples)
            with open(os.path.join(folder, "dat.txt"), "wb") as f:
                f.write(EARLIER_TEXT)
            os.mkdir(os.path.join(folder, "backup"))
            os.link(os.path.join(folder, "dat.txt"), os.path.join(folder, "backup", "dat.txt"))
            verdict = run(wine_run, arch, exe, folder, lang)
            otherwise = verdict.said(name)
            if otherwise:
                failed += otherwise == "failed"
                continue
            with open(os.path.join(folder, "dat.txt"), "rb") as f:
                kept = f.read()
            with open(os.path.join(folder, "backup", "dat.txt"), "rb") as f:
                backup = f.read()
            count = max(kept.count(b"\n") - 3, 0)
            whole = HEADER + b"".join(lines[code] for code in codes[:count])
            if lang == "C":
                expected = ("datl2txt: error writing dat.txt: No space left on device; dat.txt holds the first %d"
                            " samples\r\n" % count).encode()
            else:
                expected = japanese_line(tsv, "error writing dat.txt: <reason>; dat.txt holds the first <count>"
                                         " samples", "ENOSPC|1391877").replace(b"1391877", str(count).encode())
            problems = []
            if verdict.run.status != 1:
                problems.append("status %s" % verdict.run.status)
            if verdict.run.err != expected:
                problems.append("standard error %r, expected %r" % (verdict.run.err, expected))
            if kept != whole or count == 0:
                problems.append("dat.txt (%d bytes) is not the whole lines of its first %d samples" % (len(kept), count))
            if backup != EARLIER_TEXT:
                problems.append("the backup's dat.txt changed (%d bytes)" % len(backup))
            if problems:
                print("FAIL %s: %s" % (name, "; ".join(problems)))
                failed += 1
            else:
                print("PASS %s: what dat.txt holds said, the backup kept" % name)
                passed += 1
        finally:
            subprocess.run(["umount", folder], stderr=subprocess.DEVNULL)
            shutil.rmtree(folder, ignore_errors=True)
    return passed, failed


def contents(folder):
    """Every file in `folder` and its bytes."""
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def main():
    wine_run, arch, exe, tsv, holder, lines_file = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], \
        sys.argv[4], sys.argv[5], sys.argv[6]
    if not has_japanese_locale():
        print("not judged: the locale ja_JP.UTF-8 is missing, so wine cannot show Japanese")
        return SKIPPED
    passed = failed = 0
    for case, held, template, value, english in CASES:
        for lang, expected, language in (("ja_JP.UTF-8", japanese_line(tsv, template, value),
                                          "Japanese, as Shift_JIS bytes"),
                                         ("C", english, "English")):
            name = "LANG=%s, %s" % (lang, case)
            folder = tempfile.mkdtemp(prefix="datl2txt-language-")
            try:
                if held:
                    for file_name, data in (("datl.bin", SAMPLES), ("dat.txt", EARLIER_TEXT)):
                        with open(os.path.join(folder, file_name), "wb") as f:
                            f.write(data)
                before = contents(folder)
                holding = Holder(wine_run, arch, holder, folder, held) if held else None
                try:
                    if holding and not holding.held and holding.failed:
                        print("FAIL %s: the holder could not hold %s (%s)" % (name, held, holding.failed))
                        failed += 1
                        continue
                    if holding and not holding.held:
                        print("NOT JUDGED %s: the holder never said that it held %s" % (name, held))
                        continue
                    verdict = run(wine_run, arch, exe, folder, lang)
                finally:
                    if holding:
                        holding.close()
                otherwise = verdict.said(name)
                if otherwise:
                    failed += otherwise == "failed"
                    continue
                status, said = verdict.run.status, verdict.run.err
                expected = expected.replace(b"FOLDER", wine_folder(folder))
                after = contents(folder)
                if status == 1 and said == expected and after == before:
                    print("PASS %s: the failure in %s" % (name, language))
                    passed += 1
                else:
                    print("FAIL %s: status %d, standard error %r, expected %r%s"
                          % (name, status, said, expected, "" if after == before else "; the files changed"))
                    failed += 1
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    on_full_disk = full_disk(wine_run, arch, exe, tsv, lines_file)
    if on_full_disk is None:
        print("NOT JUDGED the full disk: mounting a small tmpfs needs root")
    else:
        passed += on_full_disk[0]
        failed += on_full_disk[1]
    print("languages: %d passed, %d failed" % (passed, failed))
    return checks_status(passed, failed)


if __name__ == "__main__":
    sys.exit(main())
