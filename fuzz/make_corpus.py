#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora into fuzz/corpus/<fuzzer>/.

Seeds are short texts made with Python's codecs, a few hand-made byte
sequences for the edge cases of each function, and the start of every file
in samples/ (when there is one). Each seed begins with the fields that its
fuzzer reads first (see the comment at the top of each fuzzer). Running the
script again rewrites the same files; files it did not make (inputs kept
from fuzz runs) are left alone.
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
SAMPLE_BYTES = 2048

JAPANESE = "日本語のテキスト、ひらがな・カタカナ・漢字。ＡＢＣ１２３ 全角スペース　終わり"
HALF_KANA = "ｱｲｳｴｵ ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞ ｱﾞ ｰ｡｢｣､･ｦﾝ"
LATIN = "Ærøskøbing café naïve – “quotes” € ‰ œ ÿ"
CYRILLIC = "Съешь же ещё этих мягких французских булок"
CHINESE = "中文字符集測試，繁體與简体"
KOREAN = "한국어 문자 집합 시험"
MIXED = "A\u00e9\u4e2d\U0001f600z"


def samples():
    directory = os.path.join(ROOT, "samples")
    if not os.path.isdir(directory):
        return []
    found = []
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isfile(path) and not name.endswith(".md"):
            with open(path, "rb") as f:
                found.append((name, f.read(SAMPLE_BYTES)))
    return found


def sample_guess(name, wanted):
    """The samples whose file name mentions one of the encodings in wanted."""
    lower = name.lower().replace("-", "").replace("_", "")
    return any(w in lower for w in wanted)


def write(fuzzer, name, data):
    directory = os.path.join(CORPUS, fuzzer)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "seed-" + name), "wb") as f:
        f.write(data)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


EUC = (JAPANESE + HALF_KANA).encode("euc_jp")
SJIS = (JAPANESE + HALF_KANA).encode("shift_jis")
EUC_EDGES = [
    b"", b"A", b"\x8e\xb1", b"\x8e\xb1AB", b"AB\x8e\xb1", b"\x8e\xb6\x8e\xde", b"\x8e\xc2\x8e\xde",
    b"\x8e\xca\x8e\xdf", b"\x8e\xb3\x8e\xde", b"\x8e\xb1\x8e\xdeAA", b"\x8e\xb6\x8e\xdf", b"\x8e\xb6\x8e\xdfxy",
    b"\xb0\xa1", b"\x8f\xa2\xaf", b"\x8f\xb0\xa1", b"\x8eA", b"\xa0\xa1\xff\xa1\xb0A", b"\x80\x8d\x90\x9f",
    b"\x8e\x8e\xb1xyz", b"a\x8f", b"a\x8f\xb0", b"ab\xb0",
]
SJIS_EDGES = [
    b"", b"\x88\x9f", b"\x82\xa0\xe0\x40\x9f\xfc\xef\xfc\x81\xfc", b"abc", b"\xb1\xc2\xb0\xa1",
    b"\xb6\xde\xc2\xde\xca\xde\xca\xdf\xce\xdf\xb3\xde", b"\xb1\xde\xb6\xdf\xb6\xde\xde", b"\x81", b"a\x81",
    b"\x81\x20\x81\xfd\x81\x7f\x81\x80", b"\xf0\x40\x80\xa0\xfd\xfe\xff", b"a\x00b",
]


def detect_seeds(extra):
    texts = {
        "empty": b"", "ascii": b"plain ASCII text\n", "jis": "日本語".encode("iso2022_jp"),
        "jis-at": b"\x1b$@\x30\x21", "esc-paren": b"\x1b(Bx\x1b$B", "esc-dollar-a": b"abc\x1b$A",
        "esc-alone": b"\x1b", "esc-dollar": b"\x1b$", "esc-x-81": b"\x1bx\x81", "euc": EUC, "sjis": SJIS,
        "sjis-kana": HALF_KANA.encode("shift_jis"), "euc-kana": HALF_KANA.encode("euc_jp"),
        "8f": b"\x8f\xa1\xa1", "8e-pairs": b"\x8e\xa1\x8e\x40\x8e\xe0\x8e\xfd\x8e\x7f\x81",
        "b0": b"\xb0\xf0\xb0\x41\xb0\xa1\xb0\xa0\xb0\xff", "inner": b"\xb0\xe0\x8e\xfd",
        "inner-low": b"\xb0\xe0\x20\x81\x40", "inner-esc": b"\xb0\xe0\x1b$B", "e0": b"\xe0\xa1\xea\xa4",
        "tie": b"\xa4\xa2\xa4\xa4", "tie-skip": b"\xa4\xa4\xa1\xa5\xa5", "f0": b"\xf0\xa1",
        "nul-inside": b"\xb0\xa1\x00\x81\x40",
    }
    for name, data in texts.items():
        write("detect", name, data)
    for name, data in extra:
        write("detect", "sample-" + name, data)


def han2zen_seeds(extra):
    for i, data in enumerate(EUC_EDGES):
        write("han2zen", "edge-%02d" % i, data)
    write("han2zen", "text", EUC)
    for name, data in extra:
        if sample_guess(name, ["euc"]):
            write("han2zen", "sample-" + name, data)


def euc2shift_seeds(extra):
    texts = [("text", EUC)] + [("edge-%02d" % i, d) for i, d in enumerate(EUC_EDGES)]
    texts += [("sample-" + n, d) for n, d in extra if sample_guess(n, ["euc"])]
    for name, data in texts:
        full = 2 * len(data) + 7
        write("euc2shift", name, bytes([0]) + u16(full) + data)
        write("euc2shift", name + "-tight", bytes([0]) + u16(len(data) // 2 + 1) + data)
    write("euc2shift", "sjis-table", bytes([2]) + u16(64) + EUC[:40])
    write("euc2shift", "utf8-table", bytes([3]) + u16(64) + EUC[:40])
    write("euc2shift", "no-services", bytes([4]) + u16(32) + b"a\x8f\xb0\xa1b")
    for capacity in range(0, 6):
        write("euc2shift", "abc-%d" % capacity, bytes([0]) + u16(capacity) + b"abc")


def shift2euc_seeds(extra):
    texts = [("text", SJIS)] + [("edge-%02d" % i, d) for i, d in enumerate(SJIS_EDGES)]
    texts += [("sample-" + n, d) for n, d in extra if sample_guess(n, ["sjis", "shiftjis"])]
    for name, data in texts:
        write("shift2euc", name, u16(2 * len(data) + 1) + data)
        write("shift2euc", name + "-tight", u16(len(data) + 1) + data)
    for capacity in range(0, 4):
        write("shift2euc", "kana-%d" % capacity, u16(capacity) + b"\xb1\xb6\xde")


def string_seeds(extra):
    sets = {"utf8": 0, "sjis": 1, "1252": 2, "eucjp": 3}
    texts = [
        ("utf8", "utf8-mixed", MIXED.encode("utf-8")),
        ("utf8", "utf8-text", (LATIN + JAPANESE).encode("utf-8")),
        ("utf8", "utf8-cut", b"A\xe3\x81"),
        ("utf8", "utf8-stray", b"\x80\xbf\xfe\xff\xc0\xc1A\xfc\x80\x80\x80\x80\x80"),
        ("sjis", "sjis-text", SJIS),
        ("sjis", "sjis-cut", b"a\x82"),
        ("1252", "1252-text", LATIN.encode("cp1252")),
        ("eucjp", "eucjp-text", EUC),
        ("eucjp", "eucjp-cut", b"x\xb0"),
    ]
    for n, d in extra:
        if sample_guess(n, ["utf8"]):
            texts.append(("utf8", "sample-" + n, d))
        elif sample_guess(n, ["sjis", "shiftjis"]):
            texts.append(("sjis", "sample-" + n, d))
        elif sample_guess(n, ["1252"]):
            texts.append(("1252", "sample-" + n, d))
        elif sample_guess(n, ["euc"]):
            texts.append(("eucjp", "sample-" + n, d))
    for set_name, name, data in texts:
        data = data.split(b"\0")[0]
        size = len(data)
        head = bytes([sets[set_name]]) + u16(size // 2) + u16(3) + u32(0x41) + bytes([0x81]) + u16(1)
        write("string_functions", name, head + data)
        head = bytes([sets[set_name]]) + u16(size + 3) + u16(size + 2) + u32(0) + bytes([0x02]) + u16(size)
        write("string_functions", name + "-long", head + data)


def map_seeds(extra):
    index = {n: i for i, n in enumerate(["eucjp", "sjis", "utf8", "1252", "lmbcs_1", "lmbcs_16", "unicode",
                                          "big5", "gbk", "ksc", "koi8-r", "cp037", "437", "8859_1", "lmbcs_5",
                                          "cp1251"])}
    le = sys.byteorder == "little"

    def general(source, target, name, data, flags=0, size=None):
        pair = index[source] | (index[target] << 4)
        size = 6 * (len(data) + 1) if size is None else size
        write("map_string", name, bytes([2, pair, flags]) + u16(size) + data)

    for name, data in [("text", EUC)] + [("edge-%02d" % i, d) for i, d in enumerate(EUC_EDGES)]:
        write("map_string", "euc-sjis-" + name, bytes([0, 0, 0]) + u16(2 * len(data) + 2) + data)
    write("map_string", "euc-sjis-own", bytes([0, 0, 1]) + u16(0) + EUC)
    write("map_string", "euc-sjis-small", bytes([0, 0, 0]) + u16(7) + EUC)
    for name, data in [("text", SJIS)] + [("edge-%02d" % i, d) for i, d in enumerate(SJIS_EDGES)]:
        write("map_string", "sjis-euc-" + name, bytes([1, 0, 0]) + u16(2 * len(data) + 2) + data)
    write("map_string", "sjis-euc-own", bytes([1, 0, 1]) + u16(0) + SJIS)
    write("map_string", "sjis-euc-small", bytes([1, 0, 0]) + u16(5) + SJIS)

    # Bit 5 of the route byte: requests that must be refused first.
    write("map_string", "refused-no-target", bytes([0x22, 0x32, 0]) + u16(16) + b"abc")
    write("map_string", "refused-no-mapping", bytes([0x32, 0x32, 0]) + u16(16) + b"abc")
    general("1252", "utf8", "1252-utf8", LATIN.encode("cp1252"))
    general("1252", "utf8", "1252-utf8-abc-10", b"abc", size=10)
    general("1252", "utf8", "1252-utf8-abc-2", b"abc", size=2)
    general("1252", "utf8", "1252-utf8-own", LATIN.encode("cp1252"), flags=1, size=4)
    general("utf8", "sjis", "utf8-sjis", (JAPANESE + HALF_KANA).encode("utf-8"))
    general("utf8", "eucjp", "utf8-euc", JAPANESE.encode("utf-8"))
    general("utf8", "1252", "utf8-1252-unmappable", (LATIN + JAPANESE).encode("utf-8"))
    general("utf8", "utf8", "utf8-utf8-bad", b"A\xc3\x28\xe3\x81\xff\xf0\x9f\x98")
    general("eucjp", "utf8", "euc-utf8", EUC)
    general("sjis", "utf8", "sjis-utf8", SJIS, flags=1)
    general("unicode", "utf8", "unicode-utf8", MIXED.encode("utf-16-le" if le else "utf-16-be"))
    general("utf8", "unicode", "utf8-unicode", MIXED.encode("utf-8"))
    general("unicode", "1252", "unicode-odd", b"A\x00B")
    general("big5", "utf8", "big5-utf8", "中文字符集測試".encode("big5"))
    general("gbk", "utf8", "gbk-utf8", CHINESE.encode("gbk", "replace"))
    general("ksc", "utf8", "ksc-utf8", KOREAN.encode("euc_kr"))
    general("koi8-r", "cp1251", "koi8-cp1251", CYRILLIC.encode("koi8_r"))
    general("cp037", "utf8", "cp037-utf8", "EBCDIC text 123".encode("cp037"))
    general("437", "8859_1", "437-8859", "box ─│┌ ½".encode("cp437"))
    general("utf8", "lmbcs_1", "utf8-lmbcs", (LATIN + JAPANESE).encode("utf-8"))
    general("lmbcs_1", "utf8", "lmbcs-utf8", b"abc\x10\x82\x14\x30\x42")
    general("lmbcs_16", "sjis", "lmbcs16-sjis", b"\x10\x88\x9f abc")
    general("lmbcs_5", "utf8", "lmbcs5-utf8", b"\xc0\xe0 abc")
    for n, d in extra:
        if sample_guess(n, ["sjis", "shiftjis"]):
            write("map_string", "sample-sjis-euc-" + n, bytes([1, 0, 0]) + u16(2 * len(d) + 2) + d)
            general("sjis", "utf8", "sample-sjis-utf8-" + n, d)
        elif sample_guess(n, ["euc"]):
            write("map_string", "sample-euc-sjis-" + n, bytes([0, 0, 0]) + u16(2 * len(d) + 2) + d)
        elif sample_guess(n, ["1252"]):
            general("1252", "utf8", "sample-1252-" + n, d)
        elif sample_guess(n, ["utf8"]):
            general("utf8", "sjis", "sample-utf8-" + n, d)
        elif sample_guess(n, ["koi8"]):
            general("koi8-r", "utf8", "sample-koi8-" + n, d)


def main():
    extra = samples()
    detect_seeds(extra)
    han2zen_seeds(extra)
    euc2shift_seeds(extra)
    shift2euc_seeds(extra)
    string_seeds(extra)
    map_seeds(extra)


if __name__ == "__main__":
    main()


# engine_feed: the fuzzer picks its two sets by index into the engine's own
# list (one row of each set of engine/charset_names.cpp, then one alias of
# each wrapped form), read here from that file in the same order.
def engine_names():
    import re
    with open(os.path.join(ROOT, "engine", "charset_names.cpp"), encoding="utf-8") as f:
        source = f.read()
    rows = source.split("const CharSetName kCharSetNames[] = {")[1].split("};")[0]
    names, seen = [], set()
    for name, charset, group in re.findall(r'\{"([^"]+)", "[^"]*", (\w+), \d+, \d+, [\w:]+, (\w+)\}', rows):
        if (charset, group) not in seen:
            seen.add((charset, group))
            names.append(name)
    aliases = source.split("const Alias kAliases[] = {")[1].split("};")[0]
    wrappers = set()
    for alias, wrapper in re.findall(r'\{"([^"]+)", "[^"]+", Wrapper::(\w+),', aliases):
        if wrapper != "None" and wrapper not in wrappers:
            wrappers.add(wrapper)
            names.append(alias)
    return names


def engine_feed_seeds(extra):
    names = engine_names()

    def index(name):
        return names.index(name)

    # Options byte: bit 0 replace, bits 1-3 block size (0: 1 byte, 2: 3, 4: 8,
    # 7: the default), bit 4 an empty last piece, bit 5 a byte-order mark,
    # bits 6-7 line ends. Pattern bytes: low nibble the largest size - 1,
    # high nibble the step (0: always the largest).
    def seed(name, source, target, data, options=0, pieces=0x00, rooms=0x00):
        if name in left_out:
            return
        head = bytes([index(source), index(target), options, pieces, rooms])
        write("engine_feed", name, head + data)

    le16 = lambda s: s.encode("utf-16-le")
    be16 = lambda s: s.encode("utf-16-be")
    texts = [
        # source, target, name, valid, malformed, cut off
        ("sjis", "utf8", "sjis", SJIS, b"ab\x82\xa0\x81\x20z", b"ab\x82\xa0\x82"),
        ("sjis", "eucjp", "sjis-euc", SJIS + b"\xfa\x40\x85\x40", b"a\xb6\xde\x81\x20z", b"a\xb6\xde\x82"),
        ("eucjp", "sjis", "euc-sjis", EUC + b"\x8f\xb0\xa1\xcf\xd4", b"\x81\xff\xf0\xa4\xb4\x8e\xe0b", b"a\x8e\xb6\x8e"),
        ("eucjp", "utf8", "euc", EUC, b"a\xa4\xa2\x8e\xe0b", b"a\x8f\xb0"),
        ("utf8", "sjis", "utf8-sjis", (JAPANESE + HALF_KANA).encode("utf-8"), b"x\xe3\x81\x82\xff\xf0\x9f\x98\x80",
         b"x\xe3\x81"),
        ("utf8", "eucjp", "utf8-euc", JAPANESE.encode("utf-8") + "①髙".encode("utf-8"), b"A\xc3\x28\xed\xa0\x80",
         b"ab\xf0\x9f\x98"),
        ("utf8", "UTF-16LE", "utf8-utf16le", MIXED.encode("utf-8"), b"a\xc0\xaf", b"a\xe3"),
        ("UTF-16LE", "utf8", "utf16le", le16(MIXED + "\n" + JAPANESE), b"a\x00\x00\xdc", b"a\x00\x3d\xd8"),
        ("UTF-16BE", "sjis", "utf16be", be16(JAPANESE), b"\x30\x42\xdc\x00", b"\x30\x42\x30"),
        ("UTF-16", "utf8", "utf16", b"\xff\xfe" + le16(MIXED), b"\xfe\xff\xdc\x00", b"\xfe\xff\x30"),
        ("utf8", "UTF-16", "utf8-utf16", LATIN.encode("utf-8"), b"\xf8\x88\x80\x80\x80", b"\xc3"),
        ("ISO-2022-JP", "utf8", "jis", JAPANESE.encode("iso2022_jp"), b"a\x1b$B$\"\x82\x1b(B", b"a\x1b$B$"),
        ("utf8", "ISO-2022-JP", "utf8-jis", "aあいbう\n漢字".encode("utf-8"), "a①髙ｱ".encode("utf-8"), b"a\xe3\x81"),
        ("utf8", "ISO-2022-JP-1", "utf8-jis1", "a丂あ".encode("utf-8"), "aｱ😀".encode("utf-8"), b"\xe4\xb8"),
        ("eucjp", "CP50221", "euc-cp50221", b"a\x8e\xb1\xad\xa1\xa4\xa2", b"a\x8f\xb0\xa1", b"a\xad"),
        ("lmbcs_1", "utf8", "lmbcs", b"abc\x10\x82\x14\x30\x42", b"\x14\xd8\x3d\x14\x00\x41", b"a\x14\x30"),
        ("utf8", "lmbcs_16", "utf8-lmbcs16", (LATIN + JAPANESE).encode("utf-8"), b"\xff", b"\xe3\x81"),
        ("lmbcs_16", "sjis", "lmbcs16-sjis", b"\x10\x88\x9f abc", b"\x10\x81\x20", b"\x10\x88"),
        ("gbk", "utf8", "gbk", CHINESE.encode("gbk", "replace"), b"a\xc4\xe3\xba\xc3\x81\x20", b"a\xc4"),
        ("big5", "utf8", "big5", "中文字符集測試".encode("big5"), b"a\xa7\x41\xff", b"a\xa6"),
        ("ksc", "utf8", "ksc", KOREAN.encode("euc_kr"), b"a\xc7\xd1\xff\xff", b"a\xc7"),
        ("1252", "utf8", "cp1252", LATIN.encode("cp1252"), b"caf\xe9 \x81 \x8d", b""),
        ("utf8", "1252", "utf8-cp1252", LATIN.encode("utf-8"), ("x" + JAPANESE).encode("utf-8"), b"\xe2\x82"),
        ("koi8-r", "1251", "koi8", CYRILLIC.encode("koi8_r"), b"\x9a\xbf", b""),
        ("cp037", "utf8", "cp037", "EBCDIC text 123".encode("cp037"), b"\xff\x00", b""),
        ("US-ASCII", "utf8", "ascii", b"plain ASCII\r\ntext\n", b"caf\xc3\xa9", b""),
        ("unicode", "eucjp", "unicode", MIXED.encode("utf-16-le" if sys.byteorder == "little" else "utf-16-be"),
         b"\x00\xdc", b"a"),
    ]
    left_out = set()
    for source, target, name, valid, malformed, cut in texts:
        seed(name + "-valid", source, target, valid, pieces=0x03, rooms=0x02)
        seed(name + "-valid-replace-b3", source, target, valid, options=0x05, pieces=0x21, rooms=0x50)
        seed(name + "-malformed", source, target, malformed, pieces=0x00, rooms=0x00)
        seed(name + "-malformed-replace", source, target, malformed, options=0x01, pieces=0x12, rooms=0x13)
        if cut:
            seed(name + "-cut", source, target, cut, options=0x10, pieces=0x01, rooms=0x27)
            seed(name + "-cut-replace", source, target, cut, options=0x19, pieces=0x00, rooms=0x00)
    # Faults the fuzzers found, each kept as a seed once mended.
    seed("utf8-sjis-empty", "utf8", "sjis", b"")
    seed("utf8-sjis-empty-pieces", "utf8", "sjis", b"", options=0x10)
    seed("sjis-jis-ibm-rows", "sjis", "ISO-2022-JP", b"a\xed\xbcb")
    seed("sjis-jis-ibm-rows-replace-b1", "sjis", "ISO-2022-JP", b"a\xed\xbcb\xee\xfc", options=0x01, pieces=0x10)
    seed("sjis-jis1-ibm-rows", "sjis", "ISO-2022-JP-1", b"\x82\xa0\xed\x40", pieces=0x01)
    seed("jis-fault-offset", "ISO-2022-JP", "utf8", b"ab\x82")
    seed("jis-fault-line", "ISO-2022-JP", "utf8", b"a\n\x1b$B$\"!", pieces=0x02)
    seed("cp50221-fault-offset", "CP50221", "utf8", b"a\x1b$B$\"\x1b(Bb\xff")
    seed("ascii-fault-line", "US-ASCII", "utf8", b"ok\nab\x82")
    seed("ascii-replace-counted", "US-ASCII", "utf8", b"ok\ncaf\xc3\xa9", options=0x01, pieces=0x01)
    seed("jis-cp866-first-fault", "ISO-2022-JP", "866", b"\x1b$B$J!")
    seed("lmbcs-surrogate-cut", "lmbcs_1", "utf8", b"\x14\xd8\x00\x30\x18")
    seed("lmbcs-surrogate-replace", "lmbcs_1", "utf8", b"\x14\xd8\x71\x3f\x3d\x14", options=0x01)
    seed("lmbcs16-no-group-replace", "lmbcs_16", "sjis", b"\x0c\x88\x9f", options=0x01)
    seed("lmbcs20-single-bytes", "lmbcs_20", "utf8", b"\xe0\x13\x3c", options=0x01)
    seed("lmbcs17-single-bytes", "lmbcs_17", "sjis", b"\x95\xff\xff\x61\xc4\xe3\xba\x80\xff", options=0x01)
    seed("utf16-order-b1", "UTF-16", "utf8", b"a\x00\x00B", options=0x00, pieces=0x00)
    seed("utf16-order-long", "UTF-16", "utf8", b"a\x00" + b"x" * 300 + b"\x00x", options=0x02, pieces=0x31)
    # Byte-order marks written, line ends rewritten, whole-block pieces.
    seed("utf8-bom-dos", "utf8", "utf8", b"a\nb\r\nc\rd", options=0x60 | 0x0E, pieces=0x0F, rooms=0x0F)
    seed("sjis-utf16be-unix", "sjis", "UTF-16BE", b"\x82\xa0\r\n\x82\xa2\r", options=0x40 | 0x04, pieces=0x21)
    seed("euc-jis-mac", "eucjp", "ISO-2022-JP", b"\xa4\xa2\n\xa4\xa4\n", options=0xC0, pieces=0x11, rooms=0x41)
    for n, d in extra:
        if sample_guess(n, ["sjis", "shiftjis"]):
            seed("sample-" + n, "sjis", "utf8", d[:512], pieces=0x7F, rooms=0x3F)
            seed("sample-euc-" + n, "sjis", "eucjp", d[:512], options=0x01, pieces=0x5F, rooms=0x1F)
        elif sample_guess(n, ["euc"]):
            seed("sample-" + n, "eucjp", "sjis", d[:512], pieces=0x7F, rooms=0x3F)
        elif sample_guess(n, ["utf8"]):
            seed("sample-" + n, "utf8", "ISO-2022-JP-1", d[:512], options=0x01, pieces=0x7F, rooms=0x3F)
        elif sample_guess(n, ["1252"]):
            seed("sample-" + n, "1252", "UTF-16", d[:512], pieces=0x7F, rooms=0x3F)
        elif sample_guess(n, ["koi8"]):
            seed("sample-" + n, "koi8-r", "utf8", d[:512], pieces=0x7F, rooms=0x3F)


if __name__ == "__main__":
    engine_feed_seeds(samples())


# engine_names: mode, index, payload (see the fuzzer's first comment).
def engine_names_seeds():
    count = len(engine_names())
    plain = [b"UTF-8", b"utf8", b"Shift_JIS", b"SHIFT-JIS", b"cp932", b"EUC-JP", b"utf_16le", b"lmbcs_16",
             b"LMBCS-20", b"windows-1252", b"8859_1", b"IBM037", b"koi8-r", b"", b"-", b"_._ ", b"utf-", b"utf88",
             b"\xff\xfe", b"UTF-8\x00junk", b"%s%n%x", b"../../etc/passwd", b"lmbcs_99",
             # The wrapped forms, and names with control bytes.
             b"ISO-2022-JP", b"iso2022jp1", b"CP50221", b"UTF-16", b"UTF-16BE", b"US-ASCII", b"\x1b[31mred",
             b"sjis\nsecond line", b"a\rb", b"\x7f"]
    for i, name in enumerate(plain):
        write("engine_names", "plain-%02d" % i, bytes([0, 0]) + name)
    for i in range(0, count, 7):
        write("engine_names", "spelled-%02d" % i, bytes([1, i]) + bytes([0x81, 0x00, 0x83, 0xC1, 0x01, 0xE0]))
        write("engine_names", "wrapped-%02d" % i, bytes([2, i]) + b"x-\xff")
    write("engine_names", "long-junk", bytes([3 | (20 << 2), 0]) + b"abc\xff-")
    write("engine_names", "long-name", bytes([3 | (63 << 2), 0]) + b"utf8")


if __name__ == "__main__":
    engine_names_seeds()
