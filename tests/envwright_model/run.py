#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Runs envwright on random cases and compares each outcome with the model's.

  run.py --program build/bin/envwright [--seed N] [--count N] [--case N]

Each case gets its own working directory with TMPDIR inside it. The exit
status, standard output (the exact error line), standard error (always
empty), the environment file's bytes and mode, and the temporary directory
(empty afterwards) are compared. Without --seed a random seed is drawn and
printed; --seed S --case N replays one case. A case that differs is printed
in full and its directory kept for minimising.
"""

import argparse
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate  # noqa: E402
import model  # noqa: E402



def lay_out(case, cwd):
    os.makedirs(os.path.join(cwd, "tmp"))
    for name, data in case.files.items():
        path = os.path.join(cwd, name)
        if data is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if name == case.outfile:
            os.chmod(path, 0o644)


def in_case(cwd, path):
    """Where a path of the case lies, seen from outside the run."""
    if path.startswith(generate.CWD + "/"):
        path = path[len(generate.CWD) + 1:]
    return os.path.join(cwd, path)


def run_program(program, case, cwd):
    env = {"PATH": "/usr/bin:/bin", "PWD": cwd, "TMPDIR": os.path.join(cwd, "tmp")}
    return subprocess.run([program] + case.args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def differences(case, cwd, want, got, old_outfile):
    """What the run did otherwise than the model says, as lines of text."""
    found = []
    if got.returncode != want.status:
        found.append(f"exit status {got.returncode}, want {want.status}")
    if want.stdout_prefix:
        if not got.stdout.startswith(want.stdout):
            found.append(f"standard output {got.stdout!r}, want it to start with {want.stdout!r}")
    elif got.stdout != want.stdout:
        what = " in the order of mismatches on one line" if reordered_within_lines(got.stdout, want.stdout) else ""
        found.append(f"standard output differs{what}:\n    got  {got.stdout!r}\n    want {want.stdout!r}")
    if got.stderr:
        found.append(f"standard error {got.stderr!r}, want nothing")
    left = os.listdir(os.path.join(cwd, "tmp"))
    if left:
        found.append(f"temporary files left: {left}")
    outfile = in_case(cwd, case.outfile)
    if want.status == 0:
        if not os.path.isfile(outfile):
            found.append(f"no environment file at {case.outfile}")
            return found
        with open(outfile, "rb") as f:
            written = f.read()
        if written != want.envfile:
            found.append("environment file differs:\n" + byte_diff(written, want.envfile))
        mode = stat.S_IMODE(os.stat(outfile).st_mode)
        if mode != 0o600:
            found.append(f"environment file mode {mode:o}, want 600")
    else:
        now = None
        if os.path.isfile(outfile):
            with open(outfile, "rb") as f:
                now = f.read()
        if now != old_outfile:
            found.append(f"a failed run changed {case.outfile}: {old_outfile!r} -> {now!r}")
    return found


def reordered_within_lines(got, want):
    """Whether two lists of YAML mismatches hold the same entries, under the
    same line numbers, and differ only in the order of entries that share a
    line number."""
    got_lines, want_lines = got.split(b"\n"), want.split(b"\n")
    if got_lines == want_lines or sorted(got_lines) != sorted(want_lines):
        return False
    number = re.compile(rb"  line (\d+): ")
    return [number.match(line) and number.match(line).group(1) for line in got_lines] == \
        [number.match(line) and number.match(line).group(1) for line in want_lines]


def byte_diff(got, want):
    got_lines, want_lines = got.split(b"\n"), want.split(b"\n")
    out = []
    for i in range(max(len(got_lines), len(want_lines))):
        g = got_lines[i] if i < len(got_lines) else None
        w = want_lines[i] if i < len(want_lines) else None
        if g != w:
            out.append(f"    line {i + 1}:\n      got  {shorten(g)}\n      want {shorten(w)}")
    return "\n".join(out)


def shorten(line):
    if line is None:
        return "(none)"
    text = repr(line)
    return text if len(text) <= 400 else text[:200] + f" ...[{len(line)} bytes]... " + text[-150:]


def describe(case, cwd):
    out = [f"  command: envwright {' '.join(repr(a) for a in case.args)}", f"  working directory: {cwd}"]
    for name, data in sorted(case.files.items()):
        if data is None:
            out.append(f"  directory {name}")
        elif name == case.config_name:
            out.append(f"  configuration {name} ({len(data)} bytes):")
            try:
                body = data.decode("utf-8")
                if any(ch < " " and ch not in "\t\n" for ch in body):
                    raise UnicodeDecodeError("utf-8", data, 0, 1, "control characters")
                out.extend("    | " + line for line in body.split("\n"))
            except UnicodeDecodeError:
                out.append("    " + repr(data))
        else:
            out.append(f"  file {name} ({len(data)} bytes)")
    return "\n".join(out)


def run_case(program, seed, number, root):
    """Runs one case; returns None when it agrees, else the report."""
    cwd = os.path.join(root, f"case-{number}")
    case = generate.case_of(seed, number)
    lay_out(case, cwd)
    outfile = in_case(cwd, case.outfile)
    old_outfile = None
    if os.path.isfile(outfile):
        with open(outfile, "rb") as f:
            old_outfile = f.read()
    want = model.expect(os.fsencode(cwd), os.fsencode(case.config_arg))
    try:
        got = run_program(program, case, cwd)
        found = differences(case, cwd, want, got, old_outfile)
    except subprocess.TimeoutExpired:
        found = ["did not finish within 60 s"]
    if not found:
        shutil.rmtree(cwd)
        return None, want.status, None
    report = [f"case {number} of seed {seed} differs:", describe(case, cwd)]
    report += ["  " + line for line in found]
    report.append(f"  replay: {sys.executable} {os.path.abspath(__file__)} --program {program} "
                  f"--seed {seed} --case {number}")
    report.append(f"  kept in {cwd}")
    return "\n".join(report), want.status, found[0].split(":")[0]


def scratch_parent():
    """A memory file system when there is one: each case makes and removes
    a handful of directories and envwright forces its file to disk, both of
    which cost milliseconds on a journaled disk."""
    shm = "/dev/shm"
    return shm if os.path.isdir(shm) and os.access(shm, os.W_OK | os.X_OK) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--case", type=int, help="run only this case of the seed")
    parser.add_argument("--workdir", help="where the cases' directories are made")
    parser.add_argument("--show", type=int, default=10, help="print at most this many differing cases")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    numbers = [args.case] if args.case is not None else range(args.count)
    print(f"envwright model check: seed {seed}, {len(numbers)} cases, program {program}", flush=True)

    root = tempfile.mkdtemp(prefix="envwright-model-", dir=args.workdir or scratch_parent())
    start = time.monotonic()
    failures, outcomes, kinds = 0, {0: 0, 1: 0}, {}
    for number in numbers:
        report, status, kind = run_case(program, seed, number, root)
        outcomes[status] = outcomes.get(status, 0) + 1
        if report is None:
            continue
        failures += 1
        kinds[kind] = kinds.get(kind, 0) + 1
        if failures <= args.show:
            print(report, flush=True)
    seconds = time.monotonic() - start
    print(f"{len(numbers) - failures} of {len(numbers)} cases agree ({outcomes[0]} expected to succeed, "
          f"{outcomes[1]} to fail) in {seconds:.1f} s; seed {seed}")
    for kind, count in sorted(kinds.items()):
        print(f"  {count} x {kind}")
    if failures:
        print(f"{failures} cases differ; replay one with --seed {seed} --case N; their directories are in {root}")
        return 1
    shutil.rmtree(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
