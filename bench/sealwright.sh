#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# sealwright against making the same certificate with the openssl command.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/instructions.sh
. "$here/instructions.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl genrsa -traditional -out key.pem 2048 2>/dev/null
echo "== sealwright (whole process, start-up included; 2048-bit key)"
"$bin/kit-bench-compare" -n 101 \
  sealwright "$bin/sealwright" -key key.pem -commonName Signer \
  --- openssl-req openssl req -x509 -new -key key.pem -subj /CN=Signer -days 1825 -out cert.pem
count_instructions -a 7.5 sealwright "$bin/kit-bench-floor-crypto" "$bin/sealwright" -key key.pem -commonName Signer
