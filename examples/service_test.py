#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Checks that the example unit, and the container entry point the README
shows, hand Tessary every setting of the environment file intact.

The unit is checked by systemd-analyze verify, with a stand-in for the
application that records its arguments and environment. Its start command,
split and unescaped as systemd reads ExecStart=, and the README's
ENTRYPOINT are then run on an environment file with a logo and values full
of the bytes a shell treats specially; the stand-in must see exactly the
configured values, beside what a shell passes on to any program anyway.
  service_test.py SOURCE_DIR BIN_DIR
"""
import base64
import json
import os
import re
import shutil
import subprocess
import sys

import scratch_run

UNIT_ENV_FILE = "/etc/tessary/tessary.env"
UNIT_PROGRAM = "/usr/bin/tessary"
CLEAN_ENV = {"PATH": "/usr/bin:/bin"}

# Values with every byte class the environment file must carry through a
# shell: its own escapes, quotes of both kinds, expansions that must not
# happen, a tab, a line feed, non-ASCII text and systemd's own specials.
ADMINS = ["alice@example.com", "it's $HOME", "`id` $(id) ${PATH}", 'back\\slash "quoted"',
          "tab\there", "line\nfeed", "caf\u00e9 %n %% $$", "!bang *glob ?"]
ACCENT = "#336699; echo no"


def fail(message):
    sys.exit(f"service_test: {message}")


def unescape_word(word):
    """One word of ExecStart= after its quotes, as systemd makes it: %%
    gives %, $$ gives $. Any other specifier or a variable would be
    expanded by systemd, which the unit must not depend on."""
    if re.search(r"%[^%]", word.replace("%%", "")):
        fail(f"ExecStart= word {word!r} holds a specifier systemd would expand")
    if re.search(r"\$[{A-Za-z_]", word.replace("$$", "")):
        fail(f"ExecStart= word {word!r} holds a variable systemd would expand")
    return word.replace("%%", "%").replace("$$", "$")


C_ESCAPES = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
             "\\": "\\", '"': '"', "'": "'", "s": " "}


def split_exec_start(line):
    """Splits a command line into words the way systemd does: blanks
    separate words, single and double quotes group them, and a backslash
    starts a C escape inside quotes and out."""
    words, word, quote, in_word, i = [], [], None, False, 0
    while i < len(line):
        c = line[i]
        if c == "\\":
            nxt = line[i + 1] if i + 1 < len(line) else ""
            if nxt not in C_ESCAPES:
                fail(f"ExecStart= has an escape this check does not know: \\{nxt}")
            word.append(C_ESCAPES[nxt])
            in_word, i = True, i + 2
            continue
        if quote:
            if c == quote:
                quote = None
            else:
                word.append(c)
        elif c in "'\"":
            quote, in_word = c, True
        elif c in " \t":
            if in_word:
                words.append("".join(word))
            word, in_word = [], False
        else:
            word.append(c)
            in_word = True
        i += 1
    if quote:
        fail("ExecStart= has an unterminated quote")
    if in_word:
        words.append("".join(word))
    return [unescape_word(w) for w in words]


def exec_start(unit_text):
    lines = re.findall(r"^ExecStart=(.*)$", unit_text, re.M)
    if len(lines) != 1:
        fail(f"expected one ExecStart= line, found {len(lines)}")
    argv = split_exec_start(lines[0])
    if not argv or not argv[0].startswith("/"):
        fail(f"ExecStart= does not start with an absolute path: {argv}")
    return argv


def write_stand_in(path, record):
    with open(path, "w") as f:
        f.write("#!/usr/bin/python3\nimport json, os, sys\n"
                f"with open({record!r}, 'w') as f:\n"
                "    json.dump({'argv': sys.argv[1:], 'env': {k.decode('utf-8', 'surrogateescape'): "
                "v.decode('utf-8', 'surrogateescape') for k, v in os.environb.items()}}, f)\n")
    os.chmod(path, 0o755)


def run_recorded(argv, record):
    if os.path.exists(record):
        os.remove(record)
    run = subprocess.run(argv, env=CLEAN_ENV, capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{argv} failed with status {run.returncode}: {run.stderr}")
    with open(record) as f:
        return json.load(f)


def readme_entrypoint(source_dir):
    with open(os.path.join(source_dir, "README.md")) as f:
        found = re.findall(r"^ENTRYPOINT (\[.*\])$", f.read(), re.M)
    if len(found) != 1:
        fail(f"expected one ENTRYPOINT line in README.md, found {len(found)}")
    return json.loads(found[0])




def test(work, source_dir, bin_dir):
    stand_in = os.path.join(work, "tessary")
    record = os.path.join(work, "record.json")
    write_stand_in(stand_in, record)

    shutil.copy(os.path.join(source_dir, "examples/logo.png"), work)
    with open(os.path.join(work, "admin.yaml"), "w") as f:
        json.dump({"enterprise": {"logo": "logo.png", "theme": {"custom": {"rgb_accent_1": ACCENT}},
                                  "super_admins": ADMINS}}, f)
    env_file = os.path.join(work, "tessary.env")
    subprocess.run([os.path.join(bin_dir, "envwright"), "-config", "admin.yaml", "-outfile", env_file],
                   cwd=work, check=True)
    with open(os.path.join(source_dir, "examples/logo.png"), "rb") as f:
        logo = "data:image/png;base64," + base64.b64encode(f.read()).decode()
    wanted = {"ALT_LOGO": logo, "COLOR_OVERRIDE_RGB_ACCENT_1": ACCENT, "SUPER_ADMINS": ",".join(ADMINS)}

    # What /bin/sh passes to a program without the file: the stand-in must
    # see exactly this and the configured values.
    baseline = run_recorded(["/bin/sh", "-c", f"exec {stand_in}"], record)["env"]
    expected_env = dict(baseline, **wanted)

    with open(os.path.join(source_dir, "examples/tessary.service")) as f:
        unit = f.read()
    for path in (UNIT_ENV_FILE, UNIT_PROGRAM):
        if path not in unit:
            fail(f"tessary.service no longer names {path}")
    args = ["one", "two words", "$HOME"]
    unit = unit.replace(UNIT_ENV_FILE, env_file).replace(UNIT_PROGRAM, stand_in)
    unit = re.sub(r"^(ExecStart=.*)$", r"\1 one 'two words' $$HOME", unit, flags=re.M)
    unit_path = os.path.join(work, "tessary.service")
    with open(unit_path, "w") as f:
        f.write(unit)
    verify = subprocess.run(["systemd-analyze", "verify", unit_path], capture_output=True, text=True)
    if verify.returncode != 0 or verify.stdout or verify.stderr:
        fail(f"systemd-analyze verify: status {verify.returncode}\n{verify.stdout}{verify.stderr}")

    for name, argv in [("the unit's ExecStart=", exec_start(unit)),
                       ("the README's ENTRYPOINT",
                        [w.replace(UNIT_ENV_FILE, env_file) for w in readme_entrypoint(source_dir)]
                        + [stand_in] + args)]:
        seen = run_recorded(argv, record)
        if seen["argv"] != args:
            fail(f"{name}: the application got the arguments {seen['argv']}, not {args}")
        for key in sorted(set(seen["env"]) | set(expected_env)):
            if seen["env"].get(key) != expected_env.get(key):
                fail(f"{name}: {key} is {seen['env'].get(key)!r}, expected {expected_env.get(key)!r}")


if __name__ == "__main__":
    scratch_run.main(test, "the unit and the entry point deliver every setting")
