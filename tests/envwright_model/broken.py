# SPDX-License-Identifier: Apache-2.0
"""Documents spoiled after they were written: JSON that no longer parses, a
YAML line that breaks the syntax, aliases to no anchor or to the node that
holds them, and what may follow the first YAML document.

These shapes cannot be drawn as a tree, which the writers always spell
well-formed, so they are made on the written text.
"""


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
