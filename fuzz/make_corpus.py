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
