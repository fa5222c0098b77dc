#!/usr/bin/env bash
# reproducible_build_check.sh linux|windows-x86
#
# Builds the release files of the commit checked out here three times, with
# the README's own commands, and requires the same bytes from all three: for
# linux the program and the Debian package, for windows-x86 the exe and the
# release zip. The builds differ in everything a builder may differ in:
#   1. a clone, umask 022;
#   2. a clone in a folder of another name, umask 077, a few seconds later,
#      and, when this runs as root, as another user (nobody): the files
#      must carry no owner and no mode that follows the builder;
#   3. a tree made with `git archive` (no git at all), in a folder with a
#      non-ASCII name, umask 002, in a UTF-8 locale.
# For linux, lintian also checks the package built under umask 077.
# (Clones and archives hold commits only: changes not yet committed are not
# part of what is built.) Ends with an "N passed, N failed" line.
set -uo pipefail
if (($# != 1)) || [[ $1 != linux && $1 != windows-x86 ]]; then
  echo "usage: reproducible_build_check.sh linux|windows-x86" >&2
  exit 2
fi
kind=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(datl2txt VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

if [[ $kind == linux ]]; then
  preset=release
  files=(build/release/datl2txt "build/release/datl2txt_${version}_$(dpkg --print-architecture).deb")
else
  preset=windows-x86
  files=(build/windows-x86/datl2txt.exe "build/windows-x86/datl2txt-$version-windows-x86.zip")
fi

# The user of the second build: another one when we may choose.
other_user=""
if ((EUID == 0)) && id nobody >/dev/null 2>&1; then
  other_user=nobody
fi

# build DIR UMASK [USER]: the release files built in DIR (which holds the
# sources), by USER if given.
build() {
  local dir=$1 mask=$2 user=${3:-}
  local log="$work/build-$(basename "$dir").log"
  local commands="umask $mask && cd \"\$0\" && cmake --workflow --preset $preset && cmake --build --preset $preset --target package"
  if [[ -n $user ]]; then
    chown -R "$user" "$dir" && touch "$log" && chown "$user" "$log" &&
      runuser -u "$user" -- env HOME="$dir" bash -c "$commands" "$dir" >"$log" 2>&1
  else
    bash -c "$commands" "$dir" >"$log" 2>&1
  fi || { echo "building in $dir failed:"; tail -20 "$log"; return 1; }
}

first="$work/first/datl2txt"
second="$work/second-clone/other name"
third="$work/アーカイブ/datl2txt"
passed=0 failed=0
built=false
if git clone -q "$source_dir" "$first" && build "$first" 022 &&
   sleep 3 &&
   git clone -q "$source_dir" "$second" && build "$second" 077 "$other_user" &&
   mkdir -p "$third" && git -C "$source_dir" archive --format=tar HEAD | tar -x -C "$third" &&
   LC_ALL=C.UTF-8 build "$third" 002; then
  built=true
fi
echo "second build as ${other_user:-the same user (not root: no other user to build as)}, umask 077"
if $built; then
  for file in "${files[@]}"; do
    for other in "$second" "$third"; do
      if cmp "$first/$file" "$other/$file"; then
        echo "PASS $file: the same bytes from ${other#"$work/"} as from the first build"
        ((passed++))
      else
        echo "FAIL $file differs between the first build and ${other#"$work/"}"
        ((failed++))
      fi
    done
  done
  if [[ $kind == linux ]]; then
    if command -v lintian >/dev/null; then
      if lintian --fail-on error,warning "$second/${files[1]}"; then
        echo "PASS lintian finds nothing in the package built under umask 077"
        ((passed++))
      else
        echo "FAIL lintian finds errors or warnings in the package built under umask 077"
        ((failed++))
      fi
    else
      echo "lintian is not installed: the package built under umask 077 was not checked by it"
    fi
  fi
else
  ((failed++))
fi
echo "reproducible $kind build: $passed passed, $failed failed"
((failed == 0))
