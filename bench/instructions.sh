# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Sourced by the program benchmarks: the instructions of one run of a
# program, counted by callgrind, beside those of its floor (bench/floor.cc),
# which loads the same shared libraries and does nothing else. Unlike a
# wall time, the count is the same on a busy machine as on an idle one, so
# a few hundred thousand instructions more at start-up show at once.

# Prints callgrind's total of instructions executed by COMMAND..., run
# once with standard input and output on /dev/null.
callgrind_instructions() {
  local out
  out=$(mktemp)
  if ! valgrind --tool=callgrind --callgrind-out-file="$out" -- "$@" < /dev/null > /dev/null 2> "$out.log"; then
    echo "instructions: callgrind run of $* failed:" >&2
    cat "$out.log" >&2
    rm -f "$out" "$out.log"
    return 1
  fi
  awk '$1 == "summary:" { print $2 }' "$out"
  rm -f "$out" "$out.log"
}

# count_instructions [-r MAX_RATIO] [-a MAX_MILLIONS_ABOVE] NAME FLOOR COMMAND...:
# one callgrind run of COMMAND and one of the floor program FLOOR (a path),
# printed with a verdict on each goal given (at most MAX_RATIO times the
# floor, at most MAX_MILLIONS_ABOVE million instructions above it), and
# appended to $KIT_BENCH_INSTRUCTIONS for bench/run's closing table when
# that is set.
count_instructions() {
  local max_ratio="" max_above=""
  while [ $# -gt 0 ]; do
    case $1 in
      -r) max_ratio=$2 ;;
      -a) max_above=$2 ;;
      *) break ;;
    esac
    shift 2
  done
  local name=$1 floor=$2
  shift 2
  if ! command -v valgrind > /dev/null; then
    echo "instructions: valgrind is not installed, so $name's are not counted"
    return 0
  fi
  local ours base
  ours=$(callgrind_instructions "$@")
  base=$(callgrind_instructions "$floor")
  awk -v name="$name" -v floor="$(basename "$floor")" -v ours="$ours" -v base="$base" \
    -v max_ratio="$max_ratio" -v max_above="$max_above" -v summary="${KIT_BENCH_INSTRUCTIONS:-}" '
    function verdict(met) { return met ? "goal met" : "GOAL MISSED" }
    BEGIN {
      ratio = ours / base
      above = (ours - base) / 1e6
      printf "instructions (callgrind, one run): %s %.3f M, %s %.3f M, ratio %.3f, %.3f M above the floor\n",
        name, ours / 1e6, floor, base / 1e6, ratio, above
      if (max_ratio != "") printf "  ratio %.3f (goal <= %s): %s\n", ratio, max_ratio, verdict(ratio <= max_ratio + 0)
      if (max_above != "") printf "  %.3f M above the floor (goal <= %s M): %s\n", above, max_above, verdict(above <= max_above + 0)
      if (summary != "") printf "%s\t%d\t%s\t%d\n", name, ours, floor, base >> summary
    }'
}
