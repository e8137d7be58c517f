#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the arm64 build of the four programs under the emulator, with
# Debian's arm64 libraries from the build's sysroot, and holds them to the
# amd64 build: the same host identifier for the same machine identifier, a
# key and a certificate that OpenSSL accepts, and environment files equal
# byte for byte. Byte order, the signedness of char and the x86-only fast
# paths (the vector base64 encoder, the cloned sieve) are what differ.
#   arm64-smoke.sh AMD64_BUILD_DIR ARM64_BUILD_DIR
set -euo pipefail
if [ -n "${KIT_SKIP_REBUILDS:-}" ]; then
  echo "arm64 smoke run skipped: KIT_SKIP_REBUILDS is set, the arm64 build is checked on another release"
  exit 0
fi
here=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${1:?usage: arm64-smoke.sh AMD64_BUILD_DIR ARM64_BUILD_DIR}" && pwd)/bin
arm=$(cd "${2:?usage: arm64-smoke.sh AMD64_BUILD_DIR ARM64_BUILD_DIR}" && pwd)
sysroot=$arm/arm64-sysroot/root
. "$here/scripts/lib.sh"
qemu=$(kit_arm64_emulator) || {
  echo "arm64 smoke: no arm64 emulator (qemu-aarch64-static or qemu-aarch64); run scripts/install-deps" >&2
  exit 1
}

for program in envwright hostprint primewright sealwright; do
  for bin in "$native/$program" "$arm/bin/$program"; do
    [ -x "$bin" ] || { echo "arm64 smoke: $bin is not built" >&2; exit 1; }
  done
done
if ! LC_ALL=C file -b "$arm/bin/hostprint" | grep -q 'ARM aarch64'; then
  echo "arm64 smoke: $arm/bin/hostprint is not an arm64 program" >&2
  exit 1
fi

work=$(mktemp -d)
failures=0
fail() {
  echo "arm64 smoke: FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "arm64 smoke: ok: $*"; }

# Runs the arm64 program $1 with the remaining arguments.
arm64() {
  "$qemu" -L "$sysroot" "$arm/bin/$1" "${@:2}"
}

# --- hostprint -------------------------------------------------------------
# Each identifier is laid over the system's files in a private mount
# namespace, where both builds read it. The cases reach the trimming of
# blanks, line ends and UTF-8 spaces, and bytes above 0x7f, where a
# difference in char signedness would show.
ids=$work/ids
mkdir "$ids"
printf '4c0ffee0123456789abcdef01234567\n' > "$ids/plain"
printf ' \t4c0ffee\xc2\xa0\r\n' > "$ids/spaces"
printf '\xff\x80 inner space \xe2\x80\n%0100d\xc0' 7 > "$ids/high-bytes"

# Writes to file $1 what the hostprint command after it showed: its output,
# its status and the first line of standard error (a stack trace follows).
describe_hostprint() {
  local into=$1 status=0
  shift
  "$@" > "$into.out" 2> "$into.err" || status=$?
  { cat "$into.out"; echo "status $status"; head -n 1 "$into.err"; } > "$into"
}
export -f describe_hostprint

compare_hostprint() {
  local what=$1 dir=$2
  if cmp -s "$dir/amd64" "$dir/arm64"; then
    ok "hostprint, $what: $(head -n 1 "$dir/arm64")"
  else
    fail "hostprint, $what: amd64 gave [$(cat "$dir/amd64")], arm64 gave [$(cat "$dir/arm64")]"
  fi
}

if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  for id in "$ids"/*; do
    dir=$work/hostprint-$(basename "$id")
    mkdir "$dir"
    # /var/lib is replaced only inside the namespace; the identifier file
    # there is read before /etc/machine-id. The inner shell expands its own
    # arguments.
    # shellcheck disable=SC2016
    unshare -m bash -euc '
      mount -t tmpfs none /var/lib
      mkdir /var/lib/dbus
      cp "$1" /var/lib/dbus/machine-id
      describe_hostprint "$2/amd64" "$3/hostprint"
      describe_hostprint "$2/arm64" "$4" -L "$5" "$6/bin/hostprint"' \
      sh "$id" "$dir" "$native" "$qemu" "$sysroot" "$arm"
    compare_hostprint "identifier '$(basename "$id")'" "$dir"
  done
else
  # Without a private mount namespace both read the host's own files.
  dir=$work/hostprint-host
  mkdir "$dir"
  describe_hostprint "$dir/amd64" "$native/hostprint"
  describe_hostprint "$dir/arm64" arm64 hostprint
  compare_hostprint "this host's identifier (no private mount namespace here)" "$dir"
fi

# --- primewright and sealwright --------------------------------------------
if arm64 primewright > "$work/key.pem" 2> "$work/key.err" && [ ! -s "$work/key.err" ]; then
  if check=$(openssl rsa -in "$work/key.pem" -check -noout 2>&1) &&
     [ "$(openssl rsa -in "$work/key.pem" -noout -text | head -n 1)" = "Private-Key: (2048 bit, 2 primes)" ]; then
    ok "primewright: a 2048-bit key, openssl rsa -check: $check"
  else
    fail "primewright: openssl rejects the key: $check"
  fi
else
  fail "primewright failed: $(cat "$work/key.err")"
fi

name=smoke.tessary.example
if arm64 sealwright -key "$work/key.pem" -commonName "$name" > "$work/cert.pem" 2> "$work/cert.err" &&
   [ ! -s "$work/cert.err" ]; then
  # The certificate is its own trust anchor; -check_ss_sig has its
  # self-signature checked too, which openssl otherwise takes on trust.
  if verify=$(openssl verify -CAfile "$work/cert.pem" -check_ss_sig "$work/cert.pem" 2>&1); then
    ok "sealwright: openssl verify: $verify"
  else
    fail "sealwright: openssl verify: $verify"
  fi
  # The same key through the amd64 program: everything but the serial
  # number and the times must agree.
  fields() {
    openssl x509 -in "$1" -noout -subject -issuer -pubkey -ext keyUsage,basicConstraints 2>&1
  }
  if ! "$native/sealwright" -key "$work/key.pem" -commonName "$name" > "$work/cert-amd64.pem" 2>&1; then
    fail "sealwright: the amd64 program refused the key that arm64 primewright made"
  elif [ "$(fields "$work/cert.pem")" = "$(fields "$work/cert-amd64.pem")" ] &&
       [ "$(openssl x509 -in "$work/cert.pem" -noout -pubkey)" = "$(openssl rsa -in "$work/key.pem" -pubout 2>/dev/null)" ]; then
    ok "sealwright: name, key and extensions as from amd64"
  else
    fail "sealwright: the certificate differs from amd64's: $(diff <(fields "$work/cert.pem") <(fields "$work/cert-amd64.pem"))"
  fi
else
  fail "sealwright failed: $(cat "$work/cert.err")"
fi

# --- envwright --------------------------------------------------------------
# Runs the build's envwright ($1, then its command) in directory $2 on
# config file $3; the environment file lands in $2/<build>.vars.
run_envwright() {
  local label=$1 dir=$2 config=$3
  shift 3
  (cd "$dir" && TMPDIR=$dir "$@" -config "$config" -outfile "$label.vars")
}

# $4, when given, is the start of the one line both builds must print: the
# warning for a logo too long to start a program with.
compare_envwright() {
  local what=$1 dir=$2 config=$3 said=${4:-}
  local amd_out a64_out
  amd_out=$(run_envwright amd64 "$dir" "$config" "$native/envwright" 2>&1) || true
  a64_out=$(run_envwright arm64 "$dir" "$config" "$qemu" -L "$sysroot" "$arm/bin/envwright" 2>&1) || true
  if [ "$amd_out" != "$a64_out" ] || [ "${amd_out:0:${#said}}" != "$said" ] ||
     { [ -z "$said" ] && [ -n "$amd_out" ]; } || [ "$(printf '%s' "$amd_out" | wc -l)" -gt 0 ]; then
    fail "envwright, $what: amd64 said [$amd_out], arm64 said [$a64_out]"
  elif ! [ -s "$dir/amd64.vars" ]; then
    fail "envwright, $what: amd64 wrote an empty file"
  elif cmp -s "$dir/amd64.vars" "$dir/arm64.vars"; then
    ok "envwright, $what: $(wc -c < "$dir/arm64.vars") bytes, equal"
  else
    fail "envwright, $what: the files differ: $(cmp "$dir/amd64.vars" "$dir/arm64.vars" 2>&1)"
  fi
}

for config in config.yaml config.json; do
  dir=$work/example-${config#config.}
  mkdir "$dir"
  cp "$here/examples/$config" "$here/examples/logo.png" "$dir/"
  compare_envwright "example $config" "$dir" "$config"
done

# A large logo takes the vector encoder on amd64; the sizes leave no, two
# and one padding characters.
for size in 3145728 3145729 3145730; do
  dir=$work/logo-$size
  mkdir "$dir"
  cp "$here/examples/config.yaml" "$dir/"
  head -c "$size" /dev/urandom > "$dir/logo.png"
  compare_envwright "a logo of $size bytes" "$dir" config.yaml "warning: logo logo.png: ALT_LOGO takes "
done

if [ "$failures" -gt 0 ]; then
  echo "arm64 smoke: $failures check(s) failed; the files are kept in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "arm64 smoke: all checks passed"
