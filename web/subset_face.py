#!/usr/bin/env python3
"""Cuts the face the site carries out of Klee One SemiBold: every character
the game draws (tests/game_characters.h) and printable ASCII, with the
face's hints, metrics and names as they are, so each character is drawn and
placed exactly as on the desktop; and writes its licence beside it, from
the copyright file of Debian's fonts-klee.

    python3 web/subset_face.py CHARACTERS_HEADER FACE COPYRIGHT OUT LICENCE_OUT
"""
import re
import sys

from fontTools import subset


def game_characters(header):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    return "".join(literals)


def licence_text(copyright_file):
    """The face's copyright line and the OFL as the copyright file states them."""
    with open(copyright_file, encoding="utf-8") as f:
        stanzas = f.read().split("\n\n")
    holder = ""
    for stanza in stanzas:
        fields = dict(re.findall(r"^([A-Za-z-]+): *(.*)$", stanza, re.M))
        if fields.get("Files") == "*":
            holder = fields.get("Copyright", "")
    for stanza in stanzas:
        lines = stanza.split("\n")
        if "License: OFL-1.1" in lines:
            start = lines.index("License: OFL-1.1") + 1
            body = []
            for line in lines[start:]:
                if not line.startswith(" "):
                    break
                body.append("" if line == " ." else line[1:])
            return ("Klee One SemiBold, cut to the characters the game draws.\n"
                    "Copyright " + holder + "\n\n"
                    "This Font Software is licensed under the SIL Open Font License, "
                    "Version 1.1.\n\n" + "\n".join(body).rstrip() + "\n")
    raise SystemExit("subset_face.py: no OFL-1.1 licence in " + copyright_file)


def main():
    header, face, copyright_file, out, licence_out = sys.argv[1:6]
    characters = set(game_characters(header))
    characters.update(chr(c) for c in range(0x20, 0x7F))
    options = subset.Options()
    options.hinting = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.layout_features = []  # the game never shapes: each character is drawn alone
    options.recalc_bounds = False
    options.recalc_timestamp = False
    font = subset.load_font(face, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in characters))
    subsetter.subset(font)
    subset.save_font(font, out, options)
    with open(licence_out, "w", encoding="utf-8") as f:
        f.write(licence_text(copyright_file))


if __name__ == "__main__":
    main()
