#!/usr/bin/env python3
"""The one runner for everything under wine.

It alone starts wine: it makes the prefixes, starts and warms up their
servers, runs a program, tries again when wine (or qemu) rather than the
program failed, and gives the two statuses that say a run said nothing
about the program:

  NOT_RUN (125)   wine never started the program, or the machine was too
                  slow for the run to end within its limit; CTest reports
                  the test as skipped.
  SKIPPED (77)    a check could not judge any run (the same reasons);
                  CTest reports it as skipped.
  TRIES           how often anything is tried when wine, not the program,
                  failed.

A check passes only its own judgement of a finished run: it hands
`until_judged` a function that runs the program once, and gets back a run
to judge, the program's failure, or why no run could be judged.

Two set-ups, each with a prefix of its own under DATL2TXT_WINE_DIR
(default build/wine in the source tree):
  x86  32-bit wine (Debian's wine32:i386), whose Linux side runs under
       qemu-i386 on kernels without 32-bit support, with the preload
       library from noreplace_preload.c;
  x64  wine64, started directly, so that it never goes through the 32-bit
       loader that /usr/bin/wine prefers once wine32 is installed.

Commands (tests/wine/wine-run is `run`):
  wine_runner.py run ARCH PROGRAM [ARG...]   run one program under wine
  wine_runner.py run ARCH --until-judged PROGRAM [ARG...]
                                             run it until a run can be judged
  wine_runner.py stop ARCH                   end every process of ARCH's prefix
  wine_runner.py missing ARCH                why ARCH cannot run programs, or nothing
  wine_runner.py make-prefix ARCH            make ARCH's prefix unless it is ready
  wine_runner.py build-preload x86           build the preload library for 32-bit wine
  wine_runner.py tries                       print TRIES (read by the build)
"""

import fcntl
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

NOT_RUN = 125
SKIPPED = 77
TRIES = 3

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STATE_DIR = os.environ.get("DATL2TXT_WINE_DIR") or os.path.join(SOURCE_DIR, "build", "wine")
PRELOAD_NAME = "libdatl2txt-noreplace.so"
WINESERVER = "/usr/lib/wine/wineserver64"
LOADERS = {"x86": "/usr/lib/wine/wine", "x64": "/usr/lib/wine/wine64"}
# No Mono, no Gecko, no crash dialog or debugger.
DLL_OVERRIDES = "mscoree,mshtml=;winedbg.exe=d"
READY_MARK = ".datl2txt-prefix-ready"
# Changes whenever the way a prefix is made changes, so that no prefix made
# the old way is reused.
PREFIX_RECIPE = "wineboot -i, " + DLL_OVERRIDES

# What wine or qemu print when they, not the program, fail: wine could not
# start the program ("wine: failed to open ...", "wine: could not load ...",
# "wine: cannot find ..."), its link to its server broke ("wine client
# error:..."), or the emulator failed ("qemu: uncaught target signal ...").
WINE_COMPLAINT = re.compile(r"^(wine: (failed|could not|cannot) |wine client error|qemu: )", re.MULTILINE)

# GoogleTest's closing lines: "[==========] N tests from M test suites ran."
# then "[  PASSED  ] N tests." and, if any failed, "[  FAILED  ] ...".
_SUMMARY_START = re.compile(r"^\[==========\] .* ran\.", re.MULTILINE)
_PASSED = re.compile(r"^\[  PASSED  \] ", re.MULTILINE)
_FAILED = re.compile(r"^\[  FAILED  \] ", re.MULTILINE)


def say(text):
    print("wine_runner: " + text, file=sys.stderr, flush=True)


def seconds_from(name, default):
    return float(os.environ.get(name) or default)


# ---------------------------------------------------------------------------
# What a run says about the program


def summary_of(out):
    """'passed' or 'failed' once GoogleTest's whole summary is in `out`
    (standard output, text); None while it is not."""
    start = _SUMMARY_START.search(out)
    if not start:
        return None
    rest = out[start.end():]
    if _FAILED.search(rest):
        return "failed"
    return "passed" if _PASSED.search(rest) else None


def only_wine_complaints(err):
    """Whether standard error holds nothing but wine's or qemu's own
    complaints (or nothing at all)."""
    return all(WINE_COMPLAINT.match(line) for line in err.splitlines() if line.strip())


def killed_by_wine(status):
    """Whether a run's status -- a shell's (128 + N) or Python's (-N) -- is
    death by SIGKILL. Wine's server sends SIGKILL to a process whose exit
    takes more than a moment after its last thread ended (often, under
    qemu-i386 on a busy machine); the program's own status is lost then. A
    Windows program has no way to end itself with SIGKILL."""
    return status in (128 + signal.SIGKILL, -signal.SIGKILL)


def shell_status(status):
    """A status as a shell gives it: 128 + N for death by signal N."""
    return 128 - status if status < 0 else status


def describe(status):
    """A shell's exit status in words: 'status N' or 'signal SIGNAME'."""
    if 128 < status < 128 + 65:
        try:
            return "signal " + signal.Signals(status - 128).name
        except ValueError:
            pass
    return "status %d" % status


def judge_test_program(status, out, err, ending, listing=False):
    """One run of a GoogleTest program under wine: (status to give, try
    again?, a line to say or None).

    status   the exit status of the wine process as a shell gives it;
    out, err its standard output and error (text);
    ending   'ended' (by itself), 'lingered' (ended because it went on after
             its summary) or 'too-slow' (ended at the time limit);
    listing  whether the run only listed the tests (--gtest_list_tests).

    A run that printed its whole summary is judged by the summary alone,
    however its wine process ended afterwards. A FAILED summary is always a
    failure. Without a summary: a failed run that printed nothing, with
    nothing but wine's complaints on standard error, was never started by
    wine (GoogleTest prints before anything else), and is tried again; a
    listing that did not end well is tried again; a run ended at the time
    limit was too slow here. Everything else is the program's own result."""
    summary = None if listing else summary_of(out)
    if summary is not None:
        verdict = 0 if summary == "passed" else 1
        if ending == "lingered":
            return verdict, False, ("the wine process went on after the program's summary and was ended; "
                                    "the summary (%s) decides" % summary.upper())
        if ending == "too-slow":
            return verdict, False, ("the wine process was still running at the time limit after the program's "
                                    "summary; the summary (%s) decides" % summary.upper())
        if status != verdict:
            return verdict, False, ("the wine process ended with %s after the program's summary (wine's server "
                                    "ends a process whose exit is slow); the summary (%s) decides"
                                    % (describe(status), summary.upper()))
        return verdict, False, None
    if ending == "too-slow":
        return NOT_RUN, False, "too slow here: the program did not finish within the time limit; not run"
    if status != 0 and not out.strip() and only_wine_complaints(err):
        return NOT_RUN, True, "the program printed nothing and ended with %s: wine did not start it" % describe(status)
    if listing and status != 0:
        return status, True, "listing the tests ended with %s" % describe(status)
    return status, False, None


@dataclass
class Finished:
    """One run of a program under wine, as a check saw it."""
    status: int = None          # as a shell gives it (128 + N); None: not ended within the check's time
    out: bytes = b""            # standard output, where the check took it
    err: bytes = b""            # standard error, where the check took it
    screen: str = ""            # a console's text (escape sequences removed), for runs on a terminal
    owes_its_end: bool = False  # the program itself had to end this run (Ctrl-C to a run that waits for good)
    missed: str = None          # the check's own word that this run missed what it checks, and why
    writer: int = None          # the status of a program that fed the run's input, where one did
    converted: bytes = b""      # what the run left in dat.txt, where the check reads it


# Ways a run can say nothing about the program.
TOO_SLOW = "too slow here"
NOT_STARTED = "wine did not start the program"
STATUS_LOST = "wine's server ended the process with SIGKILL, so its status is lost"
WINE_FAILED = "wine itself failed"
SILENT = "the run failed with nothing shown at all"


def fault_of(run):
    """Why `run` (a Finished) says nothing about the program, as (kind,
    words), or None when the check may judge it."""
    if run.status is None:
        return TOO_SLOW, TOO_SLOW
    if run.status == NOT_RUN:
        return NOT_STARTED, NOT_STARTED
    if killed_by_wine(run.status):
        return STATUS_LOST, STATUS_LOST
    # A complaint of wine's is wine's failure only when nothing of the
    # program came before it: one that comes with or after the program's
    # own text belongs to the program's run.
    complaint = WINE_COMPLAINT.search(run.screen)
    if complaint and not run.screen[:complaint.start()].replace("^C", "").strip():
        return WINE_FAILED, "%s: %r" % (WINE_FAILED, run.screen[complaint.start():].split("\n")[0][:100])
    err = run.err.decode("utf-8", "replace")
    if err.strip() and only_wine_complaints(err):
        return WINE_FAILED, "%s: %r" % (WINE_FAILED, err.strip().split("\n")[0][:100])
    # The program says something whenever it fails: a failed run that shows
    # nothing anywhere had no console or streams from wine (seen once in
    # about a hundred runs of wine64) -- or a broken program, when it
    # happens every time.
    if run.status != 0 and not run.out.strip() and not run.err.strip() and not run.screen.replace("^C", "").strip():
        return SILENT, "%s (%s)" % (SILENT, describe(run.status))
    if run.missed:
        return "missed", run.missed
    return None


@dataclass
class Verdict:
    run: Finished = None   # a run the check judges
    failure: str = None    # the program's failure, found by the runner
    unjudged: str = None   # why no run could be judged

    def said(self, name):
        """For a check of several cases: prints "FAIL name: ..." or "NOT
        JUDGED name: ..." and returns "failed" or "unjudged" when there is
        no run to judge; None when there is."""
        if self.failure:
            print("FAIL %s: %s" % (name, self.failure))
            return "failed"
        if self.unjudged:
            print("NOT JUDGED %s: %s" % (name, self.unjudged))
            return "unjudged"
        return None


def until_judged(run_once, say_try=print):
    """Calls run_once() (which runs the program once and returns a
    Finished) until a run can be judged, at most TRIES times.

    A run that says nothing about the program is tried again, except one
    that was too slow here (a slow machine stays slow). What repeats on
    every try is the program's failure where the program itself is to
    blame: a failed run that never shows anything, and a run that had to
    end itself and every time lost its status to wine's SIGKILL (wine ends
    a process when its console goes; a program that ends itself gives its
    own status). A run that had to end itself and did not end in time
    fails at once."""
    kinds = []
    for attempt in range(1, TRIES + 1):
        run = run_once()
        fault = fault_of(run)
        if fault is None:
            return Verdict(run=run)
        kind, words = fault
        if kind == TOO_SLOW:
            if run.owes_its_end:
                return Verdict(failure="the run did not end by itself within its time")
            return Verdict(unjudged=words)
        say_try("try %d of %d: %s" % (attempt, TRIES, words))
        kinds.append((kind, run.owes_its_end))
    if all(kind == SILENT for kind, _ in kinds):
        return Verdict(failure="%d runs in a row failed with nothing shown at all" % TRIES)
    if all(kind == STATUS_LOST and owed for kind, owed in kinds):
        return Verdict(failure="%d runs in a row never ended with a status of their own" % TRIES)
    return Verdict(unjudged="no run could be judged in %d tries (see above)" % TRIES)


# ---------------------------------------------------------------------------
# The prefixes and their servers


def prefix_of(arch):
    return os.path.join(STATE_DIR, "prefix-" + arch)


def environment(arch, prefix=None):
    """The environment for running programs in ARCH's prefix."""
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix or prefix_of(arch), WINELOADER=LOADERS[arch], WINESERVER=WINESERVER,
               WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES)
    env.pop("WINEARCH", None)
    # The dynamic loader expands $LIB to lib/i386-linux-gnu in 32-bit
    # processes (the real library) and to lib/x86_64-linux-gnu in 64-bit ones
    # such as qemu-i386 and wineserver (an empty library).
    if os.path.isfile(preload_path("i386-linux-gnu")):
        env["LD_PRELOAD"] = os.path.join(STATE_DIR, "preload", "$LIB", PRELOAD_NAME)
    else:
        env.pop("LD_PRELOAD", None)
    return env


def preload_path(lib):
    """The preload library for the loader's library folder `lib`
    (i386-linux-gnu or x86_64-linux-gnu; `$LIB` in LD_PRELOAD picks it)."""
    return os.path.join(STATE_DIR, "preload", "lib", lib, PRELOAD_NAME)


def build_preload():
    """Builds the preload library for 32-bit wine (noreplace_preload.c),
    and an empty one of the same name for the 64-bit loader, which wine's
    64-bit processes load through the same LD_PRELOAD, unless they are
    newer than the source. True when both are there."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "noreplace_preload.c")
    built, empty = preload_path("i386-linux-gnu"), preload_path("x86_64-linux-gnu")
    if os.path.isfile(empty) and os.path.isfile(built) and os.path.getmtime(built) > os.path.getmtime(source):
        return True
    for path in (built, empty):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    steps = [["gcc", "-m32", "-O2", "-Wall", "-Wextra", "-Werror", "-shared", "-fPIC", "-o", built, source, "-ldl"],
             ["gcc", "-shared", "-fPIC", "-x", "c", "/dev/null", "-o", empty]]
    return all(subprocess.run(step, stdin=subprocess.DEVNULL).returncode == 0 for step in steps)


def missing(arch):
    """Why ARCH's set-up cannot run programs, or None when it can."""
    if not os.access(LOADERS[arch], os.X_OK):
        return "%s is not installed" % LOADERS[arch]
    if not os.access(WINESERVER, os.X_OK):
        return "%s is not installed" % WINESERVER
    if arch == "x86" and not os.path.isfile(preload_path("i386-linux-gnu")):
        return "the preload library is not built (run tools/setup-test-machine)"
    if not os.path.isfile(os.path.join(prefix_of(arch), READY_MARK)):
        return "the wine prefix %s is not made (run tools/setup-test-machine)" % prefix_of(arch)
    return None


def processes_with(variable, value):
    """The processes whose environment sets `variable` to `value`, this one
    excepted."""
    mark = ("%s=%s" % (variable, value)).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if mark in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def prefix_processes(prefix):
    """The processes running in `prefix` (wine passes WINEPREFIX on to
    every process it starts)."""
    return processes_with("WINEPREFIX", prefix)


def stop(arch, prefix=None):
    """Ends every process of ARCH's prefix: the server with its services,
    and any program still running."""
    prefix = prefix or prefix_of(arch)
    if os.access(WINESERVER, os.X_OK):
        try:
            subprocess.run([WINESERVER, "-k"], env=environment(arch, prefix), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        except subprocess.TimeoutExpired:
            pass
    for pid in prefix_processes(prefix):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            continue
    return total


def folder_size(folder):
    files = size = 0
    for root, _, names in os.walk(folder):
        for name in names:
            try:
                size += os.lstat(os.path.join(root, name)).st_size
                files += 1
            except OSError:
                pass
    return files, size


def what_they_wait_for(prefix):
    """One line per process of `prefix`: its state, the kernel function it
    sleeps in, its system call and its command line."""
    lines = []
    for pid in prefix_processes(prefix):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%d/wchan" % pid) as f:
                wchan = f.read().strip() or "-"
            try:
                with open("/proc/%d/syscall" % pid) as f:
                    call = f.read().split()[0]
            except (OSError, IndexError):
                call = "?"
            lines.append("  pid %d %s cpu %ss wchan %s syscall %s: %s"
                         % (pid, fields[0], (int(fields[11]) + int(fields[12])) // os.sysconf("SC_CLK_TCK"),
                            wchan, call, command[:160]))
        except (OSError, IndexError, ValueError):
            continue
    return "\n".join(lines) or "  (no process of the prefix is left)"


def watch(process, prefix, what, log):
    """Waits for `process` (a wine step in `prefix`) while it makes
    progress: its prefix's processes use processor time, or the prefix's
    files change. Ends it, and returns False, once nothing moved for
    DATL2TXT_WINE_STALL_SECONDS (120), or after DATL2TXT_WINE_STEP_SECONDS
    (3600) in all; the log then says what each process waited for.
    Returns True when the step ended with status 0."""
    stall = seconds_from("DATL2TXT_WINE_STALL_SECONDS", 120)
    limit = seconds_from("DATL2TXT_WINE_STEP_SECONDS", 3600)
    process.ended_by_watch = False
    started = last_move = time.monotonic()
    seen = None
    while process.poll() is None:
        time.sleep(1)
        now = time.monotonic()
        state = (cpu_ticks(prefix_processes(prefix)), folder_size(prefix))
        if state != seen:
            seen, last_move = state, now
            continue
        if now - last_move >= stall or now - started >= limit:
            why = ("nothing moved for %d s" % (now - last_move) if now - last_move >= stall
                   else "still going after %d s" % (now - started))
            waits = what_they_wait_for(prefix)
            log.write("%s: %s; the prefix's processes:\n%s\n" % (what, why, waits))
            log.flush()
            say("%s: %s; what its processes waited for:\n%s" % (what, why, waits))
            process.kill()
            process.wait()
            process.ended_by_watch = True
            return False
    return process.returncode == 0


def installed_wine():
    """The installed wine packages and their versions, one line each."""
    listing = subprocess.run(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${Version}\\n",
                              "wine", "wine32:i386", "wine64", "libwine:amd64", "libwine:i386"],
                             capture_output=True, text=True)
    return listing.stdout


def prefix_key(arch):
    """What a made prefix depends on: the wine installed, the set-up and
    the way it is made."""
    text = "%s\n%s\n%s\n%s" % (arch, installed_wine(), PREFIX_RECIPE, os.getuid())
    return hashlib.sha256(text.encode()).hexdigest()[:16]


def cache_dir():
    return os.environ.get("DATL2TXT_WINE_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"), "datl2txt", "wine")


def make_fresh_prefix(arch, prefix, log_path):
    """Makes a new prefix at `prefix` with wineboot, up to TRIES tries, each
    given as long as it makes progress. True when it is made."""
    for attempt in range(1, TRIES + 1):
        say("making the %s wine prefix (try %d of %d; about half a minute on a quiet machine)"
            % (arch, attempt, TRIES))
        stop(arch, prefix)
        shutil.rmtree(prefix, ignore_errors=True)
        env = environment(arch, prefix)
        with open(log_path, "a") as log:
            log.write("--- try %d, %s\n" % (attempt, time.strftime("%Y-%m-%d %H:%M:%S")))
            log.flush()
            boot = subprocess.Popen([LOADERS[arch], "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                                    stdout=log, stderr=log)
            made = watch(boot, prefix, "wineboot", log)
            if made:
                server = subprocess.Popen([WINESERVER, "-w"], env=env, stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=log)
                made = watch(server, prefix, "waiting for wine's server to end", log)
        stop(arch, prefix)
        if made and os.path.isfile(os.path.join(prefix, "system.reg")):
            return True
    say("the %s wine prefix could not be made in %d tries; see %s" % (arch, TRIES, log_path))
    return False


def copy_tree(source, target):
    """Copies the folder `source` to `target` (made anew), as a whole or
    not at all."""
    partial = target + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    copied = subprocess.run(["cp", "-a", "--reflink=auto", source, partial])
    if copied.returncode != 0:
        shutil.rmtree(partial, ignore_errors=True)
        return False
    shutil.rmtree(target, ignore_errors=True)
    os.rename(partial, target)
    return True


def make_prefix(arch):
    """Makes ARCH's prefix unless it is ready. A prefix is made once per
    machine, user and wine installed, in a cache outside the source tree
    (DATL2TXT_WINE_CACHE, default ~/.cache/datl2txt/wine), and copied from
    there: a fresh clone need not make it again. True when it is ready."""
    prefix = prefix_of(arch)
    key = prefix_key(arch)
    mark = os.path.join(prefix, READY_MARK)
    try:
        with open(mark) as f:
            if f.read().strip() == key:
                return True
    except OSError:
        pass
    os.makedirs(STATE_DIR, exist_ok=True)
    cache = os.path.join(cache_dir(), "%s-%s" % (arch, key))
    os.makedirs(os.path.dirname(cache), exist_ok=True)
    with open(cache + ".lock", "w") as lock:
        # Two set-ups at once make the prefix once.
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isfile(os.path.join(cache, READY_MARK)):
            building = cache + ".making"
            if not make_fresh_prefix(arch, building, os.path.join(STATE_DIR, "prefix-%s.log" % arch)):
                shutil.rmtree(building, ignore_errors=True)
                return False
            with open(os.path.join(building, READY_MARK), "w") as f:
                f.write(key + "\n")
            shutil.rmtree(cache, ignore_errors=True)
            os.rename(building, cache)
        stop(arch)
        if not copy_tree(cache, prefix):
            say("copying the %s wine prefix from %s failed" % (arch, cache))
            return False
    return True


def wait_for_lock(lock, seconds):
    end = time.monotonic() + seconds
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            if time.monotonic() >= end:
                return False
            time.sleep(0.1)


WARM_UP_MARK = "datl2txt-warm-up"


def warm_up_worked(said, status):
    """Whether a warm-up run (cmd /c echo WARM_UP_MARK) shows a server that
    runs programs: judged by what the program said, as every run is, never
    by its status alone, which wine's server takes away with SIGKILL when
    the process is slow to end (under qemu-i386 on a busy machine). (worked,
    words for the log)."""
    if WARM_UP_MARK.encode() in said:
        if status == 0:
            return True, "said its mark and ended with status 0"
        return True, "said its mark, then ended with %s (the mark decides)" % describe(status)
    if status is None:
        return False, "was ended after it stalled, without its mark"
    return False, "ended with %s without its mark" % describe(status)


def warmed_up(arch, env, prefix, log, attempt):
    """One warm-up of ARCH's fresh server: `cmd /c echo` of a mark, given as
    long as it makes progress. Says on standard error and in the log what
    happened when it did not work: its status or signal, how long it took,
    what it said and what every process of the prefix was doing."""
    started = time.monotonic()
    with tempfile.TemporaryFile() as out:
        warm_up = subprocess.Popen([LOADERS[arch], "cmd.exe", "/c", "echo " + WARM_UP_MARK], env=env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=log)
        watch(warm_up, prefix, "warming up wine's server", log)
        waits = what_they_wait_for(prefix)
        out.seek(0)
        said = out.read()
    status = None if warm_up.ended_by_watch else shell_status(warm_up.returncode)
    worked, words = warm_up_worked(said, status)
    line = ("wine (%s): warm-up try %d of %d %s after %.1f s; it said %r"
            % (arch, attempt, TRIES, words, time.monotonic() - started, said.decode("utf-8", "replace")[-200:]))
    log.write("%s %s\nthe prefix's processes:\n%s\n" % (time.strftime("%H:%M:%S"), line, waits))
    log.flush()
    if not worked:
        say("%s; its processes:\n%s" % (line, waits))
    return worked


def server_up(arch):
    """Makes sure ARCH's persistent server runs and is warmed up: starts it
    and runs one program when no server runs for the prefix, up to TRIES
    times, each warm-up given as long as it makes progress. True when it
    runs."""
    why = missing(arch)
    if why:
        say("wine (%s) cannot run programs: %s" % (arch, why))
        return False
    env = environment(arch)
    prefix = prefix_of(arch)
    log_path = os.path.join(STATE_DIR, "server-%s.log" % arch)
    with open(os.path.join(STATE_DIR, "server-%s.lock" % arch), "w") as lock, open(log_path, "a") as log:
        if not wait_for_lock(lock, 900):
            say("wine (%s): timed out waiting for the server lock" % arch)
            return False
        # The server and its services outlive this process: they must not
        # inherit the lock.
        def start_server():
            try:
                return subprocess.run([WINESERVER, "-p"], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                      stderr=log, timeout=60).returncode
            except subprocess.TimeoutExpired:
                return None
        status = start_server()
        if status == 2:  # a server for this prefix is already running
            return True
        for attempt in range(1, TRIES + 1):
            if status == 0:
                if warmed_up(arch, env, prefix, log, attempt):
                    return True
            else:
                say("wine (%s): starting the server gave %s (try %d of %d); see %s"
                    % (arch, "no answer in 60 s" if status is None else "status %d" % status, attempt, TRIES,
                       log_path))
            stop(arch)
            status = start_server()
    stop(arch)
    say("wine (%s): the server could not be started; see %s" % (arch, log_path))
    return False


# ---------------------------------------------------------------------------
# Running one program


def run_test_program(wine, arguments, env):
    """Runs a GoogleTest program under wine until a try decides, and gives
    its status. Its output goes to files first, which no process that wine
    starts along the way can hold open (a pipe held by one of wine's
    services would keep the caller waiting long after the program ended).
    A wine process that goes on more than DATL2TXT_WINE_LINGER_SECONDS (10)
    after the program printed its summary is ended; one still running after
    DATL2TXT_WINE_RUN_SECONDS (540) is too slow here."""
    limit = seconds_from("DATL2TXT_WINE_RUN_SECONDS", 540)
    linger = seconds_from("DATL2TXT_WINE_LINGER_SECONDS", 10)
    listing = "--gtest_list_tests" in arguments
    with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
        for attempt in range(1, TRIES + 1):
            for f in (out_file, err_file):
                f.seek(0)
                f.truncate()
            process = subprocess.Popen([wine] + arguments, env=env, stdout=out_file, stderr=err_file)
            started = time.monotonic()
            ending = "ended"
            summary_at = None
            while process.poll() is None:
                time.sleep(0.05)
                now = time.monotonic()
                if now - started >= limit:
                    process.terminate()
                    try:
                        process.wait(10)
                    except subprocess.TimeoutExpired:
                        process.kill()
                    ending = "too-slow"
                    break
                if listing:
                    continue
                if summary_at is None:
                    out_file.seek(0)
                    if summary_of(out_file.read().decode("utf-8", "replace")):
                        summary_at = now
                elif now - summary_at >= linger:
                    process.kill()
                    ending = "lingered"
                    break
            status = shell_status(process.wait())
            out_file.seek(0)
            err_file.seek(0)
            out, err = out_file.read(), err_file.read()
            given, again, line = judge_test_program(status, out.decode("utf-8", "replace"),
                                                    err.decode("utf-8", "replace"), ending, listing)
            again = again and attempt < TRIES
            if line and (again or attempt > 1):
                line += " (try %d of %d)" % (attempt, TRIES)
            if again:
                say(line + "; tried again")
                sys.stderr.buffer.write(err)
                sys.stderr.flush()
                continue
            sys.stdout.buffer.write(out)
            sys.stdout.flush()
            sys.stderr.buffer.write(err)
            sys.stderr.flush()
            if line:
                say(line)
            return given
    return NOT_RUN  # not reached: the last try never goes again


def run_until_judged(wine, arguments, env):
    """Runs a program until a run can be judged (until_judged), its
    standard output and error pipes, and passes on that run's bytes and
    status (its tries noted in tries.log in the state folder): 1 with a
    line when the runner found the program's failure, 125 when no run
    could be judged."""
    limit = seconds_from("DATL2TXT_WINE_RUN_SECONDS", 540)

    def once():
        try:
            result = subprocess.run([wine] + arguments, env=env, capture_output=True, timeout=limit)
        except subprocess.TimeoutExpired:
            return Finished(status=None)
        return Finished(status=shell_status(result.returncode), out=result.stdout, err=result.stderr)
    # The tries are said on standard error only when no run of the
    # program's own came of them: a judged run's standard error is the
    # program's alone, and its caller compares it byte for byte.
    tries = []
    verdict = until_judged(once, say_try=tries.append)
    if not verdict.run:
        for line in tries:
            say(line)
        say(verdict.failure or "not judged: " + verdict.unjudged)
        return 1 if verdict.failure else NOT_RUN
    if tries:
        with open(os.path.join(STATE_DIR, "tries.log"), "a") as log:
            log.write("".join("%s %s: %s\n" % (time.strftime("%H:%M:%S"), " ".join(arguments), line)
                              for line in tries))
    sys.stdout.buffer.write(verdict.run.out)
    sys.stdout.flush()
    sys.stderr.buffer.write(verdict.run.err)
    sys.stderr.flush()
    return verdict.run.status


def run(arch, arguments):
    """Runs one program under wine, as `wine-run ARCH PROGRAM [ARG...]`
    does. A GoogleTest program (an argument starting --gtest_) is watched
    and judged (run_test_program). With --until-judged first, a program is
    run until a run can be judged (run_until_judged). Any other runs once,
    with the caller's streams, under a time limit
    (DATL2TXT_WINE_RUN_SECONDS, 540), and the caller judges its status
    (through until_judged). 125 when wine could not be made to run
    programs."""
    stand_in = os.environ.get("DATL2TXT_WINE_STAND_IN")
    if stand_in:
        # The runner's own tests: a stand-in plays wine; no server is needed.
        wine, env = stand_in, dict(os.environ)
    else:
        if not server_up(arch):
            return NOT_RUN
        wine, env = LOADERS[arch], environment(arch)
    if arguments[0] == "--until-judged":
        return run_until_judged(wine, arguments[1:], env)
    if not any(argument.startswith("--gtest_") for argument in arguments):
        limit = "%g" % seconds_from("DATL2TXT_WINE_RUN_SECONDS", 540)
        os.execvpe("timeout", ["timeout", "-k", "10", limit, wine] + arguments, env)
    return run_test_program(wine, arguments, env)


USAGE = __doc__[__doc__.index("Commands"):]


def main(argv):
    command, rest = (argv[1], argv[2:]) if len(argv) > 1 else (None, [])
    if command == "tries" and not rest:
        print(TRIES)
        return 0
    if not rest or rest[0] not in LOADERS or (command != "run" and len(rest) != 1) or \
            (command == "run" and len(rest) < 2):
        print("usage: " + USAGE, file=sys.stderr)
        return 2
    arch = rest[0]
    if command == "run":
        if rest[1:] == ["--until-judged"]:
            print("usage: " + USAGE, file=sys.stderr)
            return 2
        if rest[1:] == ["--stop"]:  # the last test of a suite ends the server
            stop(arch)
            return 0
        return run(arch, rest[1:])
    if command == "stop":
        stop(arch)
        return 0
    if command == "missing":
        why = missing(arch)
        if why:
            print(why)
        return 0
    if command == "make-prefix":
        return 0 if make_prefix(arch) else 1
    if command == "build-preload" and arch == "x86":
        return 0 if build_preload() else 1
    print("usage: " + USAGE, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
