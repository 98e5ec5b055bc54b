#!/usr/bin/python3
# The characters the shipped face keeps, written as UTF-8 text for fontTools'
# subsetter: every character of the game's texts (game/texts.cpp), printable
# ASCII for the numbers it formats, and the Japanese orthography the face
# must hold to be chosen at all (platform/japanese_chars.h):
#   face_chars.py REPOSITORY OUT.txt
import re
import sys

root, out = sys.argv[1], sys.argv[2]
with open(root + "/game/texts.cpp", encoding="utf-8") as file:
    chars = {c for c in file.read() if ord(c) >= 0x20}
chars |= {chr(code) for code in range(0x20, 0x7F)}
with open(root + "/platform/japanese_chars.h", encoding="utf-8") as file:
    for first, last in re.findall(r"\{0x([0-9a-f]+), 0x([0-9a-f]+)\}", file.read()):
        chars |= {chr(code) for code in range(int(first, 16), int(last, 16) + 1)}
with open(out, "w", encoding="utf-8") as file:
    file.write("".join(sorted(chars)))
