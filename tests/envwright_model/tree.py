# SPDX-License-Identifier: Apache-2.0
"""The tree of one drawn configuration, where the drafter hands it to the
writers.

It stands on its own so that the writers do not depend on how a tree is
drawn, nor the drafter on how a tree is spelled.
"""


class Node:
    """kind is one of: map (value: list of (key, Node)), seq (list of Node),
    text (str), null, number (str), boolean (str in YAML spelling),
    binary (str, the base64 text), alias (anchor name), raw (YAML text written
    as it is). anchor names the node for later aliases (YAML only)."""

    def __init__(self, kind, value=None, anchor=None):
        self.kind, self.value, self.anchor = kind, value, anchor


def text(value):
    return Node("text", value)
