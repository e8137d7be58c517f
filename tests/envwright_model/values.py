# SPDX-License-Identifier: Apache-2.0
"""The texts a drawn configuration holds: administrators' names, colours,
texts that are awkward for the shells and the readers, plain words that other
readers would turn into numbers or booleans, and base64 for !!binary.

The pools stand apart from the drafter, which decides where each value
goes, so that a new awkward text is one line here.
"""

import base64

from tree import Node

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
