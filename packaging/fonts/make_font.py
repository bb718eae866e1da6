#!/usr/bin/python3
"""Makes the window's own font, "Stepper Song": the characters the tool's
texts use, in both languages, taken from one face of a font collection
(Noto Serif CJK SC from fonts-noto-cjk) and renamed, so that the window reads
without a CJK font package and maps a small file instead of a whole
collection.

  make_font.py --source NotoSerifCJK-Regular.ttc --face "Noto Serif CJK SC"
               --style Regular --output StepperSong-Regular.otf
               [--sources DIR...] TS_FILE...

  make_font.py --check FONT [--sources DIR...] TS_FILE...   lists what a text uses that FONT
                                         lacks; exit status 1 if anything

The characters are those of every <source> and <translation> of the .ts
files (the Chinese texts and their English) and of the string literals in
the window's sources (--sources: the traffic lines' arrows, texts not
translated), with printable ASCII, the CJK and full-width punctuation and
digits a technician may type. Dated by
SOURCE_DATE_EPOCH when it is set, else as the source face is, so that the
same sources make the same file.
"""
import argparse
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

FAMILY = "Stepper Song"
POSTSCRIPT_FAMILY = "StepperSong"

# Printable ASCII, CJK symbols and punctuation, full-width forms, and the
# general punctuation the English texts use (dashes, quotes, ellipsis).
EXTRA_RANGES = [(0x20, 0x7E), (0x3000, 0x303F), (0xFF01, 0xFF5E), (0x2010, 0x2027)]

# A C++ string literal on one line.
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def texts_of(ts_files):
    """Every source text and translation of the .ts files, with where it is."""
    for path in ts_files:
        root = ET.parse(path).getroot()
        for context in root.iter("context"):
            name = context.findtext("name", "")
            for message in context.iter("message"):
                for tag in ("source", "translation"):
                    for element in message.iter(tag):
                        text = "".join(element.itertext())
                        if text:
                            yield text, f"{os.path.basename(path)}: {name}: {tag}"


def literals_of(source_dirs):
    """The string literals of the .h and .cpp files in the folders that hold
    a character beyond ASCII, with where they are."""
    for folder in source_dirs:
        for path in sorted(glob.glob(os.path.join(folder, "*.cpp")) + glob.glob(os.path.join(folder, "*.h"))):
            with open(path, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    for match in LITERAL.finditer(line):
                        if any(ord(c) > 0x7F for c in match.group(1)):
                            yield match.group(1), f"{os.path.relpath(path, os.path.dirname(folder))}:{number}"


def all_texts(args):
    yield from texts_of(args.ts)
    yield from literals_of(args.sources)


def characters_of(args):
    chars = set()
    for text, _ in all_texts(args):
        chars.update(c for c in text if c.isprintable() or c == " ")
    for first, last in EXTRA_RANGES:
        chars.update(chr(c) for c in range(first, last + 1))
    return chars


def face_of(source, face):
    collection = TTCollection(source)
    for font in collection.fonts:
        if font["name"].getDebugName(1) == face:
            return font
    sys.exit(f"make_font: {source} has no face \"{face}\"")


def rename(font, style):
    full = f"{FAMILY} {style}" if style != "Regular" else FAMILY
    postscript = f"{POSTSCRIPT_FAMILY}-{style}"
    names = font["name"]
    # Keep the copyright, licence and trademark; replace every name.
    keep = {0, 7, 13, 14}
    names.names = [n for n in names.names if n.nameID in keep]
    for name_id, value in ((1, FAMILY), (2, style), (3, f"{postscript};{font['head'].fontRevision:.3f}"),
                           (4, full), (5, f"Version {font['head'].fontRevision:.3f}; subset of Noto Serif CJK SC"),
                           (6, postscript)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        top = cff[cff.fontNames[0]]
        cff.fontNames = [postscript]
        top.FamilyName = FAMILY
        top.FullName = full
        if hasattr(top, "Weight"):
            top.Weight = style


def make(args):
    font = face_of(args.source, args.face)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(sorted(characters_of(args))))
    subsetter.subset(font)
    rename(font, args.style)
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is not None:
        # The head table counts seconds from 1904-01-01.
        font["head"].modified = int(epoch) + 2082844800
    font.recalcTimestamp = False
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    font.save(args.output)


def check(args):
    font = TTFont(args.check)
    have = set(font.getBestCmap())
    missing = {}
    for text, where in all_texts(args):
        for c in text:
            if (c.isprintable() or c == " ") and ord(c) not in have:
                missing.setdefault(c, where)
    for c, where in sorted(missing.items()):
        print(f"{args.check}: no glyph for U+{ord(c):04X} {c!r}, first used in {where}")
    if missing:
        return 1
    print(f"{args.check}: every character of the texts is there ({len(have)} characters)")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source")
    parser.add_argument("--face", default="Noto Serif CJK SC")
    parser.add_argument("--style", default="Regular")
    parser.add_argument("--output")
    parser.add_argument("--check", metavar="FONT")
    parser.add_argument("--sources", nargs="*", default=[], metavar="DIR")
    parser.add_argument("ts", nargs="+")
    args = parser.parse_args()
    if args.check:
        return check(args)
    if not args.source or not args.output:
        parser.error("--source and --output, or --check")
    make(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
