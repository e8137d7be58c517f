# SPDX-License-Identifier: Apache-2.0
"""Draws the tree of one configuration for one format.

The tree follows the schema most of the time and strays from it on purpose:
unknown keys, values of the wrong kind, repeats, nulls, keys in other letter
cases (JSON), aliases and merges (YAML). The drafter never predicts the
outcome: the model reads the bytes that a writer makes of the tree.
"""

from records import COLOUR_KEYS
from tree import Node, text
from values import COLOURS, NAMES, NULL_SPELLINGS, PLAIN_WORDS, UNKNOWN_KEYS, binary_node, random_value_text

# The keys the schema names. A JSON key may spell one in other letter cases,
# and a YAML key may be an alias to an anchored text that spells one.
KEY_NAMES = {"enterprise", "logo", "theme", "custom", "super_admins", *COLOUR_KEYS}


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

    def off_schema(self, expected, null_chance, alias_kind=None, alias_chance=0.0):
        """What a field that expects `expected` gets instead of a value of
        its own, or None: now and then a value of the wrong kind, a null,
        or (YAML only) an alias to an earlier node of `alias_kind`, drawn
        in that order."""
        if self.chance(self.stray):
            return self.wrong(expected)
        if self.chance(null_chance):
            return self.null()
        if alias_kind and self.yaml and self.chance(alias_chance):
            return self.alias_to(alias_kind)
        return None

    def text_value(self, pool):
        rng = self.rng
        off = self.off_schema("text", 0.05, "text", 0.1)
        if off is not None:
            return off
        if self.yaml:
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
        off = self.off_schema("text", 0.06)
        if off is not None:
            return off
        good, bad = self.logo_paths
        path = rng.choice(good if good and self.chance(0.9) else bad)
        if self.yaml and self.chance(0.06) and not path.startswith("/"):
            return binary_node(rng, path.encode())
        return self.new_anchor(text(path), "text")

    def super_admins(self):
        rng = self.rng
        off = self.off_schema("list", 0.07, "list", 0.1)
        if off is not None:
            return off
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
        off = self.off_schema("section", 0.06, "colours", 0.1)
        if off is not None:
            return off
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
        off = self.off_schema("section", 0.05)
        if off is not None:
            return off
        keys = ["custom"] * rng.choice([0, 1, 1, 1, 2]) + ["dark"] * rng.choice([0, 0, 1])
        rng.shuffle(keys)
        return Node("map", self.pairs(keys, {"custom": self.custom}, "theme"))

    def enterprise(self):
        rng = self.rng
        off = self.off_schema("section", 0.05, "enterprise", 0.08)
        if off is not None:
            return off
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
