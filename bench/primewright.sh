#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# primewright against OpenSSL's own generator of traditional RSA key files,
# then the mean work per key behind primewright's figure.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/instructions.sh
. "$here/instructions.sh"

# Key generation time varies a lot from run to run (the number of random
# candidates before a prime is geometric), so many runs of each.
echo "== primewright, 2048-bit RSA key (whole process, start-up included)"
"$bin/kit-bench-compare" -n 61 -w 2 \
  primewright "$bin/primewright" \
  --- openssl-genrsa openssl genrsa -traditional 2048
# One key's search: its count varies from run to run as its time does.
count_instructions primewright "$bin/kit-bench-floor-crypto-gmp" "$bin/primewright"

echo "== primewright, mean work per key over 50 keys (in one process)"
"$bin/primewright-stats" 50
