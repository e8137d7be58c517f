#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Ctrl-C on "make fresh-check 2>&1 | tee log": the same SIGINT kills tee, so
# every line the clean-up writes goes to a pipe with no reader. The clean-up
# must still stop the running step, unmount everything in the new system and
# remove it, without going through a mount into what is not its own.
#
# A stand-in debootstrap, first on PATH, does what the real one leaves
# behind when stopped midway (proc and a tmpfs mounted, and a bind of a
# directory outside the tree standing for the host's files), then waits as
# a long step would. The check's output goes to a reader that the SIGINT
# kills, and the SIGINT goes to the whole process group, as a terminal
# sends it.
#   fresh_check_cleanup.sh SOURCE_DIR
# Needs root, as the check itself does; exits 77 (skipped) without it.
set -euo pipefail
source_dir=$(cd "${1:?usage: fresh_check_cleanup.sh SOURCE_DIR}" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "needs root to mount, as fresh-check does"
  exit 77
fi

scratch=$(mktemp -d)
scratch=$(realpath "$scratch")
mkdir "$scratch/bin" "$scratch/tmp" "$scratch/canary"
echo "the host's files" >"$scratch/canary/keep"
: >"$scratch/package.deb"

# Whatever the check under test leaves, this test must not: it stops the
# stand-in and unmounts before removing its scratch directory, so that an
# rm never runs through the bind into the canary.
group=""
tidy() {
  set +e
  [ -z "$group" ] || kill -KILL -- -"$group" 2>/dev/null
  [ ! -s "$scratch/step.pid" ] || kill -KILL "$(cat "$scratch/step.pid")" 2>/dev/null
  findmnt -rn -o TARGET | tac | grep "^$scratch/" | while IFS= read -r target; do
    umount -l "$target"
  done
  rm -rf --one-file-system -- "$scratch"
}
trap tidy EXIT

cat >"$scratch/bin/debootstrap" <<EOF
#!/bin/sh
# The new system's root comes after the suite, before the mirror and script.
eval root=\\\${\$((\$# - 2))}
mkdir -p "\$root/proc" "\$root/tmp" "\$root/host"
mount -t proc proc "\$root/proc"
mount -t tmpfs tmpfs "\$root/tmp"
mount --bind "$scratch/canary" "\$root/host"
echo \$\$ >"$scratch/step.pid"
exec sleep 600
EOF
chmod 755 "$scratch/bin/debootstrap"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# apt's sources as debootstrap leaves them, one line in sources.list: the
# check must take its mirror from there as well as from deb822 files.
mkdir "$scratch/apt" "$scratch/apt/parts"
echo "deb http://mirror.invalid/debian bookworm main" >"$scratch/apt/sources.list"
printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\n' \
  "$scratch/apt/sources.list" "$scratch/apt/parts" >"$scratch/apt/apt.conf"

# Its own process group, as a shell's job is; cat stands for tee.
# A command started in the background ignores SIGINT unless reset.
# shellcheck disable=SC2016 # the inner shell expands its own arguments
APT_CONFIG=$scratch/apt/apt.conf PATH="$scratch/bin:$PATH" TMPDIR="$scratch/tmp" \
  setsid env --default-signal=INT,QUIT bash -c '"$1" "$2" bookworm 2>&1 | cat >"$3"' \
  fresh-check "$source_dir/scripts/fresh-check-release" "$scratch/package.deb" "$scratch/output" &
group=$!

for _ in $(seq 600); do
  [ -s "$scratch/step.pid" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/step.pid" ]; then
  echo "FAIL: the stand-in debootstrap never started; the check printed:"
  cat "$scratch/output"
  exit 1
fi
step=$(cat "$scratch/step.pid")
sleep 0.5
grep -q "from http://mirror.invalid/debian" "$scratch/output" ||
  fail "the check did not take the mirror from a one-line sources.list"
kill -INT -- -"$group"

# The step gets 10 s to stop before it is killed; then the unmounts.
for _ in $(seq 300); do
  kill -0 -- -"$group" 2>/dev/null || break
  sleep 0.1
done
kill -0 -- -"$group" 2>/dev/null && fail "the check still runs 30 s after SIGINT"
kill -0 "$step" 2>/dev/null && fail "the step (pid $step) still runs"

left=$(findmnt -rn -o TARGET | grep "^$scratch/tmp/" || true)
[ -z "$left" ] || fail "still mounted: $left"
trees=$(find "$scratch/tmp" -mindepth 1 -maxdepth 1 -type d)
[ -z "$trees" ] || fail "the new system's tree is left: $trees"
[ "$(cat "$scratch/canary/keep" 2>/dev/null)" = "the host's files" ] ||
  fail "the bound directory lost its file: the clean-up went through the bind"

# The terminal saw nothing of the clean-up; the log must hold it.
logs=$(find "$scratch/tmp" -maxdepth 1 -name 'fresh-check.*.log')
# shellcheck disable=SC2086 # one word for each log found
if [ -z "$logs" ] || ! grep -q "unmounted all, removed" $logs; then
  fail "no log of the clean-up in $scratch/tmp"
fi

if [ "$failures" -ne 0 ]; then
  echo "the check printed, until its reader died:"
  cat "$scratch/output"
  exit 1
fi
echo "interrupted check: step stopped, nothing mounted, tree removed, bound directory intact"
