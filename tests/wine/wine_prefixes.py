"""Wine's prefixes and their servers, for the runner under wine: making a
prefix once per machine (copied into each clone's state folder), telling
whether 32-bit programs run under qemu-i386 here, the preload library
32-bit wine needs there, starting and warming up a prefix's server,
watching a wine step while it makes progress, and ending every process of
a prefix.

Two set-ups, each with a prefix of its own under DATL2TXT_WINE_DIR
(default build/wine in the source tree):
  x86  32-bit wine (Debian's wine32:i386), whose Linux side runs natively
       or, on kernels without 32-bit support, under qemu-i386, and then
       with the preload library from noreplace_preload.c;
  x64  wine64, started directly, so that it never goes through the 32-bit
       loader that /usr/bin/wine prefers once wine32 is installed.
"""

import fcntl
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from run_rules import TRIES, WARM_UP, WARM_UP_MARK, STANDS, Finished, shell_status, try_until_judged, whose_run

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STATE_DIR = os.environ.get("DATL2TXT_WINE_DIR") or os.path.join(SOURCE_DIR, "build", "wine")
PRELOAD_NAME = "libdatl2txt-noreplace.so"
BINFMT_DIR = "/proc/sys/fs/binfmt_misc"
WINESERVER = "/usr/lib/wine/wineserver64"
LOADERS = {"x86": "/usr/lib/wine/wine", "x64": "/usr/lib/wine/wine64"}
# No Mono, no Gecko, no crash dialog or debugger.
DLL_OVERRIDES = "mscoree,mshtml=;winedbg.exe=d"
READY_MARK = ".datl2txt-prefix-ready"
# Names the way a prefix is made, so that a prefix made another way is made
# again rather than reused.
PREFIX_RECIPE = "wineboot -i, " + DLL_OVERRIDES


def say(text):
    print("wine_runner: " + text, file=sys.stderr, flush=True)


def seconds_from(name, default):
    return float(os.environ.get(name) or default)


def prefix_of(arch):
    return os.path.join(STATE_DIR, "prefix-" + arch)


def hands_i386_to_qemu(entry):
    """Whether a binfmt_misc entry, as its file in BINFMT_DIR reads, is
    enabled and has qemu-i386 (or qemu-i386-static) run its programs."""
    lines = entry.splitlines()
    if not lines or lines[0].strip() != "enabled":
        return False
    interpreters = [line.split(None, 1)[1] for line in lines[1:]
                    if line.startswith("interpreter ") and len(line.split(None, 1)) == 2]
    return any(os.path.basename(path.strip()).startswith("qemu-i386") for path in interpreters)


def i386_under_qemu(binfmt_dir=BINFMT_DIR):
    """Whether 32-bit x86 programs run under qemu-i386 here: binfmt_misc is
    enabled and one of its enabled entries hands them to qemu-i386
    (tools/setup-test-machine registers one on a kernel without 32-bit
    support). The kernel asks binfmt_misc before its own ELF loader, so
    such an entry decides on a kernel with 32-bit support too."""
    try:
        with open(os.path.join(binfmt_dir, "status")) as f:
            if f.read().strip() != "enabled":
                return False
        names = sorted(os.listdir(binfmt_dir))
    except OSError:
        return False
    for name in names:
        if name in ("status", "register"):
            continue
        try:
            with open(os.path.join(binfmt_dir, name)) as f:
                entry = f.read()
        except OSError:
            continue
        if hands_i386_to_qemu(entry):
            return True
    return False


def wine_under_qemu(arch):
    """Whether ARCH's wine runs its programs under qemu-i386: 32-bit wine
    where 32-bit programs run under qemu-i386."""
    return arch == "x86" and i386_under_qemu()


def environment(arch, prefix=None):
    """The environment for running programs in ARCH's prefix."""
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix or prefix_of(arch), WINELOADER=LOADERS[arch], WINESERVER=WINESERVER,
               WINEDEBUG="-all", WINEDLLOVERRIDES=DLL_OVERRIDES)
    env.pop("WINEARCH", None)
    # Only qemu-i386 breaks wine's fixed mappings, so the preload library
    # goes only where it runs wine's 32-bit processes, which either
    # prefix may start. The dynamic loader expands $LIB to
    # lib/i386-linux-gnu in 32-bit processes (the real library) and to
    # lib/x86_64-linux-gnu in 64-bit ones such as qemu-i386 and wineserver
    # (an empty library).
    if i386_under_qemu() and os.path.isfile(preload_path("i386-linux-gnu")):
        env["LD_PRELOAD"] = os.path.join(STATE_DIR, "preload", "$LIB", PRELOAD_NAME)
    else:
        env.pop("LD_PRELOAD", None)
    return env


def preload_path(lib):
    """The preload library for the loader's library folder `lib`
    (i386-linux-gnu or x86_64-linux-gnu; `$LIB` in LD_PRELOAD picks it)."""
    return os.path.join(STATE_DIR, "preload", "lib", lib, PRELOAD_NAME)


def build_preload():
    """Where 32-bit programs run under qemu-i386, builds the preload
    library for 32-bit wine (noreplace_preload.c), and an empty one of the
    same name for the 64-bit loader, which wine's 64-bit processes load
    through the same LD_PRELOAD, unless they are newer than the source.
    True when both are there, or where nothing needs them."""
    if not i386_under_qemu():
        return True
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
    if arch == "x86" and i386_under_qemu() and not os.path.isfile(preload_path("i386-linux-gnu")):
        return ("32-bit programs run under qemu-i386 here, and the preload library 32-bit wine needs there is"
                " not built (run tools/setup-test-machine)")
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
    def try_once(attempt):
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
        return True if made and os.path.isfile(os.path.join(prefix, "system.reg")) else None

    if try_until_judged(try_once):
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


def warmed_up(arch, env, prefix, log, attempt):
    """One warm-up of ARCH's fresh server: `cmd /c echo` of a mark, given as
    long as it makes progress, which RULES take for the program's own or
    wine's failure like every run: by the mark it said, never by its status
    alone, which wine's server takes away
    with SIGKILL when the process is slow to end (under qemu-i386 on a busy
    machine). Says on standard error and in the log what happened when it
    did not work: its status or signal, how long it took, what it said and
    what every process of the prefix was doing."""
    started = time.monotonic()
    with tempfile.TemporaryFile() as out:
        warm_up = subprocess.Popen([LOADERS[arch], "cmd.exe", "/c", "echo " + WARM_UP_MARK], env=env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=log)
        watch(warm_up, prefix, "warming up wine's server", log)
        waits = what_they_wait_for(prefix)
        out.seek(0)
        said = out.read()
    run = Finished(status=None if warm_up.ended_by_watch else shell_status(warm_up.returncode), out=said,
                   kind=WARM_UP)
    rule, words = whose_run(run)
    worked = rule.outcome == STANDS
    line = ("wine (%s): warm-up try %d of %d %s after %.1f s (%s); it said %r"
            % (arch, attempt, TRIES, words, time.monotonic() - started, rule.name,
               said.decode("utf-8", "replace")[-200:]))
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
        first = start_server()
        if first == 2:  # a server for this prefix is already running
            return True

        def try_once(attempt):
            if attempt == 1:
                status = first
            else:
                stop(arch)
                status = start_server()
            if status == 0:
                return True if warmed_up(arch, env, prefix, log, attempt) else None
            say("wine (%s): starting the server gave %s (try %d of %d); see %s"
                % (arch, "no answer in 60 s" if status is None else "status %d" % status, attempt, TRIES,
                   log_path))
            return None

        if try_until_judged(try_once):
            return True
    stop(arch)
    say("wine (%s): the server could not be started; see %s" % (arch, log_path))
    return False
