# SPDX-License-Identifier: Apache-2.0
"""What one run of envwright must do, worked out from its inputs alone.

Given the working directory of the run and the configuration path as typed,
`expect` reads the configuration and any logo from disk and returns the exit
status, what standard output must hold and the bytes of the environment
file.
"""

import base64
import errno
import os

import json_model
import yaml_model
from records import COLOURS

ERROR_PREFIX = b"Tessary Config Error:  "
YAML_SYNTAX_PREFIX = ERROR_PREFIX + b"YAML syntax error"

IMAGE_TYPES = {b".jpg": b"jpeg", b".jpeg": b"jpeg", b".png": b"png", b".svg": b"svg+xml"}


class Expected:
    """status: exit status; stdout: exact bytes, or when stdout_prefix is set
    only their start; envfile: the environment file's bytes on success."""

    def __init__(self, status, stdout, envfile=None, stdout_prefix=False):
        self.status, self.stdout, self.envfile = status, stdout, envfile
        self.stdout_prefix = stdout_prefix

    @staticmethod
    def error(text):
        return Expected(1, ERROR_PREFIX + text + b"\n")


class RunError(Exception):
    """The run fails; the argument is the error text, bytes."""


def clean(path):
    """Lexical clean of an absolute path: one separator, no '.', '..' taking
    back the element before it (and dropped at the root), no trailing '/'."""
    parts = []
    for element in path.split(b"/"):
        if element in (b"", b"."):
            continue
        if element == b"..":
            if parts:
                parts.pop()
            continue
        parts.append(element)
    return b"/" + b"/".join(parts)


def absolute(path, cwd):
    return clean(path if path.startswith(b"/") else cwd + b"/" + path)


def extension(path):
    """From the last dot of the last element on, or empty."""
    for i in range(len(path) - 1, -1, -1):
        if path[i:i + 1] == b"/":
            return b""
        if path[i:i + 1] == b".":
            return path[i:]
    return b""


# How an error line shows the bytes that a terminal would act on: three by
# their usual names, the rest of C0 and DEL in hex; everything else as is.
_SHOWN_AS = {0x0A: b"\\n", 0x09: b"\\t", 0x0D: b"\\r"}


def shown(text):
    """text as an error line shows it."""
    return b"".join(_SHOWN_AS.get(byte, b"\\x%02X" % byte) if byte < 0x20 or byte == 0x7F else bytes([byte])
                    for byte in text)


def _os_error(operation, path, error):
    return RunError(operation + b" " + shown(path) + b": " + os.strerror(error.errno).encode())


def read_file(path, name_in_errors):
    """The whole file at path, or RunError naming name_in_errors and the
    failed operation."""
    if b"\0" in path:
        raise RunError(b"open " + shown(name_in_errors) + b": " + os.strerror(errno.EINVAL).encode())
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError as error:
        raise _os_error(b"open", name_in_errors, error) from None
    try:
        chunks = []
        while True:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError as error:
                raise _os_error(b"read", name_in_errors, error) from None
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)
    finally:
        os.close(fd)


def export_line(name, value):
    escaped = bytearray()
    for byte in value:
        if byte in b'\\"$`':
            escaped += b"\\"
        escaped.append(byte)
    return b"export " + name + b'="' + bytes(escaped) + b'"'


def logo_line(logo, cwd):
    data = read_file(logo, logo)
    ext = extension(absolute(logo, cwd))
    if ext not in IMAGE_TYPES:
        raise RunError(b"unsupported image format: " + shown(ext))
    url = b"data:image/" + IMAGE_TYPES[ext] + b";base64," + base64.b64encode(data)
    return export_line(b"ALT_LOGO", url)


def env_lines(config, cwd):
    enterprise = config.enterprise
    if enterprise is None:
        return []
    lines = []
    if enterprise.logo:
        lines.append(logo_line(enterprise.logo, cwd))
    if enterprise.theme is not None and enterprise.theme.custom is not None:
        colours = enterprise.theme.custom.colours
        for key, name in COLOURS:
            if colours.get(key):
                lines.append(export_line(name.encode(), colours[key]))
    if enterprise.super_admins:
        lines.append(export_line(b"SUPER_ADMINS", b",".join(enterprise.super_admins)))
    return lines


def decode(config_path, data):
    ext = extension(config_path)
    if ext in (b".yaml", b".yml"):
        try:
            return yaml_model.decode(data)
        except yaml_model.Failure as failure:
            raise RunError(str(failure).encode()) from None
    if ext == b".json":
        try:
            return json_model.decode(data)
        except json_model.Failure as failure:
            raise RunError(str(failure).encode()) from None
    raise RunError(b"unsupported config format")


def expect(cwd, config_arg):
    """The outcome of `envwright -config config_arg` run in cwd (both bytes).
    Files are looked up from cwd as the run would: the process works there
    meanwhile, so that also /proc/self/cwd leads to it."""
    saved = os.open(".", os.O_RDONLY | os.O_DIRECTORY)
    os.chdir(cwd)
    try:
        return _expect(cwd, config_arg)
    finally:
        os.fchdir(saved)
        os.close(saved)


def _expect(cwd, config_arg):
    config_path = absolute(config_arg, cwd)
    try:
        data = read_file(config_path, config_path)
        config = decode(config_path, data)
        lines = env_lines(config, cwd)
    except RunError as error:
        return Expected.error(error.args[0])
    except yaml_model.SyntaxFailure:
        return Expected(1, YAML_SYNTAX_PREFIX, stdout_prefix=True)
    return Expected(0, b"", b"".join(line + b"\n" for line in lines))
