#!/usr/bin/env bash
# code_line_table_writer_check.sh WRITER
#
# The build's writer of every code's line (tools/write_code_line_table.cpp)
# fails, with status 1 and a line naming the file and the system's reason,
# when it cannot make its output or cannot write all of it, and then leaves
# no part of a source behind for the build to compile.
set -uo pipefail
if (($# != 1)); then
  echo "usage: code_line_table_writer_check.sh WRITER" >&2
  exit 2
fi
writer=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME OUTPUT EXPECTED_LINE [ULIMIT_BLOCKS]
check() {
  local name=$1 output=$2 expected=$3 limit=${4:-unlimited} status err
  # A file-size limit with SIGXFSZ ignored: the write fails with EFBIG.
  err=$( (trap '' XFSZ; ulimit -f "$limit"; exec "$writer" "$output") 2>&1 >/dev/null)
  status=$?
  if [[ $status -ne 1 || $err != "$expected" ]]; then
    echo "FAIL $name: status $status, said: $err; expected status 1 and: $expected"
    failed=1
  elif [[ -e $output ]]; then
    echo "FAIL $name: $output was left behind"
    failed=1
  else
    echo "PASS $name"
  fi
}

check "a folder that is not there" "$work/none/code_line_table.cpp" \
  "write_code_line_table: cannot create $work/none/code_line_table.cpp: No such file or directory"
check "a file-size limit cuts the source" "$work/code_line_table.cpp" \
  "write_code_line_table: error writing $work/code_line_table.cpp: File too large" 100
exit $failed
