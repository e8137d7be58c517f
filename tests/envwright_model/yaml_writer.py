# SPDX-License-Identifier: Apache-2.0
"""Spells a drawn tree as YAML text, in randomly chosen styles: block and
flow collections; plain, quoted, literal and folded scalars; escapes, tags,
comments and explicit keys; anchors and aliases where the drafter put them.

A style is only chosen for a text it holds exactly, so the writer varies the
spelling and never the configuration: a reader that reads one spelling
otherwise than another is caught by the model.
"""

import re

from tree import Node
from values import NULL_SPELLINGS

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
