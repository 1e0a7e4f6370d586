#!/usr/bin/python3
"""Makes the page's font: IPAGothic cut down to the characters the game can show, renamed.

    make_font.py SOURCE.ttf OUT.ttf

The game draws only printable ASCII (its own texts, and names typed with letter and digit
keys), so the page needs only those glyphs, the missing-glyph box and what draws them:
outlines, advances and the hinting programs, which decide the one-bit pixels at 13 px. The IPA
Font License lets a cut-down font be passed on under the same licence, under a name that is
not the original's; the copyright and licence records stay as they are. The output is the same
bytes for the same input.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Pelmarrow Gothic"
POSTSCRIPT = "PelmarrowGothic"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_font.py SOURCE.ttf OUT.ttf")
    source, out = sys.argv[1], sys.argv[2]
    options = subset.Options()
    options.hinting = True          # the hinting programs and every glyph's instructions
    options.notdef_outline = True   # a character the font lacks still shows as a box
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = ["*"]
    options.recalc_timestamp = False
    font = TTFont(source, recalcBBoxes=False, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=range(0x20, 0x7F))
    subsetter.subset(font)

    # A new name wherever the font names itself; every other record stays.
    style = font["name"].getDebugName(2) or "Regular"
    version = font["name"].getDebugName(5) or ""
    names = {
        1: FAMILY,
        3: f"{FAMILY} {version}".strip(),
        4: FAMILY if style == "Regular" else f"{FAMILY} {style}",
        6: POSTSCRIPT,
        16: FAMILY,
        17: style,
    }
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]
    font.save(out)


if __name__ == "__main__":
    main()
