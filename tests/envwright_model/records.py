# SPDX-License-Identifier: Apache-2.0
"""The decoded administrator configuration, as both readers fill it.

Texts are bytes: a value may hold anything from invalid UTF-8 replaced by
U+FFFD to the raw bytes of a !!binary scalar.
"""

# The colour keys and their variables, in the order the lines are written.
COLOURS = (
    ("rgb_accent_1", "COLOR_OVERRIDE_RGB_ACCENT_1"),
    ("rgb_background_accent_1", "COLOR_OVERRIDE_RGB_BACKGROUND_ACCENT_1"),
    ("rgb_background_gradient_start", "COLOR_OVERRIDE_RGB_BACKGROUND_GRADIENT_START"),
    ("rgb_button_1", "COLOR_OVERRIDE_RGB_BUTTON_1"),
    ("rgb_button_2", "COLOR_OVERRIDE_RGB_BUTTON_2"),
    ("rgb_link_1", "COLOR_OVERRIDE_RGB_LINK_1"),
    ("rgb_link_2", "COLOR_OVERRIDE_RGB_LINK_2"),
    ("rgb_link_light", "COLOR_OVERRIDE_RGB_LINK_LIGHT"),
)
COLOUR_KEYS = tuple(key for key, _ in COLOURS)


class ThemeImpl:
    def __init__(self):
        self.colours = {}  # key -> bytes; a missing key is the empty text


class Theme:
    def __init__(self):
        self.custom = None  # ThemeImpl or None


class Enterprise:
    def __init__(self):
        self.logo = b""
        self.theme = None  # Theme or None
        self.super_admins = None  # list of bytes, or None


class Config:
    def __init__(self):
        self.enterprise = None  # Enterprise or None
