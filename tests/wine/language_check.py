#!/usr/bin/env python3
"""The Windows program speaks its user's language, under wine.

language_check.py WINE_RUN ARCH EXE LINES_TSV

Wine gives a program the interface language of the locale in LANG (and
LC_MESSAGES), when the system has that locale. In a folder without
datl.bin, EXE (WINE_RUN ARCH EXE) must fail with status 1 and its line on
standard error, a pipe: with LANG=ja_JP.UTF-8 the Japanese line as
Shift_JIS bytes, with LANG=C the English line as ever, each ending in
CR LF. The Japanese bytes come from LINES_TSV (tests/data/japanese-lines.tsv,
fixed data). Without the locale ja_JP.UTF-8 (tools/setup-test-machine makes
it) wine cannot show Japanese: the check is not judged (77). Every run
goes to wine_runner.until_judged, which tries it again when wine, not the
program, failed. Ends with an "N passed, N failed" line.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_runner import SKIPPED, Finished, shell_status, until_judged  # noqa: E402

PATIENCE = 120
ENGLISH = b"datl2txt: cannot open datl.bin: No such file or directory\r\n"


def japanese_line(tsv):
    with open(tsv, encoding="utf-8") as f:
        for row in f:
            field = row.rstrip("\n").split("\t")
            if field[:3] == ["cannot open datl.bin: <reason>", "ENOENT", "0"]:
                return bytes.fromhex(field[4])[:-1] + b"\r\n"
    raise SystemExit("no row for the Japanese line in %s" % tsv)


def has_japanese_locale():
    listing = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return "ja_jp.utf8" in listing or "ja_jp.utf-8" in listing


def run(wine_run, arch, exe, folder, lang):
    """The runner's Verdict on runs with LANG=`lang`."""
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env["LANG"] = lang

    def once():
        try:
            result = subprocess.run([wine_run, arch, exe], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            return Finished(status=None)
        return Finished(status=shell_status(result.returncode), err=result.stderr)
    return until_judged(once)


def main():
    wine_run, arch, exe, tsv = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    if not has_japanese_locale():
        print("not judged: the locale ja_JP.UTF-8 is missing, so wine cannot show Japanese")
        return SKIPPED
    passed = failed = 0
    folder = tempfile.mkdtemp(prefix="datl2txt-language-")
    try:
        for lang, expected, name in (("ja_JP.UTF-8", japanese_line(tsv), "Japanese, as Shift_JIS bytes"),
                                     ("C", ENGLISH, "English, as ever")):
            verdict = run(wine_run, arch, exe, folder, lang)
            otherwise = verdict.said("LANG=" + lang)
            if otherwise:
                failed += otherwise == "failed"
                continue
            status, said = verdict.run.status, verdict.run.err
            if status == 1 and said == expected:
                print("PASS LANG=%s: the failure in %s" % (lang, name))
                passed += 1
            else:
                print("FAIL LANG=%s: status %d, standard error %r, expected %r" % (lang, status, said, expected))
                failed += 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("languages: %d passed, %d failed" % (passed, failed))
    if failed:
        return 1
    return SKIPPED if passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
