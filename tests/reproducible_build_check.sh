#!/usr/bin/env bash
# reproducible_build_check.sh linux|windows-x86
#
# Builds the release files of the commit checked out here twice, with the
# README's own commands, in two fresh clones whose folders have different
# names, a few seconds apart and under different umasks, and requires the
# same bytes from both: for linux the program and the Debian package, for
# windows-x86 the exe and the release zip. (Clones hold commits only: changes
# not yet committed are not part of what is built.) Ends with an
# "N passed, N failed" line.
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

if [[ $kind == linux ]]; then
  preset=release
  files=(build/release/datl2txt "build/release/datl2txt_${version}_$(dpkg --print-architecture).deb")
else
  preset=windows-x86
  files=(build/windows-x86/datl2txt.exe "build/windows-x86/datl2txt-$version-windows-x86.zip")
fi

# build DIR UMASK: a clone of this commit in DIR, its release files built.
build() {
  (umask "$2" &&
   git clone -q "$source_dir" "$1" &&
   cd "$1" &&
   cmake --workflow --preset "$preset" >"$work/build.log" 2>&1 &&
   cmake --build --preset "$preset" --target package >>"$work/build.log" 2>&1) ||
    { echo "building in $1 failed:"; tail -20 "$work/build.log"; return 1; }
}

passed=0 failed=0
if build "$work/first/datl2txt" 022 && sleep 3 && build "$work/second-clone/other name" 002; then
  for file in "${files[@]}"; do
    if cmp "$work/first/datl2txt/$file" "$work/second-clone/other name/$file"; then
      echo "PASS $file: the same bytes from both builds"
      ((passed++))
    else
      echo "FAIL $file differs between the two builds"
      ((failed++))
    fi
  done
else
  ((failed++))
fi
echo "reproducible $kind build: $passed passed, $failed failed"
((failed == 0))
