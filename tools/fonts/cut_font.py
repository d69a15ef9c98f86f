#!/usr/bin/python3
# Cuts one of the game's fonts down to the characters the web game draws with it, for the page to
# download: cut_font.py WHOLE.ttf CUT.ttf TEXT [NEW_FAMILY]
#
# Run by the Linux build (tools/fonts/CMakeLists.txt) with Debian's fontTools. The cut keeps the
# TrueType hinting (glyph programs, fpgm, prep, cvt), the layout features and their kerning, and
# every name-table entry, so that SDL_ttf draws each kept character to the same pixels as with the
# whole font. NEW_FAMILY renames the font inside: a cut copy is a Modified Version under the Open
# Font Licence, which may not carry a Reserved Font Name.
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def rename(font, family):
    """Gives the cut its own names wherever the whole font names itself (family, full name,
    PostScript name, unique identifier, typographic family); the copyright, trademark and licence
    entries stay as they are."""
    style = font['name'].getDebugName(2) or 'Regular'
    postscript = family.replace(' ', '') + '-' + style.replace(' ', '')
    version = font['name'].getDebugName(5) or ''
    names = {
        1: family,
        3: f'{postscript}; {version}; cut for Quenly 2',
        4: f'{family} {style}' if style != 'Regular' else family,
        6: postscript,
        16: family,
        18: family,
        21: family,
    }
    for record in font['name'].names:
        if record.nameID in names:
            record.string = names[record.nameID]


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit('usage: cut_font.py WHOLE.ttf CUT.ttf TEXT [NEW_FAMILY]')
    whole, cut, text = sys.argv[1:4]
    options = subset.Options()
    options.hinting = True
    options.legacy_kern = True
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.notdef_outline = True
    options.recalc_timestamp = False
    font = TTFont(whole)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    if len(sys.argv) == 5:
        rename(font, sys.argv[4])
    # Written beside the target and renamed, so that an interrupted build leaves no half font.
    font.save(cut + '.partial')
    os.replace(cut + '.partial', cut)


if __name__ == '__main__':
    main()
