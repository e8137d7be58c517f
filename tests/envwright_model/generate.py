# SPDX-License-Identifier: Apache-2.0
"""Random cases for envwright: a configuration file (YAML or JSON), logo files
of random sizes and names, and a command line.

A case is put together here: the logo files are laid out first so that the
configuration can name them, then the drafter draws the tree, a writer spells
it, the document is now and then spoiled, and last the command line is
drawn. Every piece draws from the one random generator in a fixed order:
that order is what lets a seed and a case number replay a case, so moving
code between these modules must leave every drawn case as it was, byte for
byte, while a new draw anywhere changes the cases drawn after it.
"""

import random

from broken import after_first_document, alias_trouble, break_json, break_yaml
from draft import Drafter
from json_writer import JsonWriter
from yaml_writer import YamlWriter

# Logo files: names with blanks, quotes and odd extensions, and sizes around
# the edges of base64 groups and of buffers.
STEMS = ["logo", "brand", "my logo", "caf\u00e9", "a$b`c\"d'", "x.tar", "", "logo.png", "~", "\ufffd"]
EXTENSIONS = [".png", ".jpg", ".jpeg", ".svg"] * 6 + [".gif", ".PNG", ".Jpg", "", ".", ".bak", ".svgz"]


def logo_size(rng):
    r = rng.random()
    if r < 0.6:
        return rng.randrange(0, 101)
    if r < 0.9:
        return rng.randrange(101, 4097)
    if r < 0.93:
        return rng.randrange(4097, 70000)  # a line far longer than a write buffer
    return rng.choice([3, 6, 48, 63, 64, 65, 255, 256, 4095, 4096]) + rng.choice([-1, 0, 1])


class Case:
    """One run: files to lay out in the working directory (relative path ->
    bytes, None for a directory), the arguments after the program name, and
    the configuration path as typed."""

    def __init__(self):
        self.files = {}
        self.args = []
        self.config_arg = ""
        self.outfile = "tessary-config.vars"
        self.config_name = ""


# An absolute path to the working directory of the run that does not depend
# on where the case is laid out, so that a seed always draws the same case.
CWD = "/proc/self/cwd"


def draw_logos(rng, case):
    """Lays out logo files and returns the logo paths a configuration may
    name, relative and absolute: (paths of files laid out, paths of missing
    files and directories)."""
    paths = []
    for _ in range(rng.choice([0, 1, 1, 1, 1, 2, 3])):
        stem, ext = rng.choice(STEMS), rng.choice(EXTENSIONS)
        folder = rng.choice(["", "", "", "assets/", "assets.d/", "sub dir/"])
        name = folder + (stem or "x") + ext
        case.files[name] = rng.randbytes(max(0, logo_size(rng)))
        forms = [name, name, "./" + name, CWD + "/" + name, "assets/../" + name, name.replace("/", "//")]
        if folder:
            forms.append(folder + "/" + name[len(folder):])
        case.files["assets/"] = None
        paths.extend(rng.sample(forms, 2))
    bad = rng.sample(["missing.png", "none.gif", "nodir/x.svg", "dir.png", "logo.png/", "~",
                      CWD + "/missing.jpg", "dir.png/..", "assets.d/logo", "esc\x1b]0;t\x07.png",
                      "lf\nTessary Config Error:  x.svg", "tab\tcr\r.jpg", "del\x7f.gif", "nul\x00.png",
                      "caf\u00e9\x1b[2J.png"], 2)
    case.files["dir.png/"] = None
    return paths, bad


def draw_command(rng, case, config_name):
    folder = config_name.rpartition("/")[0]
    forms = [config_name, config_name, "./" + config_name, CWD + "/" + config_name,
             "other/../" + config_name, config_name.replace("/", "//"),
             (folder + "/" if folder else "") + "./" + config_name.rpartition("/")[2]]
    case.files["other/"] = None
    case.config_arg = rng.choice(forms)
    args = [rng.choice(["-config", "--config"]), case.config_arg]
    if rng.random() < 0.5:
        args = [args[0] + "=" + args[1]]
    if rng.random() < 0.6:
        case.outfile = rng.choice(["out.vars", "env/out.env", CWD + "/abs.env", "tessary-config.vars"])
        if case.outfile.startswith("env/"):
            case.files["env/"] = None
        out = [rng.choice(["-outfile", "--outfile"]), case.outfile]
        args = out + args if rng.random() < 0.5 else args + out
    if rng.random() < 0.15:
        args += rng.choice([["operand"], ["--", "-config", "other.yaml"], ["-"]])
    case.args = args


def draw(rng):
    """One random case."""
    case = Case()
    logo_paths = draw_logos(rng, case)
    use_yaml = rng.random() < 0.55
    drafter = Drafter(rng, use_yaml, logo_paths)
    root = drafter.root()
    if use_yaml:
        doc = YamlWriter(rng).document(root)
        if rng.random() < 0.01:
            doc = rng.choice(["", "\n\n", "# nothing configured\n", "---\n...\n", "   \n# c\n  \n"])
        r = rng.random()
        if r < 0.04:
            doc = break_yaml(rng, doc)
        elif r < 0.06:
            doc = alias_trouble(rng, doc)
        if rng.random() < 0.1:
            doc += after_first_document(rng)
        if rng.random() < 0.1:
            doc = doc.replace("\n", rng.choice(["\r\n", "\r"]))
        encoding = rng.choices(["utf-8", "utf-8-sig", "utf-16-le", "utf-16-be"], [70, 10, 10, 10])[0]
        if encoding.startswith("utf-16"):
            data = "\ufeff".encode(encoding) + doc.encode(encoding)
        else:
            data = doc.encode(encoding)
            if rng.random() < 0.02:
                data = data.replace(b"a", b"\xff", 1)
        name = rng.choices(["admin.yaml", "admin.yml", ".yml", "conf.d/admin.yaml", "admin.YAML", "admin.Yml",
                            "conf.d/admin"], [40, 20, 5, 10, 1, 1, 1])[0]
    else:
        data = JsonWriter(rng).document(root)
        if rng.random() < 0.05:
            data = break_json(rng, data)
        name = rng.choices(["admin.json", "conf.d/admin.json", "admin.JSON", "admin.json.bak"], [70, 20, 1, 1])[0]
    if "/" in name:
        case.files[name.rpartition("/")[0] + "/"] = None
    r = rng.random()
    if r < 0.02:
        pass  # the configuration is missing
    elif r < 0.03:
        case.files[name + "/"] = None  # a directory in its place
    else:
        case.files[name] = data
    case.config_name = name
    draw_command(rng, case, name)
    if rng.random() < 0.2 and not case.outfile.startswith("/"):
        case.files.setdefault(case.outfile, b'export OLD="1"\n')
    return case


def case_of(seed, number):
    """Case `number` of a seed. Each case draws from a generator of its own,
    so that one case replays without drawing the cases before it."""
    return draw(random.Random(f"{seed}:{number}"))
