# SPDX-License-Identifier: Apache-2.0
"""Decodes a YAML administrator configuration the way envwright must.

libyaml (through PyYAML's event API) only tokenises; everything envwright
adds on top of the events is written out here: which document is read,
anchors and aliases, merge keys, nulls, !!binary, repeated keys, and the
list of values of the wrong kind with their line numbers.
"""

import yaml

from records import Config, Enterprise, Theme, ThemeImpl, COLOUR_KEYS

NULL_SPELLINGS = ("~", "null", "Null", "NULL", "")
NULL_TAG = "tag:yaml.org,2002:null"
BINARY_TAG = "tag:yaml.org,2002:binary"
MERGE_TAG = "tag:yaml.org,2002:merge"
BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
EXCERPT_CHARS = 32
# An error lists this many mismatches, the earliest in the document; a last
# line counts the ones left out.
LISTED_MISMATCHES = 100


class SyntaxFailure(Exception):
    """The document is not well-formed YAML; libyaml's wording is not ours to
    predict, only that the run fails as a syntax error."""


class Failure(Exception):
    """Decoding failed with exactly this error text."""


class Scalar:
    def __init__(self, value, tag, plain, mark):
        self.value, self.tag, self.plain = value, tag, plain
        self.line, self.col = mark.line + 1, mark.column


class Sequence:
    def __init__(self, mark):
        self.items = []
        self.line, self.col = mark.line + 1, mark.column
        self.open = True


class Mapping:
    def __init__(self, mark):
        self.pairs = []
        self.line, self.col = mark.line + 1, mark.column
        self.open = True


class Alias:
    """One use of an anchor: the anchored node, seen from where the alias
    stands (a value of the wrong kind is reported on the alias's line)."""

    def __init__(self, target, mark):
        self.target = target
        self.line, self.col = mark.line + 1, mark.column


class _Trickle:
    """Feeds libyaml one byte at a time, so that it decodes no further than
    the tokens it needs: bytes after the first document are never seen."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def read(self, size):
        chunk = self.data[self.pos:self.pos + 1]
        self.pos += 1
        return chunk


def _first_document_events(data):
    """The events up to the end of the first document, as libyaml reaches
    them: an error further on has not happened yet when an earlier event is
    handled."""
    loader = yaml.CSafeLoader(_Trickle(data))
    try:
        while True:
            try:
                event = loader.get_event()
            except yaml.YAMLError as error:
                raise SyntaxFailure(str(error)) from None
            yield event
            if isinstance(event, (yaml.DocumentEndEvent, yaml.StreamEndEvent)):
                return
    finally:
        loader.dispose()


def _build_tree(events):
    """The root node of the first document, or None when there is none."""
    anchors = {}
    stack = []  # open collections, innermost last
    root = None

    def place(node):
        nonlocal root
        if not stack:
            root = node
            return
        top = stack[-1]
        if isinstance(top, Sequence):
            top.items.append(node)
        elif top.pending_key is None:
            top.pending_key = node
        else:
            top.pairs.append((top.pending_key, node))
            top.pending_key = None

    for event in events:
        if isinstance(event, yaml.ScalarEvent):
            node = Scalar(event.value, event.tag, event.style in (None, ""), event.start_mark)
            if event.anchor is not None:
                anchors[event.anchor] = node
            place(node)
        elif isinstance(event, (yaml.SequenceStartEvent, yaml.MappingStartEvent)):
            if isinstance(event, yaml.SequenceStartEvent):
                node = Sequence(event.start_mark)
            else:
                node = Mapping(event.start_mark)
                node.pending_key = None
            if event.anchor is not None:
                anchors[event.anchor] = node
            place(node)
            stack.append(node)
        elif isinstance(event, (yaml.SequenceEndEvent, yaml.MappingEndEvent)):
            stack.pop().open = False
        elif isinstance(event, yaml.AliasEvent):
            line = event.start_mark.line + 1
            target = anchors.get(event.anchor)
            if target is None:
                raise Failure(f"YAML error on line {line}: alias *{event.anchor} refers to an anchor "
                              "that is not defined")
            if getattr(target, "open", False):
                raise Failure(f"YAML error on line {line}: alias *{event.anchor} refers to the anchored "
                              "node that contains it")
            place(Alias(target, event.start_mark))
    return root


def _resolve(node):
    while isinstance(node, Alias):
        node = node.target
    return node


def _is_null(node):
    if not isinstance(node, Scalar):
        return False
    if node.tag == NULL_TAG:
        return True
    return node.tag is None and node.plain and node.value in NULL_SPELLINGS


def _is_merge_key(node):
    node = _resolve(node)
    if not isinstance(node, Scalar):
        return False
    return node.tag == MERGE_TAG or (node.tag is None and node.plain and node.value == "<<")


def _key_text(node):
    node = _resolve(node)
    return node.value if isinstance(node, Scalar) else None


def excerpt(text):
    """A scalar quoted in a message: at most 32 characters, control
    characters spelled out so that the message stays one printable line."""
    out = []
    for ch in text[:EXCERPT_CHARS]:
        code = ord(ch)
        if ch == "\t":
            out.append("\\t")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02X}")
        elif 0x80 <= code <= 0x9F:
            out.append(f"\\u{code:04X}")
        else:
            out.append(ch)
    if len(text) > EXCERPT_CHARS:
        out.append("...")
    return "".join(out)


def decode_base64(text):
    """Standard base64 with padding; blanks, tabs and line breaks between the
    characters are ignored. None when the text is not base64."""
    text = "".join(ch for ch in text if ch not in " \t\r\n")
    if len(text) % 4:
        return None
    body = text.rstrip("=")
    padding = len(text) - len(body)
    if padding > 2 or any(ch not in BASE64_ALPHABET for ch in body):
        return None
    if padding and len(body) % 4 == 0:
        return None  # a whole group of padding
    bits = "".join(f"{BASE64_ALPHABET.index(ch):06b}" for ch in body)
    whole = len(bits) // 8
    return bytes(int(bits[i * 8:i * 8 + 8], 2) for i in range(whole))


def _found(node):
    if _is_null(node):
        return "null"
    if isinstance(node, Scalar):
        return f"text `{excerpt(node.value)}`"
    if isinstance(node, Sequence):
        return "a list"
    return "a mapping"


class _Decoder:
    def __init__(self):
        self.mismatches = []  # (line, column, order, text)

    def mismatch(self, where, path, what):
        self.mismatches.append((where.line, where.col, len(self.mismatches), f"{path}: {what}"))

    def text(self, where, path):
        """The bytes a text field or list entry gets, or None on a mismatch."""
        node = _resolve(where)
        if isinstance(node, Scalar):
            if _is_null(node):
                return b""
            if node.tag == BINARY_TAG:
                decoded = decode_base64(node.value)
                if decoded is None:
                    self.mismatch(where, path,
                                  f"found !!binary text `{excerpt(node.value)}` that is not valid base64")
                return decoded
            return node.value.encode("utf-8")
        self.mismatch(where, path, f"found {_found(node)} where text is expected")
        return None

    def text_list(self, where, path, current):
        node = _resolve(where)
        if _is_null(node):
            return None
        if isinstance(node, Sequence):
            entries = []
            for index, item in enumerate(node.items, 1):
                value = self.text(item, f"{path} entry {index}")
                entries.append(b"" if value is None else value)
            return entries
        self.mismatch(where, path, f"found {_found(node)} where a list of text is expected")
        return current

    def section(self, where, path, current, make, fields):
        node = _resolve(where)
        if _is_null(node):
            return None
        if isinstance(node, Mapping):
            record = current if current is not None else make()
            self.fields(node, path, record, fields)
            return record
        self.mismatch(where, path, f"found {_found(node)} where a mapping is expected")
        return current

    def flatten(self, node, path, merged_already=None):
        """The key-value pairs of a mapping with its merge keys applied: its
        own pairs first, then those of the merged mappings whose keys it
        does not have, earlier merged mappings before later ones. A mapping
        reached a second time while merging into one mapping brings no key
        that is not there yet, so it is not looked at again (nor are its own
        wrong values listed again)."""
        if merged_already is None:
            merged_already = {id(node)}
        merge_path = f"{path}.<<" if path else "<<"
        own, merged = [], []
        for key, value in node.pairs:
            if not _is_merge_key(key):
                own.append((key, value))
                continue
            target = _resolve(value)
            if isinstance(target, Mapping):
                merged.append(target)
            elif isinstance(target, Sequence):
                for index, item in enumerate(target.items, 1):
                    source = _resolve(item)
                    if isinstance(source, Mapping):
                        merged.append(source)
                    else:
                        self.mismatch(item, f"{merge_path} entry {index}",
                                      f"found {_found(source)} where a mapping to merge is expected")
            else:
                self.mismatch(value, merge_path,
                              f"found {_found(target)} where a mapping or a list of mappings to merge is "
                              "expected")
        pairs = list(own)
        seen = {_key_text(key) for key, _ in own}
        for source in merged:
            if id(source) in merged_already:
                continue
            merged_already.add(id(source))
            added = set()
            for key, value in self.flatten(source, path, merged_already):
                text = _key_text(key)
                if text is not None and text in seen:
                    continue
                pairs.append((key, value))
                added.add(text)
            seen |= added
        return pairs

    def fields(self, node, path, record, fields):
        prefix = f"{path}." if path else ""
        for key, value in self.flatten(node, path):
            name = _key_text(key)
            if name in fields:
                fields[name](record, value, prefix + name)

    def config(self, root):
        config = Config()
        if root is None or _is_null(root):
            return config
        if not isinstance(root, Mapping):
            self.mismatch(root, "document root", f"found {_found(root)} where a mapping is expected")
            return config
        self.fields(root, "", config, self._config_fields())
        return config

    def _config_fields(self):
        def enterprise(config, value, path):
            config.enterprise = self.section(value, path, config.enterprise, Enterprise,
                                             self._enterprise_fields())
        return {"enterprise": enterprise}

    def _enterprise_fields(self):
        def logo(record, value, path):
            text = self.text(value, path)
            if text is not None:
                record.logo = text

        def super_admins(record, value, path):
            record.super_admins = self.text_list(value, path, record.super_admins)

        def theme(record, value, path):
            record.theme = self.section(value, path, record.theme, Theme, self._theme_fields())
        return {"logo": logo, "super_admins": super_admins, "theme": theme}

    def _theme_fields(self):
        def custom(record, value, path):
            record.custom = self.section(value, path, record.custom, ThemeImpl, self._colour_fields())
        return {"custom": custom}

    def _colour_fields(self):
        def setter(key):
            def set_colour(record, value, path):
                text = self.text(value, path)
                if text is not None:
                    record.colours[key] = text
            return set_colour
        return {key: setter(key) for key in COLOUR_KEYS}


def decode(data):
    """The Config of a YAML file's bytes; raises Failure or SyntaxFailure."""
    root = _build_tree(_first_document_events(data))
    decoder = _Decoder()
    config = decoder.config(root)
    if decoder.mismatches:
        ordered = sorted(decoder.mismatches)
        lines = [f"  line {line}: {text}" for line, _, _, text in ordered[:LISTED_MISMATCHES]]
        left_out = len(ordered) - LISTED_MISMATCHES
        if left_out == 1:
            lines.append("  ... and 1 more error")
        elif left_out > 1:
            lines.append(f"  ... and {left_out} more errors")
        raise Failure("decoding the YAML configuration failed:\n" + "\n".join(lines))
    return config
