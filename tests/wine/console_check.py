#!/usr/bin/env python3
"""The Windows program on a console, under wine.

console_check.py WINE_RUN ARCH EXE LINES_FILE messages|ctrl-c|ctrl-c-stalled|ctrl-c-prompt[-ja]

Runs EXE under wine (WINE_RUN ARCH EXE) on a pseudo-terminal, which wine
turns into a console for it, in a new scratch folder.

messages: a datl.bin of 720,000 samples; the terminal must show exactly
"データ変換中...", "10% 完了" and "20% 完了", each on a line of its own,
as Japanese (the program writes them for the console itself), and the run
ends with status 0.

ctrl-c: a datl.bin of 36,044,800 samples (every code in order, 550 times).
Once dat.txt has grown past 1 MB, this run's program is held (SIGSTOP; other
tests run the same program at the same time), the byte
0x03 is typed, and the program goes on (SIGCONT): it must end with
STATUS_CONTROL_C_EXIT, show
"datl2txt: interrupted; dat.txt holds the first N samples" on the console,
and leave in dat.txt exactly the header and the lines of those N samples,
all whole. The expected lines come from LINES_FILE (every code's line, from
the independent model).

ctrl-c-stalled: datl.bin is a FIFO that this check holds open after
writing 30,000 samples (more than one block of text, so that some has
reached dat.txt), so that the run waits for more for good; once the
start message shows, 0x03 is typed. The run cannot act on it, so the
program's console handler must end the process itself after its wait,
with STATUS_CONTROL_C_EXIT: never 0, which is what the system's default
action gives under wine. Before it ends the process it says what the
stop left, as the run would have: "datl2txt: interrupted; dat.txt holds
the first N samples", N being the whole sample lines that dat.txt holds
(less the header; 0 when the header is not whole), with "; its last line
may be incomplete" exactly when dat.txt ends in part of a line.

ctrl-c-prompt: no datl.bin, so the run fails; alone on its console, the
program shows its key prompt, and 0x03 is typed there: the process must
end at once with the failure's status, 1 (a handler that did not know of
the failure would wait and end it with STATUS_CONTROL_C_EXIT). A run on a
console that wine did not give it alone shows no prompt and is not judged;
a run that shows the prompt of the other language fails.

redirected-out: run through cmd as `datl2txt.exe > log.txt` with a datl.bin
of 720,000 samples, its standard error still the console: log.txt must
hold the start and two progress messages as Shift_JIS bytes, exactly, and
the run end with status 0. redirected-err: run as `datl2txt.exe 2>
err.txt` without datl.bin, standard output still the console: err.txt
must hold the failure's line, CR LF, and the run end with status 1.
redirected-warning: run as `datl2txt.exe 2> err.txt` with a datl.bin of
720,000 samples and a lone byte: the console must show the start and two
progress messages as Japanese (each stream's form is its own handle's),
err.txt hold the odd-length warning, CR LF, and the run end with status 0.

Runs are in English (LANG=C.UTF-8). A mode ending in -ja runs with
LANG=ja_JP.UTF-8, which wine takes as a Japanese interface language: the
program's lines and key prompt must then show in Japanese (without the
locale ja_JP.UTF-8 on this system, wine cannot, and the check is not
judged).

Where 32-bit wine runs under qemu-i386 (a kernel without 32-bit support),
the emulator itself fails when a console control event arrives, so ctrl-c
is not judged there at all (exit 77). Each run goes to
run_rules.until_judged, which tries again when wine, not the program,
failed, and says when a run's failure is the program's (three runs that
failed with nothing on the terminal; for ctrl-c-stalled, a run that did
not end by itself after Ctrl-C, or three whose status wine took away). Runs
that missed what this check needs (ended before Ctrl-C could be typed; no
key prompt, when wine gave the program no console of its own) are tried
again too. When no run could be judged, the check says so and exits 77
(skipped). Exit status 0 when the program did right, 1 when not.
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_rules import NOT_RUN, SKIPPED, Finished, shell_status, until_judged  # noqa: E402
from wine_prefixes import processes_with, wine_under_qemu  # noqa: E402

CONTROL_C_EXIT = 0xC000013A & 0xFF  # wine passes the low byte on
START = "データ変換中..."
# The texts that differ by language, as the console shows them; the
# failure's "%s" is the folder the run looked in, as wine names it.
TEXTS = {
    "en": {"locale": "C.UTF-8", "prompt": "Press any key to close...",
           "failure": "datl2txt: cannot open datl.bin: No such file or directory (looked in %s)\n",
           "holds": "datl2txt: interrupted; dat.txt holds the first %d samples%s\n",
           "odd": "datl2txt: warning: datl.bin has an odd length (usually a copy cut short); its last byte was"
                  " ignored\n",
           "torn": "; its last line may be incomplete"},
    "ja": {"locale": "ja_JP.UTF-8", "prompt": "何かキーを押すとこのウィンドウを閉じます...",
           "failure": "datl2txt: datl.bin を開けません: ファイルまたはフォルダーがありません (探したフォルダー: %s)\n",
           "holds": "datl2txt: 中断しました。dat.txt には最初の %d 個のサンプルしかありません%s\n",
           "odd": "datl2txt: 警告: datl.bin のバイト数が奇数です (多くの場合、コピーが途中で中断されたためです)。"
                  "最後の 1 バイトは無視しました\n",
           "torn": "。dat.txt の最後の行は途中で切れているかもしれません"},
}
HEADER = b"50\r\n48\r\n500\r\n"
EARLIER_TEXT = HEADER + b"0\r\n1\r\n"
REPEATS = 550
STALLED_SAMPLES = 30000
# Wide enough for every line the program shows, so that none wraps.
TERMINAL_COLUMNS = 240
# The prompt and failure each language's run must not show.
OTHER = {"en": "ja", "ja": "en"}
PATIENCE = 120  # seconds for one run, start to end; a run takes a few


# Unix signals that end a wine process by a crash of wine's own.
WINE_CRASH_SIGNALS = (signal.SIGSEGV, signal.SIGBUS, signal.SIGABRT, signal.SIGILL, signal.SIGFPE)

# Set in the environment of each run, so that only this check's own program
# is held: other tests (and other users) run the same program at the same
# time.
RUN_MARK = "DATL2TXT_CONSOLE_CHECK_RUN"


def program_pids(exe_name, work_dir):
    """The processes running the Windows program itself in this check's run
    (wine names them by the program's Windows path; the run's mark in the
    environment tells them from other runs of the same program)."""
    found = []
    for pid in processes_with(RUN_MARK, work_dir):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv0 = f.read().split(b"\0")[0]
        except OSError:
            continue
        if argv0.replace(b"\\", b"/").lower().endswith(exe_name):
            found.append(pid)
    return found


def screen_text(raw):
    """What the terminal shows, without wine's cursor and erase sequences;
    a move right (which wine writes for blanks) as blanks."""
    text = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or b"1"), raw)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text)
    return text.replace(b"\r", b"")


# How long a failed run that is still running may show its failure without
# its key prompt: the prompt comes with the failure, and its wait after it.
PROMPT_SECONDS = 5
# How soon Ctrl-C at the key prompt must end the run: the run ends itself
# at once; the handler's own ending would come a second later.
PROMPT_ENDS_WITHIN = 0.8


def run_once(wine_run, arch, command, work_dir, interrupt, shown_first=(), locale="C.UTF-8", failure=None):
    """One run of `command` (the program, or cmd and its arguments),
    interrupted if asked (once dat.txt passes 1 MB, or, given `shown_first`,
    once the terminal shows one of those texts, or `failure` has shown for
    PROMPT_SECONDS with none of them while the run goes on, waiting without
    its prompt): (exit status, what the terminal showed, whether the program
    was caught running to be interrupted, whether one of `shown_first`
    showed before that, seconds from Ctrl-C to the end or None)."""
    on_text = bool(shown_first)
    exe = command[0] if len(command) == 1 else command[-1]
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work_dir)
        os.environ.pop("LANGUAGE", None)
        os.environ.pop("LC_MESSAGES", None)
        os.environ["LANG"] = locale
        os.environ["LC_ALL"] = locale
        os.environ[RUN_MARK] = work_dir
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, TERMINAL_COLUMNS, 0, 0))
            os.execv(wine_run, [wine_run, arch] + list(command))
        finally:
            os._exit(NOT_RUN)
    shown = bytearray()
    deadline = time.monotonic() + PATIENCE
    exe_name = os.path.basename(exe.replace("\\", "/")).lower().encode()
    dat_txt = os.path.join(work_dir, "dat.txt")

    def pump(seconds):
        end = min(time.monotonic() + seconds, deadline)
        while time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.005)
            if ready:
                try:
                    got = os.read(fd, 4096)
                except OSError:
                    return False
                if not got:
                    return False
                shown.extend(got)
        return True

    caught = []
    seen = False
    failure_shown_at = None
    while on_text and time.monotonic() < deadline:
        screen = screen_text(bytes(shown))
        if any(text.encode() in screen for text in shown_first):
            caught = [pid]
            seen = True
            break
        if failure and failure_shown_at is None and failure.encode() in screen:
            failure_shown_at = time.monotonic()
        if failure_shown_at is not None and time.monotonic() - failure_shown_at > PROMPT_SECONDS:
            caught = [pid]
            break
        if not pump(0.01):
            break
    while interrupt and not on_text and time.monotonic() < deadline:
        try:
            size = os.path.getsize(dat_txt)
        except OSError:
            size = 0
        if size > 1_000_000:
            caught = program_pids(exe_name, work_dir)
            for p in list(caught):
                try:
                    os.kill(p, signal.SIGSTOP)
                except ProcessLookupError:
                    caught.remove(p)
            break
        if not pump(0.001):
            break
    typed_at = None
    if interrupt and (caught or not on_text):
        typed_at = time.monotonic()
        os.write(fd, b"\x03")
        pump(0.3)  # the console takes the key and queues the event
    for p in caught if not on_text else []:
        try:
            os.kill(p, signal.SIGCONT)
        except ProcessLookupError:
            pass
    while pump(0.1):
        pass
    # The terminal reads as closed a moment before the run can be collected:
    # wait for it until the deadline, not just once.
    while True:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended or time.monotonic() >= deadline:
            break
        time.sleep(0.01)
    if ended == 0:
        os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        return None, bytes(shown), bool(caught), seen, None
    after = None if typed_at is None else time.monotonic() - typed_at
    os.close(fd)
    return os.waitstatus_to_exitcode(status), bytes(shown), bool(caught), seen, after


def has_locale(name):
    """Whether this system has the locale `name` (as `locale -a` spells it)."""
    wanted = name.lower().replace("utf-8", "utf8")
    listing = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return wanted in (entry.replace("utf-8", "utf8") for entry in listing)


def expected_prefix(lines_text, samples):
    """The header and the lines of the first `samples` samples of datl.bin."""
    lines = lines_text.split(b"\r\n")[:-1]
    per_repeat = len(lines)
    whole, rest = divmod(samples, per_repeat)
    return HEADER + lines_text * whole + b"".join(line + b"\r\n" for line in lines[:rest])


def write_samples(path, count):
    """`count` samples: every code in order, over and over."""
    every_code = b"".join(code.to_bytes(2, "little", signed=True) for code in range(-32768, 32768))
    with open(path, "wb") as f:
        whole, rest = divmod(count, 65536)
        for _ in range(whole):
            f.write(every_code)
        f.write(every_code[:2 * rest])


def judge_messages(status, screen, kept, lines_text, texts):
    """What is wrong with a run that showed its messages, if anything."""
    failures = []
    if status != 0:
        failures.append("exit status %d, expected 0" % status)
    expected = "データ変換中...\n10% 完了\n20% 完了\n".encode()
    if screen.lstrip(b"\n") != expected:
        failures.append("the terminal shows %r, expected %r" % (screen[-300:], expected))
    if kept != expected_prefix(lines_text, 720000):
        failures.append("dat.txt is not every sample's line")
    return failures, "the start message and two progress messages, as Japanese, each on its line"


def judge_interruption(status, screen, kept, lines_text, texts):
    """What is wrong with an interrupted run, if anything."""
    failures = []
    match = re.search(rb"datl2txt: interrupted; dat\.txt holds the first (\d+) samples\n", screen)
    if status != CONTROL_C_EXIT:
        failures.append("exit status %d, expected %d (STATUS_CONTROL_C_EXIT)" % (status, CONTROL_C_EXIT))
    if "データ変換中...".encode() not in screen:
        failures.append("the start message is not on the console as Japanese")
    if not match:
        failures.append("no interruption line on the console; its last bytes: %r" % screen[-300:])
        return failures, ""
    samples = int(match.group(1))
    expected = expected_prefix(lines_text, samples)
    if kept != expected:
        at = next((i for i, (a, b) in enumerate(zip(kept, expected)) if a != b), min(len(kept), len(expected)))
        failures.append("dat.txt (%d bytes) is not the first %d samples' lines (%d bytes); "
                        "they differ at byte %d" % (len(kept), samples, len(expected), at))
    return failures, "interrupted after %d samples; dat.txt whole; status STATUS_CONTROL_C_EXIT" % samples


def judge_stalled(status, screen, kept, lines_text, texts):
    """What is wrong with a run interrupted while it waited for good: fed
    STALLED_SAMPLES samples of code 1, it holds what reached dat.txt."""
    failures = []
    if status != CONTROL_C_EXIT:
        failures.append("exit status %d, expected %d (STATUS_CONTROL_C_EXIT)" % (status, CONTROL_C_EXIT))
    code_1_line = lines_text.split(b"\r\n")[32768 + 1] + b"\r\n"
    if not (HEADER + code_1_line * STALLED_SAMPLES).startswith(kept):
        failures.append("dat.txt (%d bytes) is not the start of the run's text" % len(kept))
    whole_lines = kept.count(b"\n")
    samples = max(whole_lines - 3, 0)
    torn = texts["torn"] if kept and not kept.endswith(b"\n") else ""
    expected = (texts["holds"] % (samples, torn)).encode()
    if expected not in screen:
        failures.append("the console does not show %r; its last bytes: %r" % (expected, screen[-300:]))
    return failures, ("ended by its handler with STATUS_CONTROL_C_EXIT while it waited for more samples,"
                      " saying what dat.txt holds (%d samples)" % samples)


def judge_prompt(status, screen, kept, lines_text, texts):
    """What is wrong with a failed run whose key prompt got Ctrl-C."""
    failures = []
    if status != 1:
        failures.append("exit status %d, expected 1 (the failure's, at once)" % status)
    if texts["failure"].encode() not in screen:
        failures.append("the failure is not on the console; its last bytes: %r" % screen[-300:])
    if texts["prompt"].encode() not in screen:
        failures.append("the key prompt %r is not on the console; its last bytes: %r"
                        % (texts["prompt"], screen[-300:]))
    return failures, "Ctrl-C at the key prompt ended the failed run at once with its status, 1"


START_SJIS = "データ変換中...\r\n".encode("cp932")


def judge_redirected_out(status, screen, kept, lines_text, texts, redirected):
    """What is wrong with a run whose standard output cmd sent to a file."""
    failures = []
    if status != 0:
        failures.append("exit status %d, expected 0" % status)
    expected = ("データ変換中...\r\n10% 完了\r\n20% 完了\r\n").encode("cp932")
    if redirected != expected:
        failures.append("log.txt holds %r, expected %r" % (redirected[-300:], expected))
    if kept != expected_prefix(lines_text, 720000):
        failures.append("dat.txt is not every sample's line")
    return failures, "the start and progress messages in log.txt as Shift_JIS, the run whole"


def judge_redirected_err(status, screen, kept, lines_text, texts, redirected):
    """What is wrong with a failed run whose standard error cmd sent to a
    file."""
    failures = []
    if status != 1:
        failures.append("exit status %d, expected 1" % status)
    expected = texts["failure"].replace("\n", "\r\n").encode("cp932")
    if redirected != expected:
        failures.append("err.txt holds %r, expected %r" % (redirected[-300:], expected))
    return failures, "the failure in err.txt as Shift_JIS, status 1"


def judge_redirected_warning(status, screen, kept, lines_text, texts, redirected):
    """What is wrong with a run whose standard error cmd sent to a file and
    whose standard output is the console."""
    failures, _ = judge_messages(status, screen, kept, lines_text, texts)
    expected = texts["odd"].replace("\n", "\r\n").encode("cp932")
    if redirected != expected:
        failures.append("err.txt holds %r, expected %r" % (redirected[-300:], expected))
    return failures, "the messages on the console as Japanese, the warning in err.txt, status 0"


def main():
    wine_run, arch, exe, lines_file, mode = sys.argv[1:6]
    wine_run = os.path.abspath(wine_run)
    language = "ja" if mode.endswith("-ja") else "en"
    mode = mode[:-len("-ja")] if language == "ja" else mode
    texts = TEXTS[language]
    if language == "ja" and not has_locale(texts["locale"]):
        print("not judged: the locale %s is missing, so wine cannot show Japanese" % texts["locale"])
        return SKIPPED
    stalled = mode == "ctrl-c-stalled"
    # A plain Ctrl-C run replaces an earlier dat.txt that has a hard link
    # (a backup made with cp -al), which must keep its bytes.
    linked = mode == "ctrl-c"
    prompt = mode == "ctrl-c-prompt"
    interrupt = mode in ("ctrl-c", "ctrl-c-stalled", "ctrl-c-prompt")
    # The file cmd sends one standard stream to, the other still the console.
    redirected = {"redirected-out": "log.txt", "redirected-err": "err.txt", "redirected-warning": "err.txt"}.get(mode)
    shown_first = ((START,) if stalled else (texts["prompt"], TEXTS[OTHER[language]]["prompt"]) if prompt
                   else ())
    command = [exe]
    if interrupt and wine_under_qemu(arch):
        # Seen every time on such a machine, with the program held or not:
        # qemu crashing on a signal, wine's own unhandled exceptions, glibc
        # aborting on corrupted memory inside wine -- nothing that says
        # anything about the program. The 64-bit run judges the same code.
        print("not judged: 32-bit wine runs under qemu-i386 here, which fails"
              " when a console control event arrives")
        return SKIPPED
    with open(lines_file, "rb") as f:
        lines_text = f.read()
    work_dir = tempfile.mkdtemp(prefix="datl2txt-console-")
    texts = dict(texts, failure=texts["failure"] % ("Z:" + os.path.realpath(work_dir).replace("/", "\\")))
    if redirected:
        # cmd runs the program from the folder, by a name that needs no quotes.
        shutil.copy(exe, os.path.join(work_dir, "datl2txt.exe"))
        command = ["cmd.exe", "/c", "datl2txt.exe %s> %s" % ("" if mode == "redirected-out" else "2", redirected)]
    odd = mode == "redirected-warning"
    hold = None
    if stalled:
        pass  # each try gets a FIFO of its own (run_and_see)
    elif not prompt and mode != "redirected-err":
        write_samples(os.path.join(work_dir, "datl.bin"), REPEATS * 65536 if interrupt else 720000)
        if odd:
            with open(os.path.join(work_dir, "datl.bin"), "ab") as f:
                f.write(b"\x01")
    last_screen = []
    prompt_in_time = []

    def run_and_see():
        try:
            os.remove(os.path.join(work_dir, "dat.txt"))
        except FileNotFoundError:
            pass
        if linked:
            backup = os.path.join(work_dir, "backup")
            shutil.rmtree(backup, ignore_errors=True)
            os.mkdir(backup)
            with open(os.path.join(work_dir, "dat.txt"), "wb") as f:
                f.write(EARLIER_TEXT)
            os.link(os.path.join(work_dir, "dat.txt"), os.path.join(backup, "dat.txt"))
        nonlocal hold
        if stalled:
            # A FIFO of its own for each try: an earlier try's samples that
            # its run never read would fill this one's, and the write wait.
            if hold is not None:
                os.close(hold)
            fifo = os.path.join(work_dir, "datl.bin")
            try:
                os.remove(fifo)
            except FileNotFoundError:
                pass
            os.mkfifo(fifo)
            # Read-write, so that opening never waits; the run's reads then
            # wait for more for good once these samples are taken.
            hold = os.open(fifo, os.O_RDWR)
            os.write(hold, b"\x01\x00" * STALLED_SAMPLES)
        if redirected:
            try:
                os.remove(os.path.join(work_dir, redirected))
            except FileNotFoundError:
                pass
        status, shown, caught, seen, after = run_once(wine_run, arch, command, work_dir, interrupt, shown_first,
                                               texts["locale"], texts["failure"] if prompt else None)
        prompt_in_time[:] = [seen]
        screen = screen_text(shown)
        last_screen[:] = [screen]
        missed = None
        said = None
        if redirected:
            try:
                with open(os.path.join(work_dir, redirected), "rb") as f:
                    said = f.read()
            except FileNotFoundError:
                said = b""
        if status is not None and shell_status(status) - 128 in WINE_CRASH_SIGNALS:
            # A Windows program that crashes ends with its exception's code
            # (0xC0000005 gives 5), never by a Unix signal: this is wine's
            # own process dying (32-bit wine, now and then, as a run ends).
            missed = "wine's own process died of signal %d" % (shell_status(status) - 128)
        elif interrupt and status == 0 and not caught:
            missed = "the run ended before it could be interrupted"
        elif prompt and not caught:
            # Only where nothing shows a prompt: the program that shows the
            # other language's prompt, or shows one too late, is judged.
            missed = "no key prompt: wine did not give the program a console of its own"
        late = None
        if prompt and caught and after is not None and after > PROMPT_ENDS_WITHIN:
            late = "the run ended %.1f s after Ctrl-C at the key prompt" % after
        return Finished(status=None if status is None else shell_status(status), late=late,
                        out=said or b"", screen=screen.decode("utf-8", "replace"),
                        owes_its_end=stalled and caught, missed=missed)

    try:
        verdict = until_judged(run_and_see)
        if verdict.failure:
            print("FAILED: " + verdict.failure)
            return 1
        if verdict.unjudged:
            print("not judged: " + verdict.unjudged)
            return SKIPPED
        try:
            with open(os.path.join(work_dir, "dat.txt"), "rb") as f:
                kept = f.read()
        except FileNotFoundError:
            kept = b""
        if redirected:
            judge = {"redirected-out": judge_redirected_out, "redirected-err": judge_redirected_err,
                     "redirected-warning": judge_redirected_warning}[mode]
            failures, success = judge(verdict.run.status, last_screen[0], kept, lines_text, texts, verdict.run.out)
        else:
            judge = (judge_stalled if stalled else judge_prompt if prompt else
                     judge_interruption if interrupt else judge_messages)
            failures, success = judge(verdict.run.status, last_screen[0], kept, lines_text, texts)
        if prompt and not prompt_in_time[0]:
            failures.append("no key prompt within %d s of the failure while the run went on" % PROMPT_SECONDS)
        if linked:
            with open(os.path.join(work_dir, "backup", "dat.txt"), "rb") as f:
                backup = f.read()
            if backup != EARLIER_TEXT:
                failures.append("the hard link backup/dat.txt to the earlier dat.txt changed (%d bytes)"
                                % len(backup))
            success += "; the earlier dat.txt's hard link kept its bytes"
        if failures:
            print("FAILED: " + "; ".join(failures))
            return 1
        print(success)
        return 0
    finally:
        if hold is not None:
            os.close(hold)
        shutil.rmtree(work_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
