#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kit_debian_mirror, the fresh-machine check's view of this machine's Debian
# mirror, on the apt sources a machine may have: the one-line sources.list
# that debootstrap and many installed systems have, the deb822 .sources
# files of newer installations, and both mixed, with the -security and
# -updates suites, source entries and disabled entries that must not be
# taken for the release's mirror. apt reads each case's files in place of
# this machine's own.
#   debian_mirror_test.sh SOURCE_DIR
set -euo pipefail
. "${1:?usage: debian_mirror_test.sh SOURCE_DIR}/scripts/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# check NAME EXPECTED: EXPECTED is what kit_debian_mirror must print for
# the sources.list on fd 3 and the deb822 file on fd 4, or "none" when it
# must find no mirror and fail.
check() {
  local name=$1 expected=$2 got status=0
  rm -rf "$work/case" && mkdir -p "$work/case/parts" "$work/case/lists"
  cat <&3 >"$work/case/sources.list"
  cat <&4 >"$work/case/parts/debian.sources"
  [ -s "$work/case/parts/debian.sources" ] || rm "$work/case/parts/debian.sources"
  got=$(kit_debian_mirror -o Dir::Etc::sourcelist="$work/case/sources.list" \
    -o Dir::Etc::sourceparts="$work/case/parts" -o Dir::State::lists="$work/case/lists" 2>&1) || status=$?
  [ "$status" -eq 0 ] || got=none
  if [ "$got" = "$expected" ]; then
    echo "ok: $name"
  else
    echo "FAIL: $name: expected [$expected], got [$got]"
    failures=$((failures + 1))
  fi
}

check "one line, as debootstrap writes it" "http://deb.debian.org/debian|main" 3<<'L' 4</dev/null
deb http://deb.debian.org/debian forky main
L

check "one line: options, security and updates first, source and commented entries" \
  "http://mirror.example/debian|main contrib" 3<<'L' 4</dev/null
# deb http://old.example/debian trixie main
deb-src http://src.example/debian trixie main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.example/debian-security trixie-security main
deb http://mirror.example/debian trixie-updates main
deb [arch=amd64] http://mirror.example/debian/ trixie main contrib
L

check "deb822: release and updates in one stanza, a disabled mirror before it" \
  "http://deb.debian.org/debian|main non-free-firmware" 3</dev/null 4<<'S'
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
S

check "both forms: the one-line file is read first" "http://line.example/debian|main" 3<<'L' 4<<'S'
deb http://line.example/debian trixie main
L
Types: deb
URIs: http://stanza.example/debian
Suites: trixie
Components: main
S

check "only a security suite and a flat repository: no mirror" none 3<<'L' 4</dev/null
deb http://security.example/debian-security trixie-security main
deb http://flat.example/repo ./
L

[ "$failures" -eq 0 ] || exit 1
