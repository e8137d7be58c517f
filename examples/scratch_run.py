# SPDX-License-Identifier: Apache-2.0
"""The command line the examples' tests share: SOURCE_DIR BIN_DIR, a
scratch directory for the run, removed however it ends, and one closing
line when every check held."""
import os
import shutil
import sys
import tempfile


def main(test, closing):
    """Runs test(work, source_dir, bin_dir) in a new scratch directory and
    prints `closing` once it returns; a failed check exits on its own."""
    name = os.path.basename(sys.argv[0])
    if len(sys.argv) != 3:
        sys.exit(f"usage: {name} SOURCE_DIR BIN_DIR")
    source_dir, bin_dir = (os.path.abspath(a) for a in sys.argv[1:])
    work = tempfile.mkdtemp()
    try:
        test(work, source_dir, bin_dir)
    finally:
        shutil.rmtree(work)
    print(f"{name.removesuffix('.py')}: {closing}")
