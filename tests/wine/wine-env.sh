# Shell functions for running this project's Windows test programs under
# wine, sourced by tests/wine/wine-run, tools/setup-test-machine and
# tools/run-all-tests. Two set-ups, each with a wine prefix of its own:
#   x86  32-bit wine (Debian's wine32:i386), whose Linux side runs under
#        qemu-i386 on kernels without 32-bit support, with the preload
#        library from noreplace_preload.c;
#   x64  wine64, started directly so that it never goes through the 32-bit
#        loader that /usr/bin/wine prefers once wine32 is installed.
# Everything lives under WINE_STATE_DIR (default: build/wine in the source
# tree). Every wine step runs under a time limit; nothing here retries a
# test program.

WINE_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WINE_STATE_DIR=${DATL2TXT_WINE_DIR:-$WINE_SOURCE_DIR/build/wine}
WINE_PRELOAD_NAME=libdatl2txt-noreplace.so
WINESERVER_PROGRAM=/usr/lib/wine/wineserver64

# How often a wine step that failed on its own is tried: the one number of
# tries, from wine_verdict.py (once, if it cannot be asked).
wine_tries() {
  python3 "$WINE_SOURCE_DIR/tests/wine/wine_verdict.py" tries 2>/dev/null || echo 1
}

# Sets the environment for ARCH (x86 or x64): WINEPREFIX, WINELOADER and the
# rest, plus WINE_PROGRAM, the loader to start programs with.
wine_use() {
  case $1 in
    x86) WINE_PROGRAM=/usr/lib/wine/wine ;;
    x64) WINE_PROGRAM=/usr/lib/wine/wine64 ;;
    *) echo "wine-env: unknown wine set-up '$1' (x86 or x64)" >&2; return 2 ;;
  esac
  export WINEPREFIX="$WINE_STATE_DIR/prefix-$1"
  export WINELOADER="$WINE_PROGRAM"
  export WINESERVER="$WINESERVER_PROGRAM"
  export WINEDEBUG=-all
  # No Mono, no Gecko, no crash dialog or debugger.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  # The dynamic loader expands $LIB to lib/i386-linux-gnu in 32-bit processes
  # (the real library) and to lib/x86_64-linux-gnu in 64-bit ones such as
  # qemu-i386 and wineserver (an empty library).
  if [[ -f $WINE_STATE_DIR/preload/lib/i386-linux-gnu/$WINE_PRELOAD_NAME ]]; then
    export LD_PRELOAD="$WINE_STATE_DIR/preload/\$LIB/$WINE_PRELOAD_NAME"
  else
    unset LD_PRELOAD
  fi
  unset WINEARCH
}

# The functions below run in subshells of their own (bodies in parentheses),
# so that the wine environment never leaks into the caller's.

# Why ARCH's wine set-up cannot be used, or nothing when it can.
wine_missing() (
  wine_use "$1" || return 0
  [[ -x $WINE_PROGRAM ]] || { echo "$WINE_PROGRAM is not installed"; return 0; }
  [[ -x $WINESERVER_PROGRAM ]] || { echo "$WINESERVER_PROGRAM is not installed"; return 0; }
  [[ $1 == x64 || -f $WINE_STATE_DIR/preload/lib/i386-linux-gnu/$WINE_PRELOAD_NAME ]] ||
    { echo "the preload library is not built (run tools/setup-test-machine)"; return 0; }
  [[ -f $WINEPREFIX/.datl2txt-prefix-ready ]] ||
    { echo "the wine prefix $WINEPREFIX is not made (run tools/setup-test-machine)"; return 0; }
  return 0
)

# Ends every process of ARCH's prefix: the server with its services, and any
# program still running (found by the WINEPREFIX in its environment).
wine_stop() (
  wine_use "$1" || return 2
  [[ -x $WINESERVER_PROGRAM ]] && timeout -k 5 20 "$WINESERVER_PROGRAM" -k >/dev/null 2>&1
  local pid
  for pid in $(grep -lzx "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null |
               sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'); do
    [[ $pid != "$$" && $pid != "$BASHPID" ]] && kill -9 "$pid" 2>/dev/null
  done
  return 0
)

# Runs the warm-up program once, under a time limit. Its output (and that
# of the services it starts, which print noise) goes to LOG only. The server
# and the services outlive the lock holder, so they must not inherit the
# lock's descriptor (9).
wine_warm_up_once() {
  local log=$1
  timeout -k 10 "${DATL2TXT_WINE_WARMUP_SECONDS:-180}" \
    "$WINE_PROGRAM" cmd.exe /c exit 0 </dev/null >>"$log" 2>&1 9>&-
}

# Makes sure ARCH's persistent wine server is running and warmed up: starts
# it and runs one program if no server runs for the prefix. Retried a
# bounded number of times; returns non-zero with a message when it cannot.
wine_server_up() (
  wine_use "$1" || return 2
  local why
  why=$(wine_missing "$1")
  if [[ -n $why ]]; then
    echo "wine ($1): cannot run programs: $why" >&2
    return 1
  fi
  local log="$WINE_STATE_DIR/server-$1.log"
  (
    flock -w 300 9 || { echo "wine ($1): timed out waiting for the server lock" >&2; exit 1; }
    # Exit status 2: a server for this prefix is already running.
    timeout 30 "$WINESERVER_PROGRAM" -p </dev/null >>"$log" 2>&1 9>&-
    status=$?
    [[ $status -eq 2 ]] && exit 0
    local try tries
    tries=$(wine_tries)
    for ((try = 1; try <= tries; try++)); do
      if [[ $status -eq 0 ]] && wine_warm_up_once "$log"; then
        exit 0
      fi
      echo "wine ($1): starting the server failed (try $try of $tries, status $status); see $log" >&2
      wine_stop "$1"
      timeout 30 "$WINESERVER_PROGRAM" -p </dev/null >>"$log" 2>&1 9>&-
      status=$?
    done
    wine_stop "$1"
    echo "wine ($1): the server could not be started; see $log" >&2
    exit 1
  ) 9>"$WINE_STATE_DIR/server-$1.lock"
)
