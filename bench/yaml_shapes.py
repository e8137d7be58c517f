#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the YAML configurations the reader is benchmarked on.

usage: yaml_shapes.py DIR MIB

Each file is a configuration of about MIB mebibytes (the deeply nested one
and the colliding anchors a tenth of that: libyaml itself slows down with
the square of flow nesting, and the names take a while to find), in one of
the shapes that cost a reader most: many tiny nodes, nodes that must be
kept, long lists that are decoded, merges up to the alias limits, long
scalars, UTF-16, anchor names chosen to collide, and a wrong value every
few bytes. All are accepted but the last two, which envwright refuses with
status 1. Prints one line per file: its name, its size in bytes and the
status envwright must exit with.
"""

import os
import sys

# The reader's alias limits: bytes counted for each node an alias repeats
# besides its text, and the floor of the byte budget.
ALIAS_NODE_BYTES = 32
MIN_ALIAS_BYTES = 1 << 20


def repeat_to(size, head, item, sep, tail):
    """head + item (sep item)* + tail, about `size` bytes long."""
    count = max(1, (size - len(head) - len(tail)) // (len(item) + len(sep)))
    return head + sep.join([item] * count) + tail


# Shapes that repeat one item: (head, item, separator, tail).
LISTS = {
    "flow": ("x: [", "a", ", ", "]\n"),
    "block": ("x:\n", "- a", "\n", "\n"),
    "anchored": ("x: &a [", "a", ", ", "]\n"),
    # Keys that name fields stay even in an anchored mapping that nothing
    # aliases yet.
    "anch-keys": ("x: &a {", "logo: a", ", ", "}\n"),
    "admins": ("enterprise:\n  super_admins: [", "a", ", ", "]\n"),
    "admins-bl": ("enterprise:\n  super_admins:\n", "  - a", "\n", "\n"),
    "wrong-merge": ("enterprise: {theme: {custom: {<<: [", "1", ",", "]}}}\n"),
    "wrong-list": ("enterprise: {super_admins: [", "{}", ",", "]}\n"),
}


def listed(shape):
    return lambda size: repeat_to(size, *LISTS[shape])


def keys(size):
    out = ["enterprise:\n"]
    total, i = 0, 0
    while total < size:
        line = "  k%d: v\n" % i
        out.append(line)
        total += len(line)
        i += 1
    return "".join(out)


def merges(size):
    # As many merges as the byte budget admits, then plain content. Each
    # alias repeats the mapping, its key and its list of one entry.
    anchor = "e: &e {super_admins: [ops]}\n"
    line = "enterprise: {<<: *e}\n"
    repeated = 4 * ALIAS_NODE_BYTES + len("super_admins") + len("ops")
    count = int(0.95 * max(size, MIN_ALIAS_BYTES) / repeated)
    head = anchor + line * count
    return head + listed("block")(size - len(head))


def deep(size):
    nest = 998  # with the root mapping, two levels under the limit
    line_len = len("x0000000: ") + 2 * nest + 1
    return "".join("x%07d: %s%s\n" % (i, "[" * nest, "]" * nest) for i in range(max(1, size // line_len)))


def long_scalar(size):
    head = "enterprise: {theme: {custom: {rgb_link_1: "
    return head + "a" * (size - len(head) - 4) + "}}}\n"


def utf16(size):
    return "\ufeff" + listed("flow")(size // 2)


def anchors(size):
    # Distinct names, the last one aliased, so that a reader must look
    # every one of them up.
    out = ["x: ["]
    total, i = 4, 0
    while total < size:
        item = "&a%x a, " % i
        out.append(item)
        total += len(item)
        i += 1
    out.append("a]\ny: *a0\n")
    return "".join(out)


# The string hash of GCC's standard library on 64-bit machines (MurmurHash2
# in its 64-bit form, with the library's fixed seed), which the anchor table
# once used unkeyed, folded to 32 bits as the table did. Names of fewer than
# eight bytes take the short path that is written out here.
MUL = 0xC6A4A7935BD1E995
SEED = 0xC70F6907
M64 = (1 << 64) - 1


def unkeyed_hash(name):
    assert len(name) < 8
    h = ((SEED ^ (len(name) * MUL & M64)) ^ int.from_bytes(name, "little")) * MUL & M64
    h = (h ^ h >> 47) * MUL & M64
    h ^= h >> 47
    folded = (h ^ h >> 32) & 0xFFFFFFFF
    return folded or 1


def colliding_anchors(size):
    # Like `anchors`, but only names whose unkeyed hash puts them into the
    # first quarter of the slots they would fill, so that under that hash
    # every name walks a run of the ones before it: quadratic time. The
    # table takes the least power of two it fills to three quarters at
    # most; names that collide in a larger table collide in every smaller
    # one, so counting one name per ten bytes errs on the safe side.
    count = size // 10
    slots = 16
    while count > slots // 4 * 3:
        slots *= 2
    mask, bound = slots - 1, count // 4
    out = ["x: ["]
    total, i, first = 4, 0, None
    while total < size:
        i += 1
        name = b"c%x" % i
        if unkeyed_hash(name) & mask >= bound:
            continue
        first = first or name.decode()
        item = "&%s a, " % name.decode()
        out.append(item)
        total += len(item)
    out.append("a]\ny: *%s\n" % first)
    return "".join(out)


SHAPES = [
    ("flow", listed("flow"), "utf-8", 1),
    ("block", listed("block"), "utf-8", 1),
    ("anchored", listed("anchored"), "utf-8", 1),
    ("anch-keys", listed("anch-keys"), "utf-8", 1),
    ("anchors", anchors, "utf-8", 1),
    ("admins", listed("admins"), "utf-8", 1),
    ("admins-bl", listed("admins-bl"), "utf-8", 1),
    ("keys", keys, "utf-8", 1),
    ("merges", merges, "utf-8", 1),
    ("deep", deep, "utf-8", 10),
    ("long-text", long_scalar, "utf-8", 1),
    ("utf16", utf16, "utf-16-le", 1),
    ("collide", colliding_anchors, "utf-8", 10),
    # A wrong value every two or three bytes: envwright refuses both.
    ("wrong-merge", listed("wrong-merge"), "utf-8", 1),
    ("wrong-list", listed("wrong-list"), "utf-8", 1),
]

REFUSED = {"wrong-merge", "wrong-list"}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: yaml_shapes.py DIR MIB")
    directory, mib = sys.argv[1], float(sys.argv[2])
    for name, make, encoding, shrink in SHAPES:
        path = os.path.join(directory, name + ".yaml")
        with open(path, "wb") as f:
            f.write(make(int(mib * (1 << 20) / shrink)).encode(encoding))
        print(name, os.path.getsize(path), 1 if name in REFUSED else 0)


if __name__ == "__main__":
    main()
