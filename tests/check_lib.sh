# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the tests of the scripts: a scratch directory, $work, removed
# however the test ends, and fail, which names a failed check on standard
# error and counts it; finish_checks ends the test with status 1 when any
# check failed.
#   . check_lib.sh NAME
check_name=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "$check_name: FAIL: $*" >&2
  failures=$((failures + 1))
}

finish_checks() {
  if [ "$failures" -gt 0 ]; then
    echo "$check_name: $failures check(s) failed" >&2
    exit 1
  fi
}
