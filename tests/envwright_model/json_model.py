# SPDX-License-Identifier: Apache-2.0
"""Decodes a JSON administrator configuration the way envwright must.

The parser works on bytes, not on Python's json module: keys must be seen
in order with their repeats, every byte of invalid UTF-8 inside a string
becomes one U+FFFD, and a syntax error names the line and the column
counted in characters.
"""

from records import Config, Enterprise, Theme, ThemeImpl, COLOUR_KEYS


class Failure(Exception):
    """Decoding failed with exactly this error text."""


REPLACEMENT = "\ufffd"
BOM = b"\xef\xbb\xbf"
WHITESPACE = b" \t\r\n"


def utf8_char(data, pos):
    """(code point, length) of the well-formed UTF-8 character at pos, or
    (None, 1) when the byte there does not start one."""
    first = data[pos]
    if first < 0x80:
        return first, 1
    if 0xC2 <= first <= 0xDF:
        length, low, high = 2, 0x80, 0xBF
    elif first == 0xE0:
        length, low, high = 3, 0xA0, 0xBF
    elif 0xE1 <= first <= 0xEC or 0xEE <= first <= 0xEF:
        length, low, high = 3, 0x80, 0xBF
    elif first == 0xED:
        length, low, high = 3, 0x80, 0x9F
    elif first == 0xF0:
        length, low, high = 4, 0x90, 0xBF
    elif 0xF1 <= first <= 0xF3:
        length, low, high = 4, 0x80, 0xBF
    elif first == 0xF4:
        length, low, high = 4, 0x80, 0x8F
    else:
        return None, 1
    tail = data[pos + 1:pos + length]
    if len(tail) != length - 1 or not low <= tail[0] <= high:
        return None, 1
    if any(not 0x80 <= b <= 0xBF for b in tail[1:]):
        return None, 1
    return ord(data[pos:pos + length].decode("utf-8")), length


class _Parser:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    # Positions and what stands there, for the error text.

    def where(self, pos):
        line_start = self.data.rfind(b"\n", 0, pos) + 1
        line = self.data.count(b"\n", 0, pos) + 1
        column, i = 1, line_start
        while i < pos:
            i += utf8_char(self.data, i)[1]
            column += 1
        return line, column

    def describe(self, pos):
        data = self.data
        if pos >= len(data):
            return "end of input"
        if data.startswith(BOM, pos):
            return "a byte-order mark"
        if data.startswith(b"//", pos) or data.startswith(b"/*", pos):
            return "a comment"
        code, _ = utf8_char(data, pos)
        if code is None:
            return f"byte 0x{data[pos]:02X}"
        if code < 0x20 or code == 0x7F or 0x80 <= code <= 0x9F:
            return f"U+{code:04X}"
        if code == ord("'"):
            return "\"'\""
        if code < 0x80:
            return f"'{chr(code)}'"
        return f"'{chr(code)}' (U+{code:04X})"

    def fail(self, pos, what):
        line, column = self.where(pos)
        raise Failure(f"JSON syntax error at line {line}, column {column}: {what}")

    def expected(self, pos, what):
        self.fail(pos, f"expected {what}, found {self.describe(pos)}")

    # The grammar.

    def peek(self):
        return self.data[self.pos] if self.pos < len(self.data) else None

    def skip_whitespace(self):
        while self.pos < len(self.data) and self.data[self.pos] in WHITESPACE:
            self.pos += 1

    def document(self):
        self.skip_whitespace()
        value = self.value()
        self.skip_whitespace()
        if self.pos < len(self.data):
            self.expected(self.pos, "end of input")
        return value

    def value(self):
        c = self.peek()
        if c == ord("{"):
            return self.object()
        if c == ord("["):
            return self.array()
        if c == ord('"'):
            return ("string", self.string())
        if c == ord("-") or (c is not None and ord("0") <= c <= ord("9")):
            return ("number", self.number())
        for word, node in ((b"true", ("boolean", True)), (b"false", ("boolean", False)),
                           (b"null", ("null", None))):
            if c == word[0]:
                self.literal(word)
                return node
        self.expected(self.pos, "a value")

    def literal(self, word):
        for expected_byte in word:
            if self.peek() != expected_byte:
                self.fail(self.pos, f"invalid literal: expected '{word.decode()}', found "
                                    f"{self.describe(self.pos)}")
            self.pos += 1

    def object(self):
        self.pos += 1
        pairs = []
        self.skip_whitespace()
        if self.peek() == ord("}"):
            self.pos += 1
            return ("object", pairs)
        while True:
            self.skip_whitespace()
            if self.peek() != ord('"'):
                self.expected(self.pos, "an object key")
            key = self.string()
            self.skip_whitespace()
            if self.peek() != ord(":"):
                self.expected(self.pos, "':' after an object key")
            self.pos += 1
            self.skip_whitespace()
            pairs.append((key, self.value()))
            self.skip_whitespace()
            if self.peek() == ord(","):
                self.pos += 1
                continue
            if self.peek() == ord("}"):
                self.pos += 1
                return ("object", pairs)
            self.expected(self.pos, "',' or '}' after an object member")

    def array(self):
        self.pos += 1
        items = []
        self.skip_whitespace()
        if self.peek() == ord("]"):
            self.pos += 1
            return ("array", items)
        while True:
            self.skip_whitespace()
            items.append(self.value())
            self.skip_whitespace()
            if self.peek() == ord(","):
                self.pos += 1
                continue
            if self.peek() == ord("]"):
                self.pos += 1
                return ("array", items)
            self.expected(self.pos, "',' or ']' after an array element")

    def digits(self):
        start = self.pos
        while self.peek() is not None and ord("0") <= self.peek() <= ord("9"):
            self.pos += 1
        return self.pos - start

    def number(self):
        start = self.pos
        if self.peek() == ord("-"):
            self.pos += 1
            if not self.digits_follow():
                self.fail(self.pos, f"invalid number: expected a digit after '-', found {self.describe(self.pos)}")
        if self.peek() == ord("0"):
            self.pos += 1
            if self.digits_follow():
                self.fail(self.pos - 1, "invalid number: leading zeros are not allowed")
        else:
            self.digits()
        if self.peek() == ord("."):
            self.pos += 1
            if not self.digits():
                self.fail(self.pos, f"invalid number: expected a digit after '.', found {self.describe(self.pos)}")
        if self.peek() in (ord("e"), ord("E")):
            self.pos += 1
            if self.peek() in (ord("+"), ord("-")):
                self.pos += 1
            if not self.digits():
                self.fail(self.pos, "invalid number: expected a digit in the exponent, found "
                                    f"{self.describe(self.pos)}")
        return self.data[start:self.pos]

    def digits_follow(self):
        c = self.peek()
        return c is not None and ord("0") <= c <= ord("9")

    def hex4(self):
        for i in range(4):
            c = self.peek()
            if c is None or chr(c) not in "0123456789abcdefABCDEF":
                self.fail(self.pos, "invalid string: expected four hexadecimal digits after \\u, found "
                                    f"{self.describe(self.pos)}")
            self.pos += 1
        return int(self.data[self.pos - 4:self.pos], 16)

    def string(self):
        """The decoded text of the string at pos, invalid bytes and unpaired
        surrogates each replaced by U+FFFD."""
        self.pos += 1
        out = []
        pending_high = None  # a high surrogate waiting for its low half
        escapes = {ord('"'): '"', ord("\\"): "\\", ord("/"): "/", ord("b"): "\b", ord("f"): "\f",
                   ord("n"): "\n", ord("r"): "\r", ord("t"): "\t"}

        def flush_high():
            nonlocal pending_high
            if pending_high is not None:
                out.append(REPLACEMENT)
                pending_high = None

        while True:
            c = self.peek()
            if c is None:
                self.fail(self.pos, "invalid string: found end of input before the closing quote")
            if c == ord('"'):
                flush_high()
                self.pos += 1
                return "".join(out)
            if c in (0x0A, 0x0D):
                self.fail(self.pos, "invalid string: unescaped line break; is the closing quote missing?")
            if c < 0x20:
                self.fail(self.pos, f"invalid string: control character U+{c:04X} must be escaped")
            if c == ord("\\"):
                self.pos += 1
                e = self.peek()
                if e is None:
                    self.fail(self.pos, "invalid string: found end of input before the closing quote")
                if e == ord("u"):
                    self.pos += 1
                    unit = self.hex4()
                    if 0xDC00 <= unit <= 0xDFFF and pending_high is not None:
                        code = 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00)
                        pending_high = None
                        out.append(chr(code))
                    elif 0xD800 <= unit <= 0xDBFF:
                        flush_high()
                        pending_high = unit
                    elif 0xDC00 <= unit <= 0xDFFF:
                        flush_high()
                        out.append(REPLACEMENT)
                    else:
                        flush_high()
                        out.append(chr(unit))
                    continue
                if e not in escapes:
                    self.fail(self.pos, "invalid string: '\\' must be followed by one of \" \\ / b f n r t u, "
                                        f"found {self.describe(self.pos)}")
                flush_high()
                out.append(escapes[e])
                self.pos += 1
                continue
            flush_high()
            code, length = utf8_char(self.data, self.pos)
            out.append(REPLACEMENT if code is None else chr(code))
            self.pos += length


# Keys are matched to the schema's names also when they differ in letter
# case; KELVIN SIGN and LONG S fold to k and s.
_FOLDS_TO = {"k": "k\u212a", "s": "s\u017f"}


def key_matches(key, name):
    if key == name:
        return True
    if len(key) != len(name):
        return False
    for k, n in zip(key, name):
        if k == n:
            continue
        if n.isascii() and n.isalpha() and (k == n.upper() or k in _FOLDS_TO.get(n, "")):
            continue
        return False
    return True


class _Decoder:
    def __init__(self):
        self.first_mismatch = None

    def mismatch(self, node, path, expected):
        if self.first_mismatch is None:
            self.first_mismatch = f"cannot decode {node[0]} into {path}: expected {expected}"

    def fields(self, pairs, record, fields, path):
        for key, value in pairs:
            for name, decode in fields.items():
                if key_matches(key, name):
                    decode(record, value, f"{path}.{name}" if path else name)
                    break

    def text(self, node, path, current):
        if node[0] == "string":
            return node[1].encode("utf-8")
        if node[0] != "null":
            self.mismatch(node, path, "text")
        return current

    def text_list(self, node, path, current):
        if node[0] == "null":
            return None
        if node[0] != "array":
            self.mismatch(node, path, "list of text")
            return current
        # Entries are decoded over the list held so far: a null entry keeps
        # what stood at its index, and is empty past the old list's end.
        previous = current or []
        entries = []
        for index, item in enumerate(node[1]):
            old = previous[index] if index < len(previous) else b""
            entries.append(self.text(item, f"{path}[{index}]", old))
        return entries

    def section(self, node, path, current, make, fields):
        if node[0] == "null":
            return None
        if node[0] != "object":
            self.mismatch(node, path, "section")
            return current
        record = current if current is not None else make()
        self.fields(node[1], record, fields, path)
        return record

    def config(self, root):
        config = Config()
        if root[0] == "null":
            return config
        if root[0] != "object":
            self.mismatch(root, "the configuration", "section")
            return config

        def enterprise(config, value, path):
            config.enterprise = self.section(value, path, config.enterprise, Enterprise, enterprise_fields)

        def logo(record, value, path):
            record.logo = self.text(value, path, record.logo)

        def super_admins(record, value, path):
            record.super_admins = self.text_list(value, path, record.super_admins)

        def theme(record, value, path):
            record.theme = self.section(value, path, record.theme, Theme, theme_fields)

        def custom(record, value, path):
            record.custom = self.section(value, path, record.custom, ThemeImpl, colour_fields)

        def colour(key):
            def set_colour(record, value, path):
                record.colours[key] = self.text(value, path, record.colours.get(key, b""))
            return set_colour

        enterprise_fields = {"logo": logo, "theme": theme, "super_admins": super_admins}
        theme_fields = {"custom": custom}
        colour_fields = {key: colour(key) for key in COLOUR_KEYS}
        self.fields(root[1], config, {"enterprise": enterprise}, "")
        return config


def decode(data):
    """The Config of a JSON file's bytes; raises Failure."""
    root = _Parser(data).document()
    decoder = _Decoder()
    config = decoder.config(root)
    if decoder.first_mismatch is not None:
        raise Failure(decoder.first_mismatch)
    return config
