#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# scripts/skipped-tests on a JUnit report that ctest wrote for GoogleTest
# cases and a script that skipped: a skip inside a SCOPED_TRACE, one whose
# message ends in a newline, one with no message, a script's exit code 77,
# and a test that ran.
#   skipped_tests_test.py SOURCE_DIR
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
SCRIPT = os.path.join(SOURCE, "scripts", "skipped-tests")
FIXTURE = os.path.join(SOURCE, "tests", "skipped_tests_fixture.xml")


def skipped_line(*reports):
    run = subprocess.run([SCRIPT, *reports], capture_output=True, text=True, check=False)
    if run.returncode != 0 or run.stderr:
        raise AssertionError(f"skipped-tests failed with {run.returncode}: {run.stderr}")
    return run.stdout


class SkippedTestsTest(unittest.TestCase):
    def test_each_skip_has_its_first_message_line_as_reason_grouped_across_reports(self):
        self.assertEqual(
            skipped_line(f"release={FIXTURE}", f"sanitized={FIXTURE}"),
            "8 did not run, each for the reason its test gave: "
            "a sanitized program's memory is too large to dump: "
            "SealwrightTest.LeavesNoPieceOfTheKeyInMemoryAtItsExit (release), "
            "SealwrightTest.LeavesNoPieceOfTheKeyInMemoryAtItsExit (sanitized); "
            "unshare -m is not permitted here: unshare: unshare failed: Operation not permitted: "
            "HostprintTest.Probe (release), HostprintTest.Probe (sanitized); "
            "no reason given: Bare.SkipsSilently (release), Bare.SkipsSilently (sanitized); "
            "demo_test: needs root and unshare -m to lay a machine identifier over the system's: "
            "demo (release), demo (sanitized)\n",
        )

    def test_prints_nothing_when_every_test_ran(self):
        with tempfile.NamedTemporaryFile("w", suffix=".xml") as report:
            report.write(
                '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="1">\n'
                '<testcase name="Other.Passes" status="run"><system-out>[       OK ] Other.Passes\n'
                "</system-out></testcase>\n</testsuite>\n"
            )
            report.flush()
            self.assertEqual(skipped_line(f"release={report.name}"), "")


if __name__ == "__main__":
    unittest.main()
