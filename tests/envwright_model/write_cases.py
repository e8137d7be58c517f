#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the cases that a seed draws into a folder, one text file per case,
without running envwright.

  write_cases.py --seed N [--count N] FOLDER

A seed replays its cases only while the generator draws in the same order.
A change that only reshapes the generator must leave every case as it was:
write the cases of a few seeds before and after the change and compare the
folders with diff -r. Each file spells the case with repr, so that a
difference shows as readable text rather than "binary files differ".
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate  # noqa: E402


def spell(case):
    """The case as text: its command line, its paths, and each file laid out."""
    lines = [f"args {case.args!r}", f"config_arg {case.config_arg!r}", f"outfile {case.outfile!r}",
             f"config_name {case.config_name!r}"]
    lines += [f"file {name!r} {data!r}" for name, data in sorted(case.files.items())]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("folder")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for number in range(args.count):
        case = generate.case_of(args.seed, number)
        with open(os.path.join(args.folder, f"case-{number}"), "w", encoding="utf-8") as f:
            f.write(spell(case))
    return 0


if __name__ == "__main__":
    sys.exit(main())
