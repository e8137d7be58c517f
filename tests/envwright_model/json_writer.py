# SPDX-License-Identifier: Apache-2.0
"""Spells a drawn tree as JSON bytes, with random white space and escapes.

Bytes rather than text, because a U+FFFD may go out as a stray byte that is
not UTF-8 or as an unpaired surrogate escape, both of which a reader must
decode to U+FFFD. The drafter gives a JSON tree none of YAML's aliases,
merges, binaries or raw texts, so only the JSON kinds are spelled here.
"""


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
