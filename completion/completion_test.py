#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Completes envwright and sealwright command lines in a real interactive
bash on a terminal, the way an operator presses Tab.

bash itself splits the line, sets COMP_WORDS and COMP_LINE and calls the
completion; a wrapper registered in its place records what the completion
offered, and for a few lines the text that Tab left on the line is read
back as well.

    completion_test.py COMPLETION_SCRIPT
"""
import os
import pty
import select
import shlex
import sys
import tempfile
import time

FILES = ["example.yaml", "example.json", "saml.key", "notes.txt"]
DIRECTORY = "sub dir"
EVERY_NAME = sorted(FILES + [DIRECTORY])

ENVWRIGHT_SHORT = ["-config", "-help", "-outfile"]
ENVWRIGHT_LONG = ["--config", "--help", "--outfile"]
SEALWRIGHT_SHORT = ["-commonName", "-help", "-key"]
SEALWRIGHT_LONG = ["--commonName", "--help", "--key"]

# (what is typed before Tab, what the completion must offer)
OFFERS = [
    ("envwright -", ENVWRIGHT_SHORT),
    ("envwright --", ENVWRIGHT_LONG),
    ("envwright ", ENVWRIGHT_SHORT),
    ("envwright --o", ["--outfile"]),
    ("envwright -c", ["-config"]),
    ("sealwright -", SEALWRIGHT_SHORT),
    ("sealwright --", SEALWRIGHT_LONG),
    ("sealwright --c", ["--commonName"]),
    # Option names are case-sensitive.
    ("sealwright -Key", []),
    # The options that name a file, as a separate word or after '='.
    ("envwright -config ", EVERY_NAME),
    ("envwright -config ex", ["example.json", "example.yaml"]),
    ("envwright --config=", EVERY_NAME),
    ("envwright --config=ex", ["example.json", "example.yaml"]),
    ("envwright -outfile ", EVERY_NAME),
    ("envwright --outfile=n", ["notes.txt"]),
    ("envwright -config example.yaml -outfile s", ["saml.key", DIRECTORY]),
    ("sealwright -key ", EVERY_NAME),
    ("sealwright -key=s", ["saml.key", DIRECTORY]),
    ("sealwright --commonName sso.example.com --key ", EVERY_NAME),
    # The common name is free text: nothing to offer.
    ("sealwright -commonName ", []),
    ("sealwright -commonName s", []),
    ("sealwright --commonName=", []),
    # A value is the next word whatever it looks like, so after
    # "-config -outfile" the options begin again.
    ("envwright -config -outfile ", ENVWRIGHT_SHORT),
    ("envwright -config=example.yaml --", ENVWRIGHT_LONG),
    ("sealwright -key=saml.key -", SEALWRIGHT_SHORT),
    # Reading stops at an operand and at "--"; nothing after counts.
    ("envwright stop -", []),
    ("envwright stop -config ", []),
    ("envwright -- -", []),
    ("envwright - -", []),
    ("envwright -help -", []),
]

# (what is typed before Tab, the whole line after it)
LINES = [
    ("envwright --conf", "envwright --config "),
    ("envwright --config=example.y", "envwright --config=example.yaml "),
    ("sealwright -key sa", "sealwright -key saml.key "),
    ("sealwright -key su", "sealwright -key sub\\ dir/"),
    ("sealwright -commonName sa", "sealwright -commonName sa"),
]


class Bash:
    """An interactive bash on a pseudo-terminal."""

    def __init__(self, cwd, scratch):
        self.scratch = scratch
        inputrc = os.path.join(scratch, "inputrc")
        with open(inputrc, "w") as f:
            f.write("set bell-style none\nset enable-bracketed-paste off\n")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": scratch,
            "TERM": "dumb",
            "INPUTRC": inputrc,
            "HISTFILE": "/dev/null",
            "PS1": "$ ",
            "LC_ALL": "C",
        }
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve("/bin/bash", ["bash", "--norc", "--noprofile", "-i"], env)
        self.drain()

    def drain(self, seconds=0.2):
        """Reads (and drops) what bash echoes, so that it never blocks on a
        full terminal."""
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            if ready:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    return

    def wait_for(self, path, what):
        """Waits until bash has written the file at path."""
        end = time.time() + 10
        while not os.path.exists(path):
            if time.time() > end:
                raise TimeoutError("bash did not answer for: " + what)
            self.drain(0.02)

    def type(self, text):
        os.write(self.fd, text.encode())

    def run(self, command):
        """Runs a command and waits until it has finished."""
        done = os.path.join(self.scratch, "done")
        if os.path.exists(done):
            os.remove(done)
        self.type(command + " ; : > " + shlex.quote(done) + "\n")
        self.wait_for(done, command)

    def close(self):
        self.type("exit\n")
        self.drain()
        os.waitpid(self.pid, 0)


def read_and_remove(path):
    with open(path) as f:
        text = f.read()
    os.remove(path)
    return text


def main():
    script = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        files = os.path.join(scratch, "files")
        os.mkdir(files)
        for name in FILES:
            open(os.path.join(files, name), "w").close()
        os.mkdir(os.path.join(files, DIRECTORY))
        offers = os.path.join(scratch, "offers")
        line = os.path.join(scratch, "line")

        bash = Bash(files, scratch)
        try:
            bash.run("source " + shlex.quote(script))
            # Both programs must be registered with the same function; the
            # wrapper calls it as bash would and records its offers.
            bash.run(
                'registered_e=$(complete -p envwright) && registered_s=$(complete -p sealwright) && '
                'fn=${registered_e#*-F } && fn=${fn%% *} && '
                '[ "${registered_s#*-F }" = "$fn sealwright" ] && '
                '_record() { "$fn" "$@"; printf "%s\\n" "${COMPREPLY[@]}" > '
                + shlex.quote(offers + ".new") + "; mv " + shlex.quote(offers + ".new") + " "
                + shlex.quote(offers) + "; } && "
                'eval "${registered_e/-F $fn/-F _record}" && eval "${registered_s/-F $fn/-F _record}" || '
                ": > " + shlex.quote(os.path.join(scratch, "unregistered"))
            )
            if os.path.exists(os.path.join(scratch, "unregistered")):
                raise SystemExit("envwright and sealwright are not both completed by one function")
            bash.run("bind -x '\"\\C-t\": printf %s \"$READLINE_LINE\" > " + shlex.quote(line) + "'")

            for typed, expected in OFFERS:
                bash.type(typed + "\t")
                bash.wait_for(offers, typed)
                got = sorted(n for n in read_and_remove(offers).split("\n") if n)
                if got != sorted(expected):
                    failures.append(f"{typed!r} + Tab offered {got}, expected {sorted(expected)}")
                bash.type("\x15")  # clears the line
            for typed, expected in LINES:
                bash.type(typed + "\t\x14")
                bash.wait_for(line, typed)
                got = read_and_remove(line)
                if os.path.exists(offers):
                    os.remove(offers)
                if got != expected:
                    failures.append(f"{typed!r} + Tab left {got!r}, expected {expected!r}")
                bash.type("\x15")
        finally:
            bash.close()

    for failure in failures:
        print("FAIL:", failure)
    cases = len(OFFERS) + len(LINES)
    print(f"{cases - len(failures)} of {cases} completions as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
