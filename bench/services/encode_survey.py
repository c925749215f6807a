#!/usr/bin/env python3
"""The encode survey: every code point that a peer writes into one of our
double-byte sets, written by our services too.

For each of our sets (Shift-JIS, EUC-JP, GBK, Big5, KS C as cp949) and each
peer (glibc iconv's converters as the `iconv` program runs them, Python's
codecs), every code point U+0000-U+10FFFF but the surrogates is encoded by
the peer; where the peer writes it, our services (filters/qlutil.so, loaded
with ctypes as the plug-in loads it, through ConvertString from UTF-8) must
write the same bytes, or refuse it for a reason this script states. A code
point we write and a peer refuses is not a finding: peers differ in what
they take.

Every difference falls into one of the reasons below, decided from the
bytes alone (what our set reads the peer's bytes as, and what we write
instead); a difference that fits none is printed as UNEXPLAINED and the
script exits 1, so that a change to the tables that loses a cell shows.

Run it from the worktree after a native build and commit its output:
    python3 bench/services/encode_survey.py build > bench/services/encode_survey.md
"""

import ctypes
import subprocess
import sys
import unicodedata
from collections import defaultdict

# Our CharSetIds and the peers of each set.
SETS = [
    (1, "Shift-JIS", [("iconv", "CP932"), ("iconv", "SHIFT_JIS"), ("python", "cp932"), ("python", "shift_jis")]),
    (66, "EUC-JP", [("iconv", "EUC-JP"), ("iconv", "EUC-JP-MS"), ("python", "euc_jp")]),
    (2, "GBK", [("iconv", "GBK"), ("python", "gbk")]),
    (3, "Big5", [("iconv", "BIG5"), ("iconv", "CP950"), ("python", "big5"), ("python", "cp950")]),
    (4, "KS C 5601 (cp949)", [("iconv", "CP949"), ("python", "cp949")]),
]

# What the differences of each set come to, printed under its heading.
NOTES = {
    1: "Our Shift-JIS is Windows' code page 932 as ICU's ibm-943 table holds it. The characters with two "
       "cells are the IBM extension kanji and symbols, which Python's cp932 writes in the NEC-selected rows "
       "ED-EE and we, glibc and Windows in the IBM rows FA-FC, and a few symbols that both NEC row 13 and "
       "row 2 hold. Python's cp932 also writes U+0080 and four private-use code points as single bytes that "
       "Windows leaves undefined.",
    66: "Our EUC-JP is ICU's euc-jp-2007: JIS X 0208, half-width katakana in code set 2, JIS X 0212 in code "
        "set 3, and the IBM extension kanji in rows F9-FC of code set 1. The peers write those kanji in "
        "JIS X 0212 where it has them, a cell that we read as the same kanji; we keep rows F9-FC, which "
        "glibc and Python cannot read but nkf can (changing the cell would change the "
        "bytes of every existing conversion). glibc's EUC-JP-MS also gives private-use code points to "
        "user-defined rows F5-FE and 8F F5-FE, and its own cells 8F F3-F4 to the IBM extensions: we refuse "
        "the first and write our own cells for the second.",
    2: "Every code point that a peer writes, we write to the same bytes.",
    3: "Our Big5 is Windows' code page 950. Python's big5 and cp950 read cells C6-C8 as Cyrillic, kana "
       "and symbols (the ETEN extension) and write ¢ £ ¥ onto the full-width cells; Windows reads C6-C8 as "
       "private-use code points and glibc writes none of them: they stay refused. The four box-drawing "
       "characters have an ETEN cell (F9F9-F9FE), which Windows writes and we keep, and a Big5 cell, which "
       "the peers write; we read both.",
    4: "Every code point that a peer writes, we write to the same bytes.",
}

UTF8 = 53
CODE_POINTS = [c for c in range(0x110000) if not 0xD800 <= c <= 0xDFFF]


class ServicesBytes(ctypes.Structure):
    _fields_ = [("bytes", ctypes.c_void_p), ("length", ctypes.c_uint32)]


CONVERT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(ServicesBytes),
                           ctypes.POINTER(ServicesBytes), ctypes.c_int)
SELECT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_uint32)
FACTORY = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t,
                           ctypes.c_size_t)
WORD = ctypes.sizeof(ctypes.c_void_p)


class Ours:
    """One services object of filters/qlutil.so per set."""

    def __init__(self, build):
        self.library = ctypes.CDLL(build + "/filters/qlutil.so")
        self.factory = FACTORY(("QLSACreateYAPIServicesEx", self.library))
        self.buffer = ctypes.create_string_buffer(64)

    def _word(self, obj, index, kind):
        return kind(ctypes.c_void_p.from_address(obj + index * WORD).value)

    def encoder(self, charset_id):
        obj = self.factory(0, 0, b"/tmp/", 0, 1 << 28)
        self._word(obj, 93, SELECT)(obj, charset_id)
        convert = self._word(obj, 90, CONVERT)

        def encode(utf8, replacement):
            source = ctypes.create_string_buffer(utf8, len(utf8))
            inp = ServicesBytes(ctypes.cast(source, ctypes.c_void_p), len(utf8))
            out = ServicesBytes(ctypes.cast(self.buffer, ctypes.c_void_p), 64)
            if not convert(obj, UTF8, ctypes.byref(inp), ctypes.byref(out), replacement):
                return None
            return ctypes.string_at(out.bytes, out.length)

        def decode_obj():
            back = self.factory(0, 0, b"/tmp/", 0, 1 << 28)
            self._word(back, 93, SELECT)(back, UTF8)
            back_convert = self._word(back, 90, CONVERT)

            def decode(data):
                source = ctypes.create_string_buffer(data, len(data))
                inp = ServicesBytes(ctypes.cast(source, ctypes.c_void_p), len(data))
                out = ServicesBytes(ctypes.cast(self.buffer, ctypes.c_void_p), 64)
                if not back_convert(back, charset_id, ctypes.byref(inp), ctypes.byref(out), ord("?")):
                    return None
                return ctypes.string_at(out.bytes, out.length).decode("utf-8", "replace")

            return decode

        def ours(c):
            """Our bytes for c, or None when we write the replacement."""
            utf8 = chr(c).encode("utf-8")
            a = encode(utf8, ord("?"))
            b = encode(utf8, ord("~"))
            return a if a == b else None

        return ours, decode_obj()


def peer_table(kind, name):
    """{code point: bytes} of everything the peer writes."""
    table = {}
    if kind == "python":
        for c in CODE_POINTS:
            try:
                table[c] = chr(c).encode(name)
            except UnicodeEncodeError:
                pass
        return table
    # iconv -c leaves out what it cannot write; one code point per line,
    # and no set of these has 0x0A inside a character.
    # U+000A, the separator itself, is written as 0x0A by every one of them.
    points = [c for c in CODE_POINTS if c != 0x0A]
    text = "".join(chr(c) + "\n" for c in points).encode("utf-8")
    result = subprocess.run(["iconv", "-c", "-f", "UTF-8", "-t", name], input=text, capture_output=True)
    lines = result.stdout.split(b"\n")
    if len(lines) != len(points) + 1:
        sys.exit(f"iconv {name}: {len(lines) - 1} lines for {len(points)} code points")
    for c, line in zip(points, lines):
        if line:
            table[c] = line
    table[0x0A] = b"\n"
    return table


def name_of(c):
    return unicodedata.name(chr(c), "")


def is_private(c):
    return 0xE000 <= c <= 0xF8FF or 0xF0000 <= c


def peer_reads(kind, peer, data):
    """What the peer reads its own bytes as (None when it cannot)."""
    try:
        if kind == "python":
            return data.decode(peer)
        result = subprocess.run(["iconv", "-f", peer, "-t", "UTF-8"], input=data, capture_output=True)
        return result.stdout.decode("utf-8") if result.returncode == 0 else None
    except UnicodeDecodeError:
        return None


def reason(c, peer_bytes, our_bytes, decode, peer_read):
    """(title, detail) of why we do not write peer_bytes for c; None when nothing explains it."""
    read = decode(peer_bytes)
    ours_has_cell = read is not None and len(read) == 1 and (read != "?" or peer_bytes == b"?")
    hexed = peer_bytes.hex().upper()
    if our_bytes is None:
        if not ours_has_cell:
            if is_private(c):
                return ("refused: a private-use code point on a user-defined cell that our table leaves out",
                        f"{hexed} is no character of ours")
            return ("refused: a cell that our table leaves out", f"{hexed} is no character of ours")
        if ord(read) == c:
            return None  # we read the peer's bytes as c and still refuse c: a cell to mend
        if is_private(c):
            return ("refused: the peer's private-use code point for a cell we read as a standard character",
                    f"we read {hexed} as U+{ord(read):04X}")
        if peer_read == chr(c):
            return ("refused: the peer's table reads the cell as this character, ours as another",
                    f"we read {hexed} as U+{ord(read):04X}; a second mapping onto it would be one way only "
                    "and is not what the other peers write")
        return ("refused: a one-way fallback of the peer's onto a cell we read as another character",
                f"we read {hexed} as U+{ord(read):04X}")
    our_read = decode(our_bytes)
    if our_read != chr(c):
        return None  # we write c somewhere that does not read back as c: a fault
    if ours_has_cell and ord(read) == c:
        return ("written elsewhere: a character with two cells, both read back as it by us; we keep the cell "
                "we write (see the note of the set)", f"we write {our_bytes.hex().upper()}, the peer {hexed}")
    if not ours_has_cell:
        return ("written elsewhere: the peer's cell is no character of ours; we write our own cell for it",
                f"we write {our_bytes.hex().upper()}; {hexed} is no character of ours")
    return ("written elsewhere: the peer's cell is another character for us; we write our own cell for it",
            f"we write {our_bytes.hex().upper()}; we read {hexed} as U+{ord(read):04X}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    ours_lib = Ours(build)
    unexplained = 0
    print("# Encode survey: what the peers write into our double-byte sets, and what we write\n")
    print("Generated by `bench/services/encode_survey.py` (run it after a native build, commit the output).")
    print("For every code point that a peer writes into the set, our services write the same bytes or the")
    print("row below says why not. A code point that we write and a peer refuses is not listed.\n")
    for charset_id, title, peers in SETS:
        ours, decode = ours_lib.encoder(charset_id)
        rows = defaultdict(list)  # reason -> [(c, peer bytes, detail, peers)]
        one_way = {}  # c -> (bytes, what we read them as, peers)
        agreed = defaultdict(int)
        counted = defaultdict(int)
        findings = {}
        for kind, peer in peers:
            label = f"{kind} {peer}"
            for c, peer_bytes in sorted(peer_table(kind, peer).items()):
                counted[label] += 1
                our_bytes = ours(c)
                if our_bytes == peer_bytes:
                    agreed[label] += 1
                    read = decode(our_bytes)
                    if read != chr(c):
                        one_way.setdefault(c, (our_bytes, read, []))[2].append(label)
                    continue
                key = (c, peer_bytes, our_bytes)
                if key not in findings:
                    why = reason(c, peer_bytes, our_bytes, decode, peer_reads(kind, peer, peer_bytes))
                    findings[key] = [why, []]
                findings[key][1].append(label)
        for (c, peer_bytes, our_bytes), (why, labels) in findings.items():
            if why is None:
                unexplained += 1
                written = our_bytes.hex().upper() if our_bytes else "the replacement"
                why = ("UNEXPLAINED", f"we write {written}")
            rows[why[0]].append((c, peer_bytes, why[1], labels))
        print(f"## {title} (CharSetId {charset_id})\n")
        print(NOTES[charset_id] + "\n")
        print("| peer | code points it writes | we write the same |")
        print("|---|---|---|")
        for kind, peer in peers:
            label = f"{kind} {peer}"
            print(f"| {label} | {counted[label]} | {agreed[label]} |")
        print()
        if one_way:
            print(f"### written one way as the peers write them: we read the cell as another character "
                  f"({len(one_way)})\n")
            print("| code point | name | bytes | we read them as | peers |")
            print("|---|---|---|---|---|")
            for c, (data, read, labels) in sorted(one_way.items()):
                shown = " ".join(f"U+{ord(ch):04X}" for ch in read) if read else "nothing"
                print(f"| U+{c:04X} | {name_of(c)} | {data.hex().upper()} | {shown} | {', '.join(labels)} |")
            print()
        for title_of_reason in sorted(rows):
            entries = sorted(rows[title_of_reason])
            print(f"### {title_of_reason} ({len(entries)})\n")
            print("| code point | name | peer bytes | peers | why |")
            print("|---|---|---|---|---|")
            for c, peer_bytes, detail, labels in entries:
                print(f"| U+{c:04X} | {name_of(c)} | {peer_bytes.hex().upper()} | {', '.join(labels)} | {detail} |")
            print()
    if unexplained:
        print(f"{unexplained} differences unexplained", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
