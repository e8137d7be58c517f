#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs scripts/demo as a newcomer would, on systems with and without a
# machine identifier, each laid over this one in a private mount namespace.
# Without one, hostprint's failure is part of the demo and it must still end
# with status 0; any other failure, hostprint's too where an identifier
# exists, must still fail it. Exits 77 (skipped) where no private mount
# namespace can be had.
#   demo_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "${1:?usage: demo_test.sh SOURCE_DIR BUILD_DIR}" && pwd)
build=$(cd "${2:?usage: demo_test.sh SOURCE_DIR BUILD_DIR}" && pwd)

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "demo_test: needs root and unshare -m to lay a machine identifier over the system's" >&2
  exit 77
fi

# shellcheck source=tests/check_lib.sh
. "$(dirname "$0")/check_lib.sh" demo_test

# A build directory whose programs are the real ones except PROGRAM, which
# stands in as one that fails.
build_with_failing() {
  local program=$1 dir=$work/build-failing-$1 name
  mkdir -p "$dir/bin"
  for name in envwright hostprint primewright sealwright; do
    ln -s "$build/bin/$name" "$dir/bin/$name"
  done
  rm "$dir/bin/$program"
  printf '#!/bin/sh\necho "%s: broken on purpose" >&2\nexit 3\n' "$program" > "$dir/bin/$program"
  chmod +x "$dir/bin/$program"
  echo "$dir"
}

# Runs the demo on BUILD_DIR in a namespace where the machine identifier
# files are as IDS says: "none" (neither exists), "empty" (an empty
# /etc/machine-id, as systemd's packages leave one before the first boot)
# or "set" (an identifier in /etc/machine-id). Prints its output and status.
demo_on() {
  local ids=$1 build_dir=$2
  local etc=$work/etc-$ids-$RANDOM
  mkdir "$etc"
  local status=0
  # shellcheck disable=SC2016 # the script expands its own arguments, inside the namespace
  unshare -m bash -euc '
    ids=$1 etc=$2
    # /etc is copied, the identifier left out, and the copy laid over it,
    # since a file cannot be taken away by a mount of its own.
    mount -t tmpfs none "$etc"
    cp -a /etc/. "$etc/"
    rm -f "$etc/machine-id"
    case $ids in
      empty) : > "$etc/machine-id" ;;
      set) echo 0123456789abcdef0123456789abcdef > "$etc/machine-id" ;;
    esac
    mount --bind "$etc" /etc
    if [ -d /var/lib/dbus ]; then mount -t tmpfs none /var/lib/dbus; fi
    cd "$3"
    exec scripts/demo "$4"' sh "$ids" "$etc" "$source_dir" "$build_dir" > "$work/out" 2>&1 || status=$?
  cat "$work/out"
  echo "status $status"
}

# Checks that OUTPUT holds a whole line matching each of the remaining
# extended regular expressions.
expect_lines() {
  local what=$1 output=$2 line
  shift 2
  for line in "$@"; do
    grep -qxE -- "$line" <<< "$output" || fail "$what: no line matching [$line] in: $output"
  done
}

explanation="hostprint failed (status 2), as it must on a system with no machine identifier; a host gets one from systemd-machine-id-setup, or by booting it once."
# What each of the other three programs made, as openssl and a shell read
# it back. OpenSSL 3.0 prints "CN = name", 3.6 "CN=name".
sections_after_hostprint=(
  "RSA key ok"
  "subject=CN ?= ?sso\.example\.com"
  "== a shell reads it back"
  "SUPER_ADMINS=alice@example\.com,bob@example\.com"
)

# No identifier at all, and an empty one: hostprint's error, the line that
# explains it, then the other three programs, and status 0.
for ids in none empty; do
  out=$(demo_on "$ids" "$build")
  expect_lines "no identifier ($ids)" "$out" "${sections_after_hostprint[@]}" "status 0"
  grep -qxF "$explanation" <<< "$out" || fail "no identifier ($ids): no line [$explanation] in: $out"
  if ! grep -q '^panic: machine-id: ' <<< "$out"; then fail "no identifier ($ids): hostprint's error not shown: $out"; fi
  if grep -q '(+0x' <<< "$out"; then fail "no identifier ($ids): hostprint's stack trace shown: $out"; fi
done

# With an identifier, hostprint's identifier and no explanation.
out=$(demo_on set "$build")
expect_lines "an identifier" "$out" "${sections_after_hostprint[@]}" "status 0"
if ! grep -qxE '[0-9a-f]{64}' <<< "$out"; then fail "an identifier: no host identifier printed: $out"; fi
if grep -qF "$explanation" <<< "$out"; then fail "an identifier: explained a missing identifier: $out"; fi

# Real failures still fail the demo: another program's on a system without
# an identifier, and hostprint's on a system that has one.
for case in "none primewright" "none envwright" "set hostprint"; do
  read -r ids program <<< "$case"
  out=$(demo_on "$ids" "$(build_with_failing "$program")")
  if grep -qx "status 0" <<< "$out"; then fail "$program failing, identifier $ids: the demo passed: $out"; fi
  if ! grep -qF "$program: broken on purpose" <<< "$out"; then fail "$program failing: its error not shown: $out"; fi
done

finish_checks
echo "demo_test: all checks passed"
