#!/usr/bin/python3
# A copy of a face under another family name, for the tests of the face
# choice: every family, full and unique name record says FAMILY, and the
# PostScript name POSTSCRIPT.
#   rename_face.py IN.ttf OUT.ttf FAMILY POSTSCRIPT
import sys

from fontTools.ttLib import TTFont

source, out, family, postscript = sys.argv[1:5]
face = TTFont(source, recalcTimestamp=False)
names = face["name"]
for record in names.names:
    if record.nameID in (1, 3, 4, 16):
        record.string = family
    elif record.nameID == 6:
        record.string = postscript
face.save(out)
