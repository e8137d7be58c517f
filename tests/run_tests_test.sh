#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs scripts/run-tests in a tree of stand-ins: each stage's command (the
# layout check, ctest, the sanitized build, the arm64 build and smoke run)
# records that it ran and fails when told to. Every stage must run whatever
# failed before it, the run must fail naming each failing stage and no
# other, and the closing line must still list the skipped tests, from this
# run's reports only.
#   run_tests_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "${1:?usage: run_tests_test.sh SOURCE_DIR}" && pwd)
# shellcheck source=tests/check_lib.sh
. "$(dirname "$0")/check_lib.sh" run_tests_test

# The tree: the real run-tests and skipped-tests, stand-ins for the rest.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/tests" "$work/bin"
cp "$source_dir/scripts/run-tests" "$source_dir/scripts/skipped-tests" "$tree/scripts/"
# Writes stand-in NAME at PATH: it logs NAME and its arguments, does what
# the third argument says, and then fails when NAME is in $FAIL.
stand_in() {
  cat > "$2" <<EOF
#!/usr/bin/env bash
echo "$1 \$*" >> "\$STAGE_LOG"
${3:-}
case " \$FAIL " in *" $1 "*) echo "$1: failing on purpose" >&2; exit 1 ;; esac
EOF
  chmod +x "$2"
}
stand_in check-format "$tree/scripts/check-format"
stand_in check-shell "$tree/scripts/check-shell"
stand_in build-arm64 "$tree/scripts/build-arm64"
stand_in arm64-smoke "$tree/tests/arm64-smoke.sh"
stand_in sanitized-build "$tree/scripts/sanitized-build"
# ctest writes the fixture report, as ctest --output-junit would, into the
# directory it tests.
stand_in ctest "$work/bin/ctest" "cp \"$source_dir/tests/skipped_tests_fixture.xml\" \"\$2/\$(basename \"\${!#}\")\""
cat > "$tree/scripts/lib.sh" <<'EOF'
kit_build_sanitized() { "$(dirname "${BASH_SOURCE[0]}")/sanitized-build" "$@"; }
EOF

# Runs run-tests with the stand-ins in $FAIL failing; prints its output
# (both streams), its status, and the stages' log.
run_with_failing() {
  local status=0
  rm -rf "$tree/build" "$tree/build-sanitize" "$work/log"
  mkdir -p "$tree/build" "$tree/build-sanitize"
  # A report an earlier run left behind, which this run must not read.
  sed 's/HostprintTest\.Probe/LeftOverTest.FromAnEarlierRun/g' "$source_dir/tests/skipped_tests_fixture.xml" \
    > "$tree/build-sanitize/junit.xml"
  (cd "$tree" && FAIL="$1" STAGE_LOG=$work/log PATH="$work/bin:$PATH" scripts/run-tests build) > "$work/out" 2>&1 ||
    status=$?
  cat "$work/out"
  echo "status $status"
  sed 's/^/ran: /' "$work/log"
}

stages=("source layout" "release build" "sanitized build" "arm64 cross build")
# failing stand-ins | the stages that must be named as failed
cases=(
  "|"
  "check-format sanitized-build|source layout;sanitized build"
  "ctest|release build;sanitized build"
  "build-arm64|arm64 cross build"
  "check-format arm64-smoke|source layout;arm64 cross build"
  "check-shell|source layout"
)
for row in "${cases[@]}"; do
  IFS='|' read -r failing reported <<< "$row"
  what="failing: [${failing:-nothing}]"
  out=$(run_with_failing "$failing")
  closing=$(grep '^== ' <<< "$out" | tail -n 1)
  # Every stage ran, in order, whatever failed before it; within a stage,
  # the tests of a build that failed do not run.
  for name in "${stages[@]}"; do
    grep -qx "== $name.*" <<< "$out" || fail "$what: stage [$name] never started: $out"
  done
  ran=("check-format" "check-shell" "ctest --test-dir build " "sanitized-build" "build-arm64")
  not_ran=()
  case " $failing " in
    *" sanitized-build "*) not_ran+=("ctest --test-dir build-sanitize ") ;;
    *) ran+=("ctest --test-dir build-sanitize ") ;;
  esac
  case " $failing " in
    *" build-arm64 "*) not_ran+=("arm64-smoke") ;;
    *) ran+=("arm64-smoke") ;;
  esac
  for command in "${ran[@]}"; do
    grep -qF "ran: $command" <<< "$out" || fail "$what: [$command] did not run: $out"
  done
  for command in "${not_ran[@]}"; do
    if grep -qF "ran: $command" <<< "$out"; then fail "$what: [$command] ran after its build failed: $out"; fi
  done
  if [ -z "$reported" ]; then
    grep -qx "status 0" <<< "$out" || fail "$what: the run failed: $out"
    [[ $closing == "== all tests that ran passed in "* ]] || fail "$what: closing line [$closing]"
  else
    grep -qx "status 1" <<< "$out" || fail "$what: the run did not fail with status 1: $out"
    IFS=';' read -ra names <<< "$reported"
    [[ $closing == "== FAILED: ${#names[@]} of 4 stages, in "* ]] || fail "$what: closing line [$closing]"
    for name in "${stages[@]}"; do
      if [[ ";$reported;" == *";$name;"* ]]; then
        [[ $closing == *"$name"* ]] || fail "$what: [$name] not named as failed in [$closing]"
      elif [[ $closing == *"$name"* ]]; then
        fail "$what: [$name] named as failed in [$closing]"
      fi
    done
  fi
  # The skipped tests of this run's reports, and none of the old report's.
  [[ $closing == *"did not run, each for the reason its test gave: "*"HostprintTest.Probe (release)"* ]] ||
    fail "$what: the closing line lists no skipped tests: [$closing]"
  [[ $closing != *LeftOverTest* ]] || fail "$what: the closing line names an earlier run's skip: [$closing]"
done

finish_checks
echo "run_tests_test: all checks passed"
