#!/usr/bin/env python3
"""The Windows program speaks its user's language, under wine, and says
truly why it failed.

language_check.py WINE_RUN ARCH EXE LINES_TSV HOLDER

Wine gives a program the interface language of the locale in LANG (and
LC_MESSAGES), when the system has that locale. EXE (WINE_RUN ARCH EXE)
must fail with status 1 and its line on standard error, a pipe: with
LANG=ja_JP.UTF-8 the Japanese line as Shift_JIS bytes, with LANG=C the
English line, each ending in CR LF. It must do so in a folder without
datl.bin, and in folders where another program (HOLDER, hold_unshared.exe)
holds datl.bin or dat.txt with no sharing, as a logger or a spreadsheet
does: the line says the file is in use, and neither file changes. The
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
from run_rules import SKIPPED, Finished, shell_status, until_judged  # noqa: E402

PATIENCE = 120
EARLIER_TEXT = b"50\r\n48\r\n500\r\n0\r\n"
SAMPLES = b"\x01\x00\x02\x00"

# Each case: its name, the file another program holds (or None), and the
# line's English template and placeholder value as the table has them.
CASES = (
    ("no datl.bin", None, "cannot open datl.bin: <reason>", "ENOENT",
     b"datl2txt: cannot open datl.bin: No such file or directory\r\n"),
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
                return bytes.fromhex(field[4])[:-1] + b"\r\n"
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
    it said so within PATIENCE seconds."""

    def __init__(self, wine_run, arch, holder, folder, name):
        self.process = subprocess.Popen([wine_run, arch, holder, name], cwd=folder, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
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

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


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


def contents(folder):
    """Every file in `folder` and its bytes."""
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def main():
    wine_run, arch, exe, tsv, holder = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], \
        sys.argv[5]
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
    print("languages: %d passed, %d failed" % (passed, failed))
    if failed:
        return 1
    return SKIPPED if passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
