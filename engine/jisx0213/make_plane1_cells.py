#!/usr/bin/env python3
"""Writes two facts about the cells of JIS X 0213's first plane, from
Python's codecs, as C++ initialisers:

- which cells are JIS X 0208's (a 94-bit mask a row: the cells Python's
  iso2022_jp codec reads after ESC $ B), which ISO-2022-JP-2004 writes
  under ESC $ B;
- which cells the 2004 edition added (the cells Python's euc_jis_2004 codec
  reads and its euc_jisx0213 codec, the 2000 edition, does not), which it
  writes under ESC $ ( Q; the plane's other cells go under ESC $ ( O.

    make_plane1_cells.py OUTPUT.inc
"""

import sys


def reads(codec, data):
    try:
        data.decode(codec)
        return True
    except UnicodeDecodeError:
        return False


def main():
    lines = ["// Written by make_plane1_cells.py from Python's codecs; do not edit.",
             "// JIS X 0208's cells: for each row, bit (cell - 1) of the two words.",
             "#ifdef QLCS_JISX0208_ROWS"]
    for row in range(1, 95):
        mask = 0
        for cell in range(1, 95):
            if reads("iso2022_jp", b"\x1b$B" + bytes([0x20 + row, 0x20 + cell]) + b"\x1b(B"):
                mask |= 1 << (cell - 1)
        lines.append("{0x%016Xull, 0x%016Xull}," % (mask & (2**64 - 1), mask >> 64))
    lines += ["#endif", "// The cells (row, cell) that JIS X 0213's 2004 edition added.", "#ifdef QLCS_JISX0213_ADDED_2004"]
    for row in range(1, 95):
        for cell in range(1, 95):
            data = bytes([0xA0 + row, 0xA0 + cell])
            if reads("euc_jis_2004", data) and not reads("euc_jisx0213", data):
                lines.append("{%d, %d}," % (row, cell))
    lines.append("#endif")
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
