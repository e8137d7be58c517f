#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# envwright on a 64 MiB logo against encoding the same file with coreutils
# base64 and forcing the result to disk, then on an everyday configuration
# against doing nothing at all.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/instructions.sh
. "$here/bench/instructions.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The temporary file must share a file system with the output for the
# rename, and the peer writes its output here too.
export TMPDIR="$work"

logo_mib=64
head -c $((logo_mib * 1024 * 1024)) /dev/urandom > logo.png
printf 'enterprise:\n  logo: logo.png\n' > big.yaml

echo "== envwright, ${logo_mib} MiB logo (read, base64, write, fsync, rename)"
report=$("$bin/kit-bench-compare" -n 15 -w 1 \
  envwright "$bin/envwright" -config big.yaml -outfile big.env \
  --- base64+sync sh -c 'base64 -w0 logo.png > out && sync out')
echo "$report"
echo "$report" | awk -v mib="$logo_mib" '
  $1 == "envwright" { for (i = 1; i < NF; i++) if ($i == "RSS") printf "peak RSS / logo size = %.2f\n", $(i + 1) / mib }'

cp "$here/examples/config.yaml" "$here/examples/logo.png" .
echo "== envwright, everyday configuration (whole process, start-up included)"
"$bin/kit-bench-compare" -n 201 -w 5 \
  envwright "$bin/envwright" -config config.yaml -outfile small.env \
  --- true /bin/true
count_instructions envwright "$bin/kit-bench-floor-yaml" "$bin/envwright" -config config.yaml -outfile small.env
