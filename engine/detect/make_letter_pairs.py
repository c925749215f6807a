#!/usr/bin/env python3
"""Writes letter_pairs.h: for each language of the tuning documents that a
single-byte set is read for, how often each pair of neighbouring symbols
with one outside ASCII stands in its text, as a cost in quarter bits.

    python3 make_letter_pairs.py TUNING_CORPUS_DIR > letter_pairs.h

TUNING_CORPUS_DIR is what bench/detect/build_corpus.py wrote for the tuning
draw (without --check): its unpacked packages are read through the same
documents, so the model is built from tuning text only and the checking
sources stay apart. A symbol is what evidence.cpp's PairSymbol makes of a
character: a letter folded to small, a sign outside ASCII as it is, any
other character a word break.
"""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "detect"))
import build_corpus  # noqa: E402

# The languages, each with the script whose readings it judges (cell_table.h).
MODELS = [("fr", "Latin"), ("de", "Latin"), ("pl", "Latin"), ("ru", "Cyrillic"), ("el", "Greek"),
          ("he", "Hebrew"), ("ar", "Arabic"), ("th", "Thai"), ("vi", "Vietnamese")]
LEAST = 2  # pairs seen fewer times are left out, as unseen
# What an unseen pair costs in every model, in quarter bits (a share of
# 2^-20: rarer than any pair kept of the largest documents), so that a
# model of more text does not cost its unseen pairs more.
UNSEEN = 80


def within(c, low, high):
    return low <= c <= high


def is_letter(c):
    return (within(c | 0x20, 0x61, 0x7A) or (within(c, 0xC0, 0x24F) and c not in (0xD7, 0xF7)) or
            within(c, 0x400, 0x4FF) or within(c, 0x370, 0x3FF) or within(c, 0x531, 0x6FF) or
            within(c, 0xE01, 0xE5B) or c in (0x300, 0x301, 0x303, 0x309, 0x323))


def fold(c):
    """evidence.cpp's Fold."""
    if within(c, 0x41, 0x5A) or (within(c, 0xC0, 0xDE) and c != 0xD7):
        return c + 0x20
    if within(c, 0x100, 0x137) or within(c, 0x14A, 0x177) or within(c, 0x218, 0x21B):
        return c | 1
    if within(c, 0x139, 0x148) or within(c, 0x179, 0x17E):
        return c + 1 if c & 1 else c
    if c == 0x178:
        return 0xFF
    if c in (0x1A0, 0x1AF):
        return c + 1
    if within(c, 0x410, 0x42F):
        return c + 0x20
    if within(c, 0x400, 0x40F):
        return c + 0x50
    if within(c, 0x391, 0x3AB) and c != 0x3A2:
        return c + 0x20
    if c == 0x386:
        return 0x3AC
    if within(c, 0x388, 0x38A):
        return c + 0x25
    if c in (0x38C, 0x38E, 0x38F):
        return c + 0x40 - (0 if c == 0x38C else 1)
    return c


def symbol(c):
    if is_letter(c):
        return fold(c)
    return c if c >= 0x80 and c != 0xA0 else 0x20


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_letter_pairs.py TUNING_CORPUS_DIR")
    root = os.path.join(sys.argv[1], "pkg")
    print("// How often each pair of neighbouring symbols, one of them outside ASCII,")
    print("// stands in each language's text (evidence.cpp's PairSymbol), as a cost")
    print("// of -log2(share of all pairs) in quarter bits; pairs seen fewer than")
    print("// %d times are left out and cost `unseen`. Built from the tuning documents" % LEAST)
    print("// of bench/detect alone. Written by make_letter_pairs.py; do not edit.")
    print("#ifndef QLCS_ENGINE_DETECT_LETTER_PAIRS_H")
    print("#define QLCS_ENGINE_DETECT_LETTER_PAIRS_H")
    print()
    print('#include "cell_table.h"')
    print()
    print("#include <stddef.h>")
    print("#include <stdint.h>")
    print()
    print("namespace qlcs_engine {")
    print("namespace detect {")
    print()
    print("struct PairCost {")
    print("    uint32_t pair; // first symbol << 16 | second")
    print("    uint8_t cost;")
    print("};")
    print()
    print("struct PairModel {")
    print("    const char *language;")
    print("    Script script;")
    print("    uint8_t unseen;")
    print("    const PairCost *pairs; // by pair")
    print("    size_t count;")
    print("};")
    index = []
    for language, script in MODELS:
        documents, _ = build_corpus.LANGUAGES[language]
        counts = {}
        total = 0
        for read in documents:
            text = read(root)
            symbols = [symbol(ord(c)) for c in text]
            for a, b in zip(symbols, symbols[1:]):
                if a == 0x20 and b == 0x20:
                    continue
                total += 1
                if (a >= 0x80 or b >= 0x80) and a <= 0xFFFF and b <= 0xFFFF:
                    counts[(a, b)] = counts.get((a, b), 0) + 1

        def cost(n):
            return min(UNSEEN - 1, int(round(-4 * math.log2(n / total))))

        kept = sorted((a << 16 | b, cost(n)) for (a, b), n in counts.items() if n >= LEAST)
        name = "kPairs_" + language
        print()
        print("// %s: %d pairs among %d" % (language, len(kept), total))
        print("inline constexpr PairCost %s[] = {" % name)
        for i in range(0, len(kept), 6):
            print("    " + " ".join("{0x%08X, %d}," % k for k in kept[i:i + 6]))
        print("};")
        index.append('    {"%s", Script::%s, %d, %s, sizeof %s / sizeof %s[0]},' %
                     (language, script, UNSEEN, name, name, name))
    print()
    print("inline constexpr PairModel kPairModels[] = {")
    print("\n".join(index))
    print("};")
    print()
    print("} // namespace detect")
    print("} // namespace qlcs_engine")
    print()
    print("#endif // QLCS_ENGINE_DETECT_LETTER_PAIRS_H")


if __name__ == "__main__":
    main()
