# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# The record of a run's steps and their times, which CI and the
# fresh-machine check print as each step ends and again at their close;
# sourced, never run:
#   . "$(dirname "$0")/steps.sh"
#   begin=$SECONDS; ...; kit_step_ended "$status" "$begin" TITLE
#   kit_steps_print

# One line per step that ended, in the order they ended.
kit_steps=()

# Prints a number of seconds as minutes and seconds: 1m05s.
kit_duration() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# Records the step TITLE that began when $SECONDS was BEGIN and ended with
# exit status STATUS; its line is then "${kit_steps[-1]}". A failure's line
# keeps the status, which is what a reader of the summary looks for first.
#   kit_step_ended STATUS BEGIN TITLE
kit_step_ended() {
  local status=$1 took
  took=$(kit_duration $((SECONDS - $2)))
  if [ "$status" -eq 0 ]; then
    kit_steps+=("ok      $took  $3")
  else
    kit_steps+=("FAILED  $took  $3 (exit status $status)")
  fi
}

# Prints every recorded step's line, indented under a summary's heading.
kit_steps_print() {
  [ ${#kit_steps[@]} -eq 0 ] || printf '  %s\n' "${kit_steps[@]}"
}
