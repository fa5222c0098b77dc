#!/usr/bin/env bash
# release_zip_check.sh ZIP NATIVE_PROGRAM MAKE_SAMPLES
#
# Unpacks the 32-bit Windows release zip as a user would, runs its
# datl2txt.exe under 32-bit wine (tools/wine/wine-run x86) and the native
# program on the same inputs, and requires the same dat.txt, console bytes,
# standard error and exit status. Inputs: every code once, and 360,000
# samples (one progress message). Ends with a "N passed, N failed" line.
set -uo pipefail
if (($# != 3)); then
  echo "usage: release_zip_check.sh ZIP NATIVE_PROGRAM MAKE_SAMPLES" >&2
  exit 2
fi
zip=$(realpath "$1") native=$(realpath "$2") make_samples=$(realpath "$3")
wine_run=$(cd "$(dirname "$0")/.." && pwd)/tools/wine/wine-run
work=$(mktemp -d)
# The wine server this check starts ends with it.
trap '"$wine_run" x86 --stop; rm -rf "$work"' EXIT

(cd "$work" && mkdir unpacked && cd unpacked && cmake -E tar xf "$zip") || {
  echo "release zip: cannot unpack $zip"; echo "release zip: 0 passed, 1 failed"; exit 1; }
exe=$work/unpacked/datl2txt.exe
if [[ ! -f $exe ]]; then
  echo "release zip: $zip holds no datl2txt.exe"; echo "release zip: 0 passed, 1 failed"; exit 1
fi

passed=0 failed=0
# check NAME COUNT KIND: one input, both programs, every output compared.
check() {
  local name=$1 dir=$work/$1 side status
  mkdir -p "$dir/native" "$dir/windows"
  "$make_samples" "$dir/native/datl.bin" "$2" "$3" || { echo "FAIL $name: cannot make the input"; ((failed++)); return; }
  cp "$dir/native/datl.bin" "$dir/windows/datl.bin"
  (cd "$dir/native" && "$native" >stdout 2>stderr; echo $? >status)
  (cd "$dir/windows" && "$wine_run" x86 "$exe" >stdout 2>stderr; echo $? >status)
  local problems=()
  for side in dat.txt stdout stderr status; do
    cmp -s "$dir/native/$side" "$dir/windows/$side" || problems+=("$side differs")
  done
  [[ $(cat "$dir/native/status") == 0 ]] || problems+=("the native program failed")
  if ((${#problems[@]})); then
    echo "FAIL $name: ${problems[*]}"
    for side in stderr status; do
      echo "  windows $side: $(head -c 300 "$dir/windows/$side")"
    done
    ((failed++))
  else
    echo "PASS $name ($(wc -c <"$dir/native/dat.txt") bytes of dat.txt, $(wc -c <"$dir/native/stdout") of console)"
    ((passed++))
  fi
}

check every-code 65536 every
check 360000-samples 360000 random
echo "release zip: $passed passed, $failed failed"
((failed == 0))
