#!/usr/bin/env bash
# release_zip_check.sh ZIP NATIVE_PROGRAM MAKE_SAMPLES VERSION MAP
#
# Unpacks the 32-bit Windows release zip as a user would and checks what it
# holds, and nothing more: USAGE.txt and USAGE-ja.txt (Japanese), each with a
# UTF-8 byte order mark and CR LF line ends; LICENSE.txt (the MIT licence, CR
# LF); the folder example (datl.bin and its expected-dat.txt, which the zip's
# own program must give); and a datl2txt.exe that carries the version resource of VERSION and
# imports only what Windows XP has and runs on any i686 without MMX or SSE
# (MAP: the linker's map of that exe, which names its functions). Then runs that datl2txt.exe under 32-bit
# wine (tests/wine/wine-run x86) and the native program on the same inputs,
# and requires the same dat.txt, console bytes, standard error and exit
# status. Inputs: every code once, and 360,000 samples (one progress
# message). Each wine run goes through the runner's tries
# (wine-run --until-judged); a check that no run could judge is said to be
# not judged, and fails the check only when none was judged. Ends with a
# "N passed, N failed" line.
set -uo pipefail
if (($# != 5)); then
  echo "usage: release_zip_check.sh ZIP NATIVE_PROGRAM MAKE_SAMPLES VERSION MAP" >&2
  exit 2
fi
zip=$(realpath "$1") native=$(realpath "$2") make_samples=$(realpath "$3") version=$4 map=$(realpath "$5")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
wine_run=$source_dir/tests/wine/wine-run
work=$(mktemp -d)
# The wine server this check starts ends with it.
trap '"$wine_run" x86 --stop; rm -rf "$work"' EXIT

(cd "$work" && mkdir unpacked && cd unpacked && cmake -E tar xf "$zip") || {
  echo "release zip: cannot unpack $zip"; echo "release zip: 0 passed, 1 failed"; exit 1; }
exe=$work/unpacked/datl2txt.exe
if [[ ! -f $exe ]]; then
  echo "release zip: $zip holds no datl2txt.exe"; echo "release zip: 0 passed, 1 failed"; exit 1
fi

passed=0 failed=0 not_judged=0
# expect NAME COMMAND...: one check of what the zip holds; COMMAND's status
# 125 says that wine gave no run that could be judged.
expect() {
  local name=$1 status
  shift
  "$@" >"$work/log" 2>&1
  status=$?
  if ((status == 0)); then
    echo "PASS $name"
    ((passed++))
  elif ((status == 125)); then
    echo "NOT JUDGED $name"
    sed 's/^/  /' "$work/log"
    ((not_judged++))
  else
    echo "FAIL $name"
    sed 's/^/  /' "$work/log"
    ((failed++))
  fi
}
# crlf_lines FILE: every line of the file ends in CR LF.
crlf_lines() {
  local lf crlf
  lf=$(tr -cd '\n' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1")
  [[ $lf -gt 0 && $lf -eq $crlf ]] || { echo "$lf lines, $crlf of them ending in CR LF"; return 1; }
}
# usage_text_ok NAME [TEXT]: the usage text NAME has a UTF-8 byte order
# mark, CR LF line ends, the version, and TEXT if given.
usage_text_ok() {
  local usage=$work/unpacked/$1
  [[ -f $usage ]] || { echo "no $1"; return 1; }
  [[ $(head -c 3 "$usage" | od -An -tx1 | tr -d ' ') == efbbbf ]] || { echo "no byte order mark"; return 1; }
  iconv -f UTF-8 -t UTF-8 "$usage" >/dev/null || { echo "not UTF-8"; return 1; }
  crlf_lines "$usage" || return 1
  grep -q "datl2txt $version" "$usage" || { echo "no version $version"; return 1; }
  [[ -z ${2:-} ]] || grep -qF "$2" "$usage" || { echo "no \"$2\""; return 1; }
}
expect "USAGE.txt: byte order mark, CR LF, version" usage_text_ok USAGE.txt
expect "USAGE-ja.txt: byte order mark, CR LF, version, in Japanese" usage_text_ok USAGE-ja.txt "使い方"
zip_lists_exactly() {
  local listing
  listing=$(cd "$work/unpacked" && find . -mindepth 1 | sort | tr '\n' ' ')
  [[ $listing == "./LICENSE.txt ./USAGE-ja.txt ./USAGE.txt ./datl2txt.exe ./example ./example/datl.bin ./example/expected-dat.txt " ]] ||
    { echo "holds: $listing"; return 1; }
}
expect "the zip holds the program, both usage texts, the licence and the example, nothing else" zip_lists_exactly
# The example, tried as USAGE.txt tells a new user to: the zip's own
# datl2txt.exe run in the example folder gives its expected-dat.txt.
example_converts() {
  local dir=$work/example-run
  cp -r "$work/unpacked/example" "$dir" && cp "$exe" "$dir/" || { echo "cannot copy the example"; return 1; }
  (cd "$dir" && run_piped stdout stderr "$wine_run" x86 --until-judged "$dir/datl2txt.exe")
  local status=$?
  [[ $status == 125 ]] && { cat "$dir/stderr"; return 125; }
  [[ $status == 0 ]] || { echo "exit status $status: $(cat "$dir/stderr")"; return 1; }
  cmp "$dir/dat.txt" "$dir/expected-dat.txt" || return 1
  cmp "$dir/datl.bin" "$source_dir/examples/datl.bin" || return 1
}
license_text_ok() {
  local license=$work/unpacked/LICENSE.txt
  [[ -f $license ]] || { echo "no LICENSE.txt"; return 1; }
  crlf_lines "$license" || return 1
  grep -q "^MIT License" "$license" && grep -q "datl2txt developers" "$license" || { echo "not the MIT licence"; return 1; }
}
expect "LICENSE.txt: the MIT licence, CR LF" license_text_ok
expect "datl2txt.exe: version resource" \
  cmake -DEXE="$exe" -DVERSION="$version" -P "$source_dir/tests/check_version_resource.cmake"
expect "datl2txt.exe: imports only what Windows XP has" \
  cmake -DOBJDUMP=i686-w64-mingw32-objdump -DEXE="$exe" -DMAX_VERSION=5.1 \
    -DALLOWLIST="$source_dir/packaging/xp-imports.txt" -P "$source_dir/tests/check_imports.cmake"
expect "datl2txt.exe: runs on any i686, without MMX or SSE" \
  python3 "$source_dir/tests/check_i686_instructions.py" i686-w64-mingw32-objdump "$exe" "$map" \
    "$source_dir/packaging/i686-cpuid-guarded.txt"

# run_piped OUT ERR COMMAND...: runs COMMAND with pipes as its standard
# output and error (a Unix-side redirection into a file is a handle that
# the Windows program cannot identify, which it refuses), their bytes into
# the files OUT and ERR; returns COMMAND's status.
run_piped() {
  local out=$1 err=$2 status_file
  shift 2
  status_file=$(mktemp)
  { { "$@" </dev/null; echo $? >"$status_file"; } 2>&1 1>&3 3>&- | cat >"$err"; } 3>&1 | cat >"$out"
  local status
  status=$(cat "$status_file")
  rm -f "$status_file"
  return "$status"
}

# outputs_agree NAME COUNT KIND: one input, both programs, every output
# compared; says what differs.
outputs_agree() {
  local dir=$work/$1 side
  mkdir -p "$dir/native" "$dir/windows"
  "$make_samples" "$dir/native/datl.bin" "$2" "$3" || { echo "cannot make the input"; return 1; }
  cp "$dir/native/datl.bin" "$dir/windows/datl.bin"
  (cd "$dir/native" && run_piped stdout stderr "$native"; echo $? >status)
  (cd "$dir/windows" && run_piped stdout stderr "$wine_run" x86 --until-judged "$exe"; echo $? >status)
  if [[ $(cat "$dir/windows/status") == 125 ]]; then
    cat "$dir/windows/stderr"
    return 125
  fi
  local problems=()
  for side in dat.txt stdout stderr status; do
    cmp -s "$dir/native/$side" "$dir/windows/$side" || problems+=("$side differs")
  done
  [[ $(cat "$dir/native/status") == 0 ]] || problems+=("the native program failed")
  ((${#problems[@]} == 0)) && return 0
  echo "${problems[*]}"
  for side in stderr status; do
    echo "windows $side: $(head -c 300 "$dir/windows/$side")"
  done
  return 1
}

expect "every code: the same output as the native program" outputs_agree every-code 65536 every
expect "360,000 samples: the same output as the native program" outputs_agree 360000-samples 360000 random
# A failure with its streams redirected (no console of its own) ends at
# once: no key prompt, no waiting.
fails_at_once() {
  local dir=$work/no-input status
  mkdir -p "$dir"
  (cd "$dir" && run_piped stdout stderr timeout 45 "$wine_run" x86 --until-judged "$exe")
  status=$?
  [[ $status == 125 ]] && { cat "$dir/stderr"; return 125; }
  [[ $status == 1 ]] || { echo "exit status $status, not 1"; return 1; }
  [[ ! -s $dir/stdout ]] || { echo "standard output: $(cat "$dir/stdout")"; return 1; }
  grep -q "cannot open datl.bin" "$dir/stderr" || { echo "standard error: $(cat "$dir/stderr")"; return 1; }
}
expect "a failure with redirected streams ends at once" fails_at_once
expect "the example converts to its expected-dat.txt" example_converts
echo "release zip: $passed passed, $failed failed, $not_judged not judged"
((failed == 0 && not_judged < 3))
