#!/usr/bin/env bash
# deb_install_check.sh DEB INPUT EXPECTED
#
# As root on a Debian machine: installs the package DEB with dpkg -i, runs
# `datl2txt` from PATH on INPUT and compares dat.txt with EXPECTED, runs it
# on the example it carries (INPUT, EXPECTED being the bundled example) as a
# new user would, checks that `man` finds its page, then removes the
# package and checks that
# nothing of it is left. Refuses to run when datl2txt is already installed
# from a package, so as to never remove a user's copy. Ends with a
# "N passed, N failed" line.
set -uo pipefail
if (($# != 3)); then
  echo "usage: deb_install_check.sh DEB INPUT EXPECTED" >&2
  exit 2
fi
deb=$(realpath "$1") input=$(realpath "$2") expected=$(realpath "$3")
if dpkg-query -W -f='${Status}' datl2txt 2>/dev/null | grep -q 'install ok installed'; then
  echo "deb install: datl2txt is already installed on this machine; not touching it" >&2
  exit 3
fi
work=$(mktemp -d)
trap 'dpkg --purge datl2txt >/dev/null 2>&1; rm -rf "$work"' EXIT

passed=0 failed=0
pass() { echo "PASS $1"; ((passed++)); }
fail() { echo "FAIL $1"; ((failed++)); }

if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then pass "dpkg -i"; else fail "dpkg -i: $(cat "$work/dpkg.log")"; fi
installed_files=$(dpkg -L datl2txt 2>/dev/null | sort | tr '\n' ' ')

if [[ $(command -v datl2txt) == /usr/bin/datl2txt ]]; then pass "datl2txt on PATH"; else fail "datl2txt on PATH: $(command -v datl2txt)"; fi
mkdir "$work/run"
cp "$input" "$work/run/datl.bin"
if (cd "$work/run" && datl2txt >/dev/null) && cmp -s "$work/run/dat.txt" "$expected"; then
  pass "installed datl2txt converts exactly"
else
  fail "installed datl2txt converts exactly"
fi
# The example, tried as the manual page tells a new user to.
example=/usr/share/doc/datl2txt/examples
if cp -r "$example" "$work/example" && (cd "$work/example" && datl2txt >/dev/null) &&
  cmp -s "$work/example/dat.txt" "$work/example/expected-dat.txt" && cmp -s "$work/example/dat.txt" "$expected"; then
  pass "the example in $example converts to its expected-dat.txt"
else
  fail "the example in $example converts to its expected-dat.txt"
fi
if [[ -x /usr/bin/man ]]; then
  if [[ $(man -w datl2txt 2>/dev/null) == /usr/share/man/man1/datl2txt.1* ]]; then pass "man finds the page"; else fail "man finds the page"; fi
  if [[ $(man -L ja -w datl2txt 2>/dev/null) == /usr/share/man/ja/man1/datl2txt.1* ]]; then
    pass "man finds the Japanese page"
  else
    fail "man finds the Japanese page"
  fi
fi

if dpkg --purge datl2txt >"$work/dpkg.log" 2>&1; then pass "dpkg --purge"; else fail "dpkg --purge: $(cat "$work/dpkg.log")"; fi
left=()
for f in $installed_files; do
  [[ -f $f ]] && left+=("$f")
done
[[ -e /usr/bin/datl2txt ]] && left+=(/usr/bin/datl2txt)
dpkg-query -W datl2txt >/dev/null 2>&1 && left+=("dpkg's record of the package")
if ((${#left[@]} == 0)) && [[ -n $installed_files ]]; then pass "nothing left after removal"; else fail "left after removal: ${left[*]}"; fi

echo "deb install: $passed passed, $failed failed"
((failed == 0))
