#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders one manual page with groff, man and lexgrog and fails on any
# warning, on a NAME section that the whatis database cannot read, and on a
# line wider than an 80-column terminal.
set -euo pipefail
page=$1
failed=0

# Runs a check; anything it says on standard error, or a failing status,
# fails the page.
check() {
  local what=$1
  shift
  local complaints status=0
  complaints=$("$@" 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 0 ] || [ -n "$complaints" ]; then
    printf '%s: %s (status %d):\n%s\n' "$page" "$what" "$status" "$complaints" >&2
    failed=1
  fi
}

for tool in groff man lexgrog col wc; do
  if ! command -v "$tool" >/dev/null; then
    echo "$page: $tool is missing; scripts/install-deps installs it" >&2
    exit 1
  fi
done

check "groff warnings" groff -man -ww -z -Tutf8 "$page"
check "man warnings" env MANWIDTH=80 man --warnings -l "$page"
check "whatis entry" lexgrog "$page"

# Examples are set without filling, and groff says nothing when such a line
# runs past the right margin.
width=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | LC_ALL=C.UTF-8 col -bx | LC_ALL=C.UTF-8 wc -L)
if [ "$width" -gt 80 ]; then
  echo "$page: a rendered line is $width columns wide, more than 80" >&2
  failed=1
fi

exit "$failed"
