# SPDX-License-Identifier: Apache-2.0
"""Random cases for envwright: a configuration file (YAML or JSON), logo files
of random sizes and names, and a command line.

A configuration is first drawn as a tree of Node values that follows the
schema most of the time and strays from it on purpose (unknown keys, values
of the wrong kind, repeats, nulls, aliases and merges); a writer then spells
the tree in YAML or JSON with randomly chosen styles, escapes and encodings.
The generator never predicts the outcome: the model reads the bytes written.
"""

import base64
import re

from records import COLOUR_KEYS


class Node:
    """kind is one of: map (value: list of (key, Node)), seq (list of Node),
    text (str), null, number (str), boolean (str in YAML spelling),
    binary (str, the base64 text), alias (anchor name), raw (YAML text written
    as it is). anchor names the node for later aliases (YAML only)."""

    def __init__(self, kind, value=None, anchor=None):
        self.kind, self.value, self.anchor = kind, value, anchor


def text(value):
    return Node("text", value)


# ---------------------------------------------------------------------------
# Values.

NAMES = ["alice@example.com", "bob", "ops", "qa", "root", "J\u00f6rg", "\u65e5\u672c", " spaced ",
         "a,b", "ops", "admin@tessary.example", "", "x", "null", "~", "NULL"]
COLOURS = ["#336699", "#fff", "#1e6bb8", "rgb(10, 20, 30)", "red", "hsl(0 50% 50%)", "#e8f0f8",
           "transparent", "#9cc3ef", "0"]
AWKWARD = ["$HOME", "${PATH}", "$1 $$ $", "`id` $(id)", 'say "hi"', "\\", 'C:\\dir\\n \\$x \\`',
           "two\nlines", "two\nlines\n", "end\n\n", "tab\there", "it's", "caf\u00e9", "\u00e9\u4e2d\u6587",
           "emoji \U0001F600", "ctl \x01\x02\x1b\x7f", "nel \u0085 ls \u2028 ps \u2029", "cr\rlf",
           "x\0y", "bom \ufeff", "nbsp\u00a0", "\ufffd", "#not a comment", "- dash", ": colon",
           "[brackets]", "{braces}", "a # b", "trailing ", "  leading", "quote ' and \"",
           "semi; pipe | amp & lt < gt >", "*star", "&amp", "!bang", "%pct", "@at"]
# Plain scalars that other readers would turn into numbers, booleans or
# dates; here they arrive as written. Some of them are nulls.
PLAIN_WORDS = ["255", "0x1F", "1.50", "007", "yes", "No", "ON", "off", "y", "n", "true", "False",
               "2001-12-14", ".inf", "-.Inf", ".NaN", "1e3", "-0", "12:30", "0o17", "+12", "1_000",
               "nULL", "NUll", "nil", "none", "#336699"]
NULL_SPELLINGS = ["~", "null", "Null", "NULL"]
UNKNOWN_KEYS = ["version", "server", "colour", "Logo", "LOGO", "logo_", "superadmins", "Theme",
                "custom", "dark", "rgb_link_3", "enterprise ", "notes", "x-extra"]


def random_text(rng):
    """A text of mixed characters, now and then longer than a message's
    excerpt."""
    alphabet = ("abcXYZ019 _-.,:;#$`\"'\\/{}[]&*!|>%@\t\u00e9\u00df\u4e2d\U0001F600\u0085\u00a0\x01\x7f\n")
    length = rng.choice([1, 2, 5, 12, 31, 32, 33, 40, 90])
    return "".join(rng.choice(alphabet) for _ in range(length))


def random_value_text(rng, pool):
    r = rng.random()
    if r < 0.55:
        return rng.choice(pool)
    if r < 0.8:
        return rng.choice(AWKWARD)
    return random_text(rng)


def b64(data):
    return base64.b64encode(data).decode()


def binary_node(rng, data):
    encoded = b64(data)
    if rng.random() < 0.08:
        # Not base64: a group cut short, or a character outside the alphabet.
        encoded = rng.choice([encoded.rstrip("=") + "A", "@@@@", encoded + "=", "aGVsbG8"])
    return Node("binary", encoded)


# ---------------------------------------------------------------------------
# The schema, with room to stray.

class Drafter:
    """Draws the tree of one configuration for one format."""

    def __init__(self, rng, yaml, logo_paths):
        self.rng, self.yaml, self.logo_paths = rng, yaml, logo_paths
        self.anchors = {}  # name -> kind of node it names
        self.serial = 0
        # How often a value strays from the schema; some cases stay clean.
        self.stray = rng.choice([0.0, 0.0, 0.01, 0.03, 0.08])
        if not yaml:
            self.stray *= 0.4  # JSON reports only the first anyway

    def chance(self, p):
        return self.rng.random() < p

    def new_anchor(self, node, kind):
        if not self.yaml or not self.chance(0.15):
            return node
        same_kind = [n for n, k in self.anchors.items() if k == kind]
        if same_kind and self.chance(0.2):
            name = self.rng.choice(same_kind)  # a later anchor of the same name replaces the earlier
        else:
            self.serial += 1
            name = f"{kind[0]}{self.serial}"
        node.anchor = name
        self.anchors[name] = kind
        return node

    def alias_to(self, kind):
        names = [n for n, k in self.anchors.items() if k == kind]
        return Node("alias", self.rng.choice(names)) if names else None

    def null(self):
        if self.yaml:
            return Node("raw", self.rng.choice(NULL_SPELLINGS + ["", "!!null x"]))
        return Node("null")

    def wrong(self, expected):
        """A value of the wrong kind for a field that expects `expected`
        (text, list or section)."""
        rng = self.rng
        if self.yaml:
            choices = {
                "text": [Node("seq", [text("a.png")]), Node("map", [("path", text("x"))]), Node("seq", [])],
                "list": [text(rng.choice(NAMES) or "ops"), Node("map", [("name", text("qa"))]),
                         Node("raw", '"~"'), Node("raw", "255")],
                "section": [text(random_value_text(rng, COLOURS) or "dark"), Node("seq", [text("dark")]),
                            Node("raw", '"~"'), Node("raw", "'null'"), Node("raw", "yes")],
            }[expected]
        else:
            choices = {
                "text": [Node("number", "255"), Node("boolean", "true"), Node("seq", [text("a")]),
                         Node("map", [("path", text("x"))]), Node("number", "-1.5e400")],
                "list": [text("alice"), Node("number", "0"), Node("boolean", "false"),
                         Node("map", [("0", text("alice"))])],
                "section": [text("yes"), Node("seq", []), Node("number", "1"), Node("boolean", "true")],
            }[expected]
        return rng.choice(choices)

    def text_value(self, pool):
        rng = self.rng
        if self.chance(self.stray):
            return self.wrong("text")
        if self.chance(0.05):
            return self.null()
        if self.yaml:
            alias = self.alias_to("text") if self.chance(0.1) else None
            if alias:
                return alias
            r = rng.random()
            if r < 0.12:
                return Node("raw", rng.choice(PLAIN_WORDS))
            if r < 0.18:
                data = rng.choice([b"hello", b"\x00\xff\xfe bytes", "gr\u00fc\u00df".encode(), b"$`\"\\",
                                   rng.randbytes(rng.randrange(0, 40))])
                return binary_node(rng, data)
        elif self.chance(0.01):
            return Node("number", rng.choice(["255", "0", "-7", "1.5e3"]))
        return self.new_anchor(text(random_value_text(rng, pool)), "text")

    def logo(self):
        rng = self.rng
        if self.chance(self.stray):
            return self.wrong("text")
        if self.chance(0.06):
            return self.null()
        good, bad = self.logo_paths
        path = rng.choice(good if good and self.chance(0.9) else bad)
        if self.yaml and self.chance(0.06) and not path.startswith("/"):
            return binary_node(rng, path.encode())
        return self.new_anchor(text(path), "text")

    def super_admins(self):
        rng = self.rng
        if self.chance(self.stray):
            return self.wrong("list")
        if self.chance(0.07):
            return self.null()
        if self.yaml and self.chance(0.1):
            alias = self.alias_to("list")
            if alias:
                return alias
        entries = []
        count, stray = rng.choice([0, 1, 1, 2, 3, 4, 6]), self.stray
        if self.yaml and stray and self.chance(0.05):
            # Mostly wrong entries, around the hundred that an error lists.
            count, stray = rng.choice([99, 100, 101, 102, 140, 250]), 0.95
        for _ in range(count):
            if self.chance(stray):
                entries.append(self.wrong("text"))
            else:
                entries.append(self.text_value(NAMES))
        return self.new_anchor(Node("seq", entries), "list")

    def custom(self):
        rng = self.rng
        if self.chance(self.stray):
            return self.wrong("section")
        if self.chance(0.06):
            return self.null()
        if self.yaml and self.chance(0.1):
            alias = self.alias_to("colours")
            if alias:
                return alias
        keys = [k for k in COLOUR_KEYS if self.chance(0.55)]
        keys += [rng.choice(COLOUR_KEYS) for _ in range(rng.choice([0, 0, 1, 2]))]  # repeats
        keys += [rng.choice(["rgb_link_3", "RGB_LINK_1", "rgb-link-1", "dark"]) for _ in
                 range(rng.choice([0, 0, 1]))]
        rng.shuffle(keys)
        colour = lambda: self.text_value(COLOURS)
        pairs = self.pairs(self.with_merge(keys), {k: colour for k in COLOUR_KEYS}, "colours")
        return self.new_anchor(Node("map", pairs), "colours")

    def theme(self):
        rng = self.rng
        if self.chance(self.stray):
            return self.wrong("section")
        if self.chance(0.05):
            return self.null()
        keys = ["custom"] * rng.choice([0, 1, 1, 1, 2]) + ["dark"] * rng.choice([0, 0, 1])
        rng.shuffle(keys)
        return Node("map", self.pairs(keys, {"custom": self.custom}, "theme"))

    def enterprise(self):
        rng = self.rng
        if self.chance(self.stray):
            return self.wrong("section")
        if self.chance(0.05):
            return self.null()
        if self.yaml and self.chance(0.08):
            alias = self.alias_to("enterprise")
            if alias:
                return alias
        keys = (["logo"] * rng.choice([0, 1, 1, 1, 2]) + ["theme"] * rng.choice([0, 1, 1, 2]) +
                ["super_admins"] * rng.choice([0, 1, 1, 1, 2]) +
                [rng.choice(UNKNOWN_KEYS) for _ in range(rng.choice([0, 0, 1, 2]))])
        rng.shuffle(keys)
        values = {"logo": self.logo, "theme": self.theme, "super_admins": self.super_admins}
        pairs = self.pairs(self.with_merge(keys), values, "enterprise")
        return self.new_anchor(Node("map", pairs), "enterprise")

    def merge_key(self):
        return "<<" if self.chance(0.9) else Node("raw", "!!merge x")

    def with_merge(self, keys):
        """Now and then a merge key among the keys (YAML only)."""
        if self.yaml and self.chance(0.12):
            keys.insert(self.rng.randrange(len(keys) + 1), "<<")
        return keys

    def merge_value(self, kind):
        """One mapping, an alias, or a list of them, to merge into a
        mapping of the given kind."""
        rng = self.rng
        sources = []
        for _ in range(rng.choice([1, 1, 2, 3])):
            alias = self.alias_to(kind)
            if alias and self.chance(0.6):
                sources.append(alias)
            elif kind == "colours":
                sources.append(Node("map", [(k, self.text_value(COLOURS)) for k in
                                            rng.sample(COLOUR_KEYS, rng.randrange(1, 4))]))
            elif kind == "root":
                sources.append(Node("map", [("enterprise", self.enterprise())]))
            else:
                sources.append(Node("map", [("logo", self.logo())] if self.chance(0.5) else
                                    [("super_admins", self.super_admins())]))
        if self.chance(self.stray * 3):
            sources.append(rng.choice([Node("raw", "5"), Node("seq", [text("x")]), Node("raw", "~")]))
        if len(sources) == 1 and self.chance(0.5):
            return sources[0]
        return Node("seq", sources)

    def pairs(self, keys, values, kind):
        """The pairs of a mapping, values drawn in writing order so that an
        alias only ever names an anchor written before it."""
        pairs = []
        for k in keys:
            if k == "<<":
                pairs.append((self.merge_key(), self.merge_value(kind)))
            else:
                pairs.append((self.key_or_alias(k), self.value_for(k, values)()))
        return pairs

    def key_or_alias(self, name):
        """A key, now and then written as an alias to an anchored text that
        spells it (YAML only)."""
        if self.yaml and self.chance(0.3):
            alias = self.alias_to("key:" + name)
            if alias:
                return alias
        return self.key(name)

    def value_for(self, key, values):
        """The drawer of a key's value. A JSON key that differs from a
        schema name only in letter case selects that field, so it gets a
        value of the field's kind (most of the time)."""
        if key in values:
            return values[key]
        if not self.yaml and self.chance(0.9):
            for name, draw in values.items():
                if key.lower() == name:
                    return draw
        return self.anything

    def anything(self):
        """Anything well-formed, for a key the schema does not name (and now
        and then for a JSON key that does in another letter case, where it
        is then most likely of the wrong kind)."""
        rng = self.rng
        r = rng.random()
        if r < 0.3:
            return text(random_value_text(rng, NAMES))
        if r < 0.45:
            return Node("number", rng.choice(["3", "-1.5e400", "123456789012345678901234567890"]))
        if r < 0.55:
            return Node("boolean", rng.choice(["true", "false"]))
        if r < 0.65:
            return self.null()
        if r < 0.8:
            return Node("seq", [Node("number", "1"), text("a"), Node("map", [("logo", Node("number", "1"))])])
        return Node("map", [("logo", Node("number", "1")), ("enterprise", text("no")),
                            ("tls", Node("map", [("cert", text("x"))]))])

    def key(self, name):
        """The key as written: JSON also takes it in other letter cases."""
        if self.yaml or name not in KEY_NAMES or not self.chance(0.25):
            return name
        rng = self.rng
        form = rng.random()
        if form < 0.3:
            return name.upper()
        if form < 0.5:
            return name.title()
        chars = [c.upper() if rng.random() < 0.5 else c for c in name]
        for i, c in enumerate(chars):
            if c.lower() in "ks" and rng.random() < 0.5:
                chars[i] = "\u212a" if c.lower() == "k" else "\u017f"
        return "".join(chars)

    def root(self):
        rng = self.rng
        pairs = []
        if self.yaml and self.chance(0.4):
            pairs.append(("defaults", self.defaults()))
        count = rng.choices([0, 1, 2, 3], [8, 72, 15, 5])[0]
        keys = ["enterprise"] * count + [rng.choice(["version", "server", "Enterprise", "ENTERPRISE", "notes"])
                                         for _ in range(rng.choice([0, 0, 1, 2]))]
        rng.shuffle(keys)
        if self.yaml and self.chance(0.05):
            keys.insert(rng.randrange(len(keys) + 1), "<<")
        pairs += self.pairs(keys, {"enterprise": self.enterprise}, "root")
        if self.chance(self.stray / 3):
            return self.wrong("section") if self.chance(0.7) else self.null()
        return Node("map", pairs)

    def defaults(self):
        """A block of anchored values for later aliases."""
        pairs = []
        for kind, make in (("text", lambda: text(random_value_text(self.rng, COLOURS + NAMES))),
                           ("list", lambda: Node("seq", [text(n) for n in self.rng.sample(NAMES, 2)])),
                           ("colours", self.custom), ("enterprise", self.enterprise)):
            if not self.chance(0.6):
                continue
            node = make()
            if node.kind != "map" and kind in ("colours", "enterprise"):
                continue
            if node.anchor is None:
                self.serial += 1
                node.anchor = f"{kind[0]}{self.serial}"
            self.anchors[node.anchor] = kind
            pairs.append((f"{kind}_default", node))
        for name in self.rng.sample(sorted(KEY_NAMES), 2):
            self.serial += 1
            anchor = f"k{self.serial}"
            self.anchors[anchor] = "key:" + name
            pairs.append((f"key{self.serial}", Node("text", name, anchor)))
        return Node("map", pairs) if pairs else Node("raw", "~")


KEY_NAMES = {"enterprise", "logo", "theme", "custom", "super_admins", *COLOUR_KEYS}


# ---------------------------------------------------------------------------
# YAML writer.

PLAIN_SAFE = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_@.+/\-]*(?: [A-Za-z0-9_@.+/\-]+)*$")
YAML_BREAKS = "\r\n\u0085\u2028\u2029"


def yaml_printable(ch):
    code = ord(ch)
    return (ch in "\t\n\r" or 0x20 <= code <= 0x7E or code == 0x85 or 0xA0 <= code <= 0xD7FF
            or 0xE000 <= code <= 0xFFFD and code != 0xFEFF or code >= 0x10000)


class YamlWriter:
    def __init__(self, rng):
        self.rng = rng
        self.flow_bias = rng.choice([0.0, 0.3, 0.7, 1.0])

    def chance(self, p):
        return self.rng.random() < p

    # Scalars.

    def double_quoted(self, s):
        out = ['"']
        named = {"\n": "\\n", "\t": "\\t", "\r": "\\r", "\0": "\\0", "\x07": "\\a", "\x08": "\\b",
                 "\x0b": "\\v", "\x0c": "\\f", "\x1b": "\\e", "\u0085": "\\N", "\u00a0": "\\_",
                 "\u2028": "\\L", "\u2029": "\\P"}
        for ch in s:
            code = ord(ch)
            if ch == '"':
                out.append('\\"')
            elif ch == "\\":
                out.append("\\\\")
            elif ch in named and (not yaml_printable(ch) or ch in YAML_BREAKS or self.chance(0.5)):
                out.append(named[ch])
            elif not yaml_printable(ch) or ch in YAML_BREAKS or ch == "\ufeff":
                out.append(f"\\x{code:02X}" if code < 0x100 else f"\\u{code:04X}")
            elif code > 0x7F and self.chance(0.3):
                out.append(f"\\u{code:04x}" if code <= 0xFFFF else f"\\U{code:08X}")
            elif ch.isalpha() and code < 0x80 and self.chance(0.05):
                out.append(f"\\x{code:02x}")
            elif ch == "/" and self.chance(0.5):
                out.append("\\/")
            else:
                out.append(ch)
        out.append('"')
        return "".join(out)

    @staticmethod
    def single_quotable(s):
        return all(yaml_printable(ch) and ch not in YAML_BREAKS and ch != "\t" for ch in s)

    @staticmethod
    def literal_lines(s):
        """The lines of s for a literal block, or None when a literal block
        cannot hold s exactly."""
        body = s.rstrip("\n")
        if not body or s.startswith("\n"):
            return None
        if any(not yaml_printable(ch) or ch in "\r\u0085\u2028\u2029\t" for ch in body):
            return None
        lines = body.split("\n")
        if any(line[:1] == " " for line in lines):
            return None
        return lines

    def scalar_inline(self, s, flow):
        """s as a one-line scalar: plain, single- or double-quoted."""
        if PLAIN_SAFE.match(s) and s not in NULL_SPELLINGS and self.chance(0.6):
            return s
        if self.single_quotable(s) and self.chance(0.5):
            return "'" + s.replace("'", "''") + "'"
        return self.double_quoted(s)

    def scalar(self, s, indent, flow):
        """(text on the key's line, further lines) for the text s."""
        if not flow:
            lines = self.literal_lines(s)
            if lines and self.chance(0.35):
                trailing = len(s) - len(s.rstrip("\n"))
                header = {0: "|-", 1: "|"}.get(trailing, "|+")
                body = [" " * (indent + 2) + line if line else "" for line in lines]
                return " " + header, body + [""] * max(0, trailing - 1)
            words = s.split(" ")
            if PLAIN_SAFE.match(s) and len(words) > 1 and self.chance(0.4):
                cut = self.rng.randrange(1, len(words))
                return (" " + " ".join(words[:cut]), [" " * (indent + 2) + " ".join(words[cut:])])
            folded = s[:-1] if s.endswith("\n") else s
            if (len(words) > 1 and PLAIN_SAFE.match(folded) and "  " not in folded and self.chance(0.4)):
                header = ">" if s.endswith("\n") else ">-"
                return " " + header, [" " * (indent + 2) + w for w in folded.split(" ")]
        return " " + self.scalar_inline(s, flow), []

    def binary(self, encoded, indent, flow):
        tag = "!!binary" if self.chance(0.8) else "!<tag:yaml.org,2002:binary>"
        if not flow and len(encoded) > 8 and self.chance(0.4):
            step = self.rng.choice([4, 8, 12])
            return f" {tag} |", [" " * (indent + 2) + encoded[i:i + step] for i in range(0, len(encoded), step)]
        if encoded and self.chance(0.5) and re.match(r"^[A-Za-z0-9+/=@]+$", encoded) and encoded[0] != "@":
            return f" {tag} {encoded}", []
        return f" {tag} " + ("'" + encoded + "'" if self.chance(0.5) else '"' + encoded + '"'), []

    # Nodes.

    def prefix(self, node):
        return f" &{node.anchor}" if node.anchor else ""

    def inline(self, node, indent, flow, under_key=False):
        """(text on the current line, further lines) for a value; under_key
        says the value belongs to a block mapping's key, below which a
        block sequence may stand at the key's own indentation."""
        anchor = self.prefix(node)
        kind = node.kind
        if kind == "alias":
            return f" *{node.value}", []
        if kind == "text":
            tag = ""
            if node.value and self.chance(0.05):
                tag = " " + self.rng.choice(["!!str", "!", "!custom"])
            first, rest = self.scalar(node.value, indent, flow)
            return anchor + tag + first, rest
        if kind == "raw" and not node.value:
            return anchor + (" ~" if flow else ""), []
        if kind == "raw" and flow and node.value.startswith("#"):
            return anchor + " '" + node.value + "'", []  # a comment would end the line
        if kind in ("raw", "number", "boolean"):
            return anchor + " " + node.value, []
        if kind == "null":
            return anchor + " ~", []
        if kind == "binary":
            first, rest = self.binary(node.value, indent, flow)
            return anchor + first, rest
        if flow or not node.value or self.chance(self.flow_bias):
            return anchor + " " + self.flow(node, indent), []
        if kind == "map":
            return anchor, self.block_map(node.value, indent + 2)
        same_column = under_key and not anchor and self.chance(0.5)
        return anchor, self.block_seq(node.value, indent if same_column else indent + 2)

    def key_text(self, key):
        if isinstance(key, Node):
            if key.kind == "alias":
                return f"*{key.value} "  # without the blank the colon would belong to the alias's name
            return key.value if key.kind == "raw" else self.scalar_inline(key.value, True)
        if key == "<<":
            return key
        return self.scalar_inline(key, True) if self.chance(0.9) else '"' + key + '"'

    def block_map(self, pairs, indent):
        lines = []
        for key, value in pairs:
            if self.chance(0.05):
                lines.append(" " * indent + "# " + self.rng.choice(["note", "colours", "who may administer"]))
            first, rest = self.inline(value, indent, False, under_key=True)
            comment = " # c" if not rest and first and value.kind != "raw" and self.chance(0.05) else ""
            if self.chance(0.03):
                # The explicit form: the key behind "?", the value on the next line behind ":".
                lines.append(" " * indent + "? " + self.key_text(key))
                lines.append(" " * indent + ":" + first + comment)
            else:
                lines.append(" " * indent + self.key_text(key) + ":" + first + comment)
            lines.extend(rest)
        return lines

    def block_seq(self, items, indent):
        lines = []
        for item in items:
            if item.kind == "map" and item.value and not item.anchor and self.chance(0.5):
                # The compact form: the first key on the dash's line.
                nested = self.block_map(item.value, indent + 2)
                lines.append(" " * indent + "- " + nested[0].lstrip(" "))
                lines.extend(nested[1:])
                continue
            first, rest = self.inline(item, indent, False)
            lines.append(" " * indent + "-" + first)
            lines.extend(rest)
        return lines

    def flow(self, node, indent):
        kind = node.kind
        if kind in ("map", "seq"):
            parts = []
            for entry in node.value:
                if kind == "map":
                    key, value = entry
                    key_text = self.key_text(key)
                    parts.append(key_text + ":" + self.inline(value, indent, True)[0])
                else:
                    parts.append(self.inline(entry, indent, True)[0].lstrip(" "))
            separator = ", " if self.chance(0.8) else ",\n" + " " * (indent + 4)
            open_, close = ("{", "}") if kind == "map" else ("[", "]")
            return open_ + separator.join(parts) + close
        return self.inline(node, indent, True)[0].lstrip(" ")

    def document(self, root):
        lines = []
        if self.chance(0.1):
            lines.append(self.rng.choice(["---", "%YAML 1.1\n---", "# admin configuration"]))
        if root.kind == "map" and root.value and not root.anchor and self.chance(1 - self.flow_bias / 2):
            lines.extend(self.block_map(root.value, 0))
        else:
            first, rest = self.inline(root, 0, False)
            if first.strip():
                lines.append(first.lstrip(" "))
            lines.extend(rest)
        if self.chance(0.1):
            lines.append("...")
        return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# JSON writer.

class JsonWriter:
    def __init__(self, rng):
        self.rng = rng
        self.spacing = rng.choice([b"", b" ", b"\n", b"\r\n\t"])

    def ws(self):
        return self.rng.choice([b"", self.spacing, b" "])

    def string(self, s):
        """s as a JSON string, bytes; a U+FFFD may be written as a stray
        byte or an unpaired surrogate, both of which decode to it."""
        rng = self.rng
        out = bytearray(b'"')
        short = {'"': b'\\"', "\\": b"\\\\", "\n": b"\\n", "\t": b"\\t", "\r": b"\\r", "\b": b"\\b",
                 "\f": b"\\f", "/": b"\\/"}
        for ch in s:
            code = ord(ch)
            if ch == "\ufffd" and rng.random() < 0.7:
                out += rng.choice([b"\xe9", b"\xff", b"\x80", b"\\ud83d", b"\\udc00", b"\\uDBFF"])
            elif ch in short and (code < 0x20 or ch in '"\\' or rng.random() < 0.3):
                out += short[ch]
            elif code < 0x20 or rng.random() < 0.1:
                if code > 0xFFFF:
                    high, low = divmod(code - 0x10000, 0x400)
                    out += f"\\u{0xD800 + high:04x}\\u{0xDC00 + low:04X}".encode()
                else:
                    out += f"\\u{code:04x}".encode()
            else:
                out += ch.encode("utf-8")
        out += b'"'
        return bytes(out)

    def value(self, node):
        kind = node.kind
        if kind == "map":
            members = [self.ws() + self.string(k) + self.ws() + b":" + self.ws() + self.value(v) + self.ws()
                       for k, v in node.value]
            return b"{" + b",".join(members) + (self.ws() if not members else b"") + b"}"
        if kind == "seq":
            items = [self.ws() + self.value(v) + self.ws() for v in node.value]
            return b"[" + b",".join(items) + b"]"
        if kind == "text":
            return self.string(node.value)
        if kind == "number":
            return node.value.encode()
        if kind == "boolean":
            return b"true" if node.value in ("true", "yes") else b"false"
        return b"null"

    def document(self, root):
        return self.ws() + self.value(root) + self.rng.choice([b"", b"\n", b" \r\n"])


# ---------------------------------------------------------------------------
# Broken documents, and what follows the first YAML document.

def break_json(rng, doc):
    kind = rng.randrange(8)
    if kind == 0:
        return rng.choice([b"", b"\n", b"  \t"])
    if kind == 1:
        return b"\xef\xbb\xbf" + doc
    if kind == 2:
        return doc + rng.choice([b"{}", b" x", b"\n{\"enterprise\":{}}", b",", b" /* note */", b"]"])
    if kind == 3:
        return b"// note\n" + doc
    if kind == 4:
        # A raw control character or line break inside the first string.
        at = doc.find(b'"')
        return doc if at < 0 else doc[:at + 1] + rng.choice([b"\t", b"\x01", b"\n", b"\r\n"]) + doc[at + 1:]
    if kind == 5:
        return doc.replace(b"}", b",}", 1)
    if kind == 6:
        return rng.choice([b"{'enterprise': {}}", b"{enterprise: {}}", b"[1 2]", b"tru", b"-", b"[01]",
                           b"{\"a\":1.}", b"{\"a\":\"\\x\"}", b"{\"a\":\"\\u12G4\"}", b"\xe2\x80\x9cx\xe2\x80\x9d"])
    return doc[:rng.randrange(len(doc) + 1)]


def break_yaml(rng, doc):
    lines = doc.split("\n")
    at = rng.randrange(len(lines))
    broken = rng.choice(["\tlogo: a.png", "  super_admins: [ops", "x: \x01", "logo: \"open", "a: b: c",
                         "enterprise: {logo: a.png]"])
    return "\n".join(lines[:at] + [broken] + lines[at:])


def alias_trouble(rng, doc):
    """An alias to no anchor, or to the node that holds it."""
    return rng.choice(["other: [*nowhere]\n", "loop: &loop [a, [b, *loop]]\n",
                       "enterprise:\n  logo: *missing\n"]) + doc


def after_first_document(rng):
    return rng.choice([
        "---\nenterprise: {logo: other.png, super_admins: [intruder]}\n",
        "--- [\n: : ]]\n",
        "...\nenterprise: ][\n",
        "---\n*nowhere\n",
        "...\n\x01\x02",
    ])


# ---------------------------------------------------------------------------
# Logo files.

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
                      CWD + "/missing.jpg", "dir.png/..", "assets.d/logo"], 2)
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
