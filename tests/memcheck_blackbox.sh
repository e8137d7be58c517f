#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a black-box test binary with every program of the kit that it starts
# under valgrind's memcheck, and fails on any error valgrind finds in any of
# them: invalid reads and writes, uninitialised bytes reaching a system call
# such as write (with their origin), and leaks. Valgrind writes to its own
# log files, so the programs' exit statuses and streams stay as the tests
# expect them.
#   memcheck_blackbox.sh VALGRIND TEST_BINARY [GTEST_ARGS...]
set -euo pipefail
valgrind=$1 test=$2
shift 2
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

export KIT_PROGRAM_WRAPPER="$valgrind --error-exitcode=99 --track-origins=yes --leak-check=full
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
  --log-file=$logs/%p.log"
status=0
"$test" "$@" || status=$?

runs=0 bad=0
for log in "$logs"/*.log; do
  [ -e "$log" ] || continue
  runs=$((runs + 1))
  # Every run ends with its summary, also one that a signal ended.
  if ! grep -q 'ERROR SUMMARY: 0 errors' "$log"; then
    bad=$((bad + 1))
    echo "== valgrind found errors in a run ($log):"
    cat "$log"
  fi
done
if [ "$runs" -eq 0 ]; then
  echo "memcheck: no program ran under valgrind"
  exit 1
fi
echo "memcheck: $runs runs of the kit's programs, $bad with errors; the tests exited with $status"
[ "$bad" -eq 0 ] && exit "$status"
exit 1
