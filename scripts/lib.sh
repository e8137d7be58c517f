# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Shell functions shared by the scripts; sourced, never run:
#   . "$(dirname "$0")/lib.sh"

# The oldest clang that compiles against the C++ library of GCC 12 (its
# std::expected needs clang 16's C++20 support).
KIT_CLANG_MIN=16
# The newest clang looked for; raise it when a release ships a newer one.
KIT_CLANG_MAX=40

# Prints the version N of the clang-N that builds the sanitized configuration
# and the fuzzers on this release: the release's own default clang when it is
# new enough, or else the oldest clang-N it ships that is. Debian 12's
# default is 14, so there it is 16; Debian 13's default is 19. Each release
# ships a clang-N together with its libclang-rt-N-dev (the sanitizers and
# libFuzzer), so the choice of N is the choice of both. With no package
# lists (never updated, or cleaned), apt knows of no clang, and the newest
# clang-N installed serves. Prints nothing, and returns 1, when neither apt
# nor this system has one.
kit_clang_version() {
  local names=(clang) n default available
  for n in $(seq "$KIT_CLANG_MIN" "$KIT_CLANG_MAX"); do names+=("clang-$n" "libclang-rt-$n-dev"); done
  # One call for all: apt-cache takes seconds per call on a busy machine.
  # The default clang's version is that of the clang package: 1:19.0-63.
  available=" $(apt-cache policy "${names[@]}" 2>/dev/null | awk '
    /^[^ ]/ { name = $1; sub(/:$/, "", name) }
    /^ *Candidate:/ && $2 != "(none)" { print name ($2 ~ /^[0-9]+:/ ? "=" $2 : "") }' | tr '\n' ' ')"
  default=$(sed -n 's/.* clang=[0-9]*:\([0-9][0-9]*\)\..*/\1/p' <<<"$available")
  for n in $default $(seq "$KIT_CLANG_MIN" "$KIT_CLANG_MAX"); do
    if [ "$n" -ge "$KIT_CLANG_MIN" ] && [[ $available == *" clang-$n"[=\ ]* && $available == *" libclang-rt-$n-dev"[=\ ]* ]]; then
      echo "$n"
      return 0
    fi
  done
  for n in $(compgen -c clang++- | sed -n 's/^clang++-\([0-9][0-9]*\)$/\1/p' | sort -rn); do
    if [ "$n" -ge "$KIT_CLANG_MIN" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

# Prints the package that brings the arm64 emulator for the smoke run on
# this release: qemu-user-static on Debian 12 and 13; later releases carry
# the static emulator in qemu-user and keep qemu-user-static only as a name
# that qemu-user provides, which dpkg never lists as installed. Whichever of
# the two is installed serves, so that a second run installs nothing; else
# the one this release ships. Needs the package lists when neither is
# installed.
kit_arm64_emulator_package() {
  local package
  for package in qemu-user-static qemu-user; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$package"
      return 0
    fi
  done
  if apt-cache policy qemu-user-static 2>/dev/null | grep -q '^ *Candidate: [^(]'; then
    echo qemu-user-static
  else
    echo qemu-user
  fi
}

# Prints the command of the arm64 emulator that kit_arm64_emulator_package
# installed, or returns 1 when there is none: qemu-user-static names it
# qemu-aarch64-static, qemu-user qemu-aarch64.
kit_arm64_emulator() {
  local command
  for command in qemu-aarch64-static qemu-aarch64; do
    if command -v "$command" >/dev/null; then
      echo "$command"
      return 0
    fi
  done
  return 1
}

# Configures and builds, in DIR, the kit with AddressSanitizer and
# UndefinedBehaviorSanitizer and the libFuzzer targets, with the release's
# clang (kit_clang_version). The test suite's sanitized run and the long
# fuzzing runs share this one configuration, so the same tree serves both
# and is built once.
#   kit_build_sanitized DIR JOBS
kit_build_sanitized() {
  local dir=$1 jobs=$2 n
  if ! n=$(kit_clang_version); then
    echo "no clang $KIT_CLANG_MIN or newer is installed or available; run scripts/install-deps" >&2
    return 1
  fi
  if ! command -v "clang++-$n" >/dev/null; then
    echo "clang++-$n is not installed; run scripts/install-deps" >&2
    return 1
  fi
  CC=clang-$n CXX=clang++-$n cmake -S "$(kit_source_dir)" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIT_SANITIZE=ON -DKIT_FUZZ=ON >/dev/null &&
    cmake --build "$dir" -j "$jobs"
}

# The top of the source tree these scripts belong to.
kit_source_dir() {
  (cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
}

# Prints "MIRROR|COMPONENTS" for this machine's Debian mirror: the address of
# the first source of a bare release suite (no -updates, -security or
# directory part) and, blank-separated, the components it is used with.
# apt itself reads the sources, so the one-line sources.list and the deb822
# .sources files alike, disabled entries and options included, count as apt
# counts them; no package list need have been downloaded. Options for apt
# (-o NAME=VALUE) go before; returns 1 when there is no such source.
#   kit_debian_mirror [APT_OPTION...]
kit_debian_mirror() {
  # shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
  apt-get indextargets --no-release-info "$@" --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
    'Created-By: Packages' | awk '
    $2 ~ /[-\/]/ { next }
    mirror == "" { mirror = $1 }
    $1 == mirror && !seen[$3]++ { components = components (components == "" ? "" : " ") $3 }
    END {
      if (mirror == "") exit 1
      sub(/\/$/, "", mirror)
      print mirror "|" components
    }'
}
