#!/usr/bin/env python3
"""Cuts the face the game ships out of Klee One SemiBold, for the site and
for Windows alike. It keeps every character of tests/game_characters.h (the
list the tests hold the game's texts and the chosen face to) and printable
ASCII for the numbers the game formats, with the face's hints, metrics and
names as they are, and can write the face's licence beside it from the
copyright file of Debian's fonts-klee.

--windows makes the face shipped beside the Windows program. It adds the
Japanese orthography of platform/japanese_chars.h, which a face must hold
to be chosen there, and keeps the layout features that fontTools keeps by
default (kern, vert, liga, frac and a few more) and the glyphs they reach,
some 100 kB. The game draws each character alone and never uses them: the
site's face goes without them, while the Windows face keeps them as it
ships.

    python3 tools/cut_face.py [--windows] FACE OUT.ttf [--licence COPYRIGHT OUT.txt]
"""
import argparse
import os
import re

from fontTools import subset

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def game_characters():
    with open(os.path.join(ROOT, "tests", "game_characters.h"), encoding="utf-8") as f:
        text = f.read()
    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    return set("".join(literals))


def japanese_orthography():
    with open(os.path.join(ROOT, "platform", "japanese_chars.h"), encoding="utf-8") as f:
        ranges = re.findall(r"\{0x([0-9a-f]+), 0x([0-9a-f]+)\}", f.read())
    characters = set()
    for first, last in ranges:
        characters.update(chr(c) for c in range(int(first, 16), int(last, 16) + 1))
    return characters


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
    raise SystemExit("cut_face.py: no OFL-1.1 licence in " + copyright_file)


def main():
    parser = argparse.ArgumentParser(description="Cuts the game's face out of Klee One SemiBold.")
    parser.add_argument("--windows", action="store_true",
                        help="the Windows face: the Japanese orthography and the default layout features too")
    parser.add_argument("--licence", nargs=2, metavar=("COPYRIGHT", "OUT"),
                        help="also write the face's licence from fonts-klee's copyright file")
    parser.add_argument("face")
    parser.add_argument("out")
    args = parser.parse_args()

    characters = game_characters()
    characters.update(chr(c) for c in range(0x20, 0x7F))
    if args.windows:
        characters.update(japanese_orthography())

    options = subset.Options()
    options.hinting = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True  # the face has Windows names only, so this keeps nothing more today
    options.notdef_outline = True
    if not args.windows:
        options.layout_features = []  # the game never shapes: each character is drawn alone
    options.recalc_bounds = False
    options.recalc_timestamp = False
    font = subset.load_font(args.face, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(ord(c) for c in characters))
    subsetter.subset(font)
    subset.save_font(font, args.out, options)

    if args.licence:
        copyright_file, licence_out = args.licence
        with open(licence_out, "w", encoding="utf-8") as f:
            f.write(licence_text(copyright_file))


if __name__ == "__main__":
    main()
