#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs one main path of a program under valgrind's memcheck and fails on any
# memory error or leak.
#   memcheck.sh VALGRIND BIN_DIR SOURCE_DIR PROGRAM
set -euo pipefail
valgrind=$1 bin=$2 src=$3 program=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {
  "$valgrind" --quiet --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    "$@"
}

case $program in
  hostprint)
    # A system that never booted has no machine identifier, so one is laid
    # down in /var/lib/dbus, read before /etc/machine-id, on a /var/lib of
    # its own in a private mount namespace where root may make one;
    # elsewhere the host's own must serve.
    if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
      echo 0123456789abcdef0123456789abcdef > "$work/machine-id"
      export -f check
      # shellcheck disable=SC2016 # the inner shell expands its own variables
      unshare -m bash -euc 'mount -t tmpfs none /var/lib
                            mkdir /var/lib/dbus
                            cp "$1" /var/lib/dbus/machine-id
                            valgrind=$2 check "$3/hostprint"' \
        sh "$work/machine-id" "$valgrind" "$bin" > "$work/out"
    elif [ -s /etc/machine-id ] || [ -s /var/lib/dbus/machine-id ]; then
      check "$bin/hostprint" > "$work/out"
    else
      echo "this host has no machine identifier, and no private mount namespace can lay one down"
      exit 77
    fi
    test "$(wc -c < "$work/out")" -eq 65
    ;;
  primewright)
    check "$bin/primewright" > "$work/key.pem"
    grep -q -- '-----END RSA PRIVATE KEY-----' "$work/key.pem"
    ;;
  sealwright)
    openssl genrsa -traditional -out "$work/key.pem" 2048 2>/dev/null
    check "$bin/sealwright" -key "$work/key.pem" -commonName Signer > "$work/cert.pem"
    grep -q -- '-----END CERTIFICATE-----' "$work/cert.pem"
    ;;
  envwright)
    (cd "$src/examples" && TMPDIR=$work check "$bin/envwright" -config config.yaml -outfile "$work/out.env")
    grep -q '^export ALT_LOGO=' "$work/out.env"
    ;;
  *)
    echo "memcheck.sh: no main path known for $program" >&2
    exit 1
    ;;
esac
echo "memcheck $program: no errors, no leaks"
