#!/usr/bin/env python3
"""Writes sibling_sets.h: the upper halves of the single-byte sets that
detection reads that the plug-in does not convert (the engine converts them
through ICU; a test holds these tables the same as the engine's reading).

    python3 make_sibling_sets.py > sibling_sets.h
"""

SETS = [("kKoi8U", "koi8_u", "KOI8-U"), ("kIso8859_15", "iso8859_15", "ISO-8859-15"),
        ("kMacRoman", "mac_roman", "macintosh"), ("kIso8859_13", "iso8859_13", "ISO-8859-13")]

print("// The characters of bytes 80-FF of the single-byte sets that detection reads")
print("// and the plug-in does not convert; 0 where a byte is no character (a")
print("// control). Written by make_sibling_sets.py.")
print("#ifndef QLCS_ENGINE_DETECT_SIBLING_SETS_H")
print("#define QLCS_ENGINE_DETECT_SIBLING_SETS_H")
print()
print("#include <stdint.h>")
print()
print("namespace qlcs_engine {")
print("namespace detect {")
for var, codec, name in SETS:
    points = []
    for b in range(0x80, 0x100):
        c = bytes([b]).decode(codec, errors="replace")
        cp = ord(c)
        points.append(0 if cp == 0xFFFD or cp < 0xA0 and cp >= 0x80 else cp)
    print()
    print("// %s" % name)
    print("inline constexpr uint16_t %s[128] = {" % var)
    for row in range(0, 128, 8):
        print("    " + ", ".join("0x%04X" % p for p in points[row:row + 8]) + ",")
    print("};")
print()
print("} // namespace detect")
print("} // namespace qlcs_engine")
print()
print("#endif // QLCS_ENGINE_DETECT_SIBLING_SETS_H")
