#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# hostprint against the system's own app-specific machine id tool.
set -euo pipefail
build=${1:-build}
bin="$build/bin"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/instructions.sh
. "$here/instructions.sh"
echo "== hostprint (whole process, start-up included)"
# The peer derives its own app-specific id from a 128-bit application id.
"$bin/kit-bench-compare" -n 201 -w 5 \
  hostprint "$bin/hostprint" \
  --- systemd-id128 systemd-id128 machine-id --app-specific=8c6b0e1fd1b34a6c9a3f2b7d5e4c1a90
# What hostprint does itself is small: its start is as good as its floor.
count_instructions -r 1.05 hostprint "$bin/kit-bench-floor-crypto" "$bin/hostprint"
