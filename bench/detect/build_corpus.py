#!/usr/bin/env python3
"""Builds the detection corpus from translated documentation in Debian's packages.

    bench/detect/build_corpus.py OUT_DIR [SEED] [--check]

Downloads the packages named below with `apt-get download` into OUT_DIR/debs
(installing nothing), unpacks them with `dpkg -x` into OUT_DIR/pkg, takes one
plain-text document per package and language, and writes each document in
every encoding its readers use, whole and as snippets that hold 4, 16 and 64
non-ASCII characters (DRAWS random draws per size, from a fixed seed: 19,
or the one given, so that rules set on one draw are checked on another), as

    OUT_DIR/files/<language>/<encoding>/<size>-<draw>.txt

with OUT_DIR/manifest.tsv listing language, encoding (a Python codec name),
size and path for each file. Characters an encoding cannot hold are left out
of that encoding's text, so every file is exactly its text in its encoding.
Nothing of it is committed: it is real text that this project did not write.

With --check, the corpus is built from other sources (manual pages of other
packages, and languages and encodings the first corpus lacks: Ukrainian in
KOI8-U, French in ISO-8859-15, Turkish, Czech; Greek, Arabic, Hebrew and
Thai from the messages of aptitude and debconf, Vietnamese from theirs
where the first corpus takes iso-codes'): text that no rule was set on,
kept apart to check the rules with.

Vietnamese in windows-1258 is written as Windows writes it: a letter with
its own sign (ă â ê ô ơ ư) or a vowel the set holds with its tone (á à é)
as one byte, any other tone mark as a combining character after it.
"""

import gzip
import os
import random
import re
import struct
import subprocess
import sys
import unicodedata

PACKAGES = [
    "debian-faq-ja", "maint-guide-ja", "debian-faq-ko", "debian-faq-zh-cn", "maint-guide-zh-cn",
    "maint-guide-zh-tw", "debian-faq-ru", "maint-guide-ru", "debian-faq-fr", "debian-faq-de",
    "manpages-pl", "iso-codes",
]

# language -> (documents, encodings). A document is a function of the
# unpacked tree that returns its text.
def _txt(path):
    return lambda root: gzip.open(os.path.join(root, path), "rt", encoding="utf-8").read()


def _man_pages(section_dir, count):
    """The longest `count` manual pages of a directory, their roff requests and escapes taken out."""
    def read(root):
        directory = os.path.join(root, section_dir)
        names = sorted(os.listdir(directory), key=lambda n: -os.path.getsize(os.path.join(directory, n)))
        out = []
        for name in names[:count]:
            for line in gzip.open(os.path.join(directory, name), "rt", encoding="utf-8", errors="replace"):
                if line.startswith((".", "'")):
                    continue
                line = re.sub(r"\\f[BIRP]|\\f\(..|\\\(..|\\[&e-]|\\\*.", "", line)
                out.append(line)
        return "".join(out)
    return read


def _mo_messages(path):
    """The translations in a message catalogue, read from the file's own tables (some catalogues
    have headers that gettext's parser refuses)."""
    with open(path, "rb") as f:
        data = f.read()
    order = "<" if struct.unpack("<I", data[:4])[0] == 0x950412DE else ">"
    _, _, count, originals, translations = struct.unpack(order + "5I", data[:20])
    out = []
    for i in range(count):
        key_length, key_at = struct.unpack(order + "2I", data[originals + 8 * i:originals + 8 * i + 8])
        length, at = struct.unpack(order + "2I", data[translations + 8 * i:translations + 8 * i + 8])
        if key_length == 0:
            continue  # the header
        key = data[key_at:key_at + key_length].decode("utf-8", "replace")
        for text in data[at:at + length].decode("utf-8", "replace").split("\0"):
            out.append((key, text))
    return [text for _, text in sorted(out)]


def _messages(language, domains):
    """The translated messages of the catalogues of one language, one per line."""
    def read(root):
        out = []
        for domain in domains:
            path = os.path.join(root, "usr/share/locale", language, "LC_MESSAGES", domain + ".mo")
            if os.path.exists(path):
                out.extend(_mo_messages(path))
        return "\n".join(out) + "\n"
    return read


FAQ = "usr/share/doc/debian/FAQ/debian-faq.%s.txt.gz"
GUIDE = "usr/share/doc/maint-guide-%s/maint-guide.%s.txt.gz"
ISO = ["iso_3166-1", "iso_639-3", "iso_4217", "iso_15924"]

LANGUAGES = {
    "ja": ([_txt(FAQ % "ja"), _txt(GUIDE % ("ja", "ja"))],
           ["utf-8", "euc_jp", "shift_jis", "cp932", "iso2022_jp", "utf-16-le+bom", "utf-16-le"]),
    "ko": ([_txt(FAQ % "ko")], ["utf-8", "euc_kr", "cp949"]),
    "zh-cn": ([_txt(FAQ % "zh-cn"), _txt(GUIDE % ("zh-cn", "zh-cn"))], ["utf-8", "gbk"]),
    "zh-tw": ([_txt(GUIDE % ("zh-tw", "zh-tw"))], ["utf-8", "big5"]),
    "ru": ([_txt(FAQ % "ru"), _txt(GUIDE % ("ru", "ru"))], ["utf-8", "koi8_r", "cp1251"]),
    "fr": ([_txt(FAQ % "fr")], ["utf-8", "cp1252"]),
    "de": ([_txt(FAQ % "de")], ["utf-8", "cp1252", "cp850", "cp437", "mac_roman"]),
    "pl": ([_man_pages("usr/share/man/pl/man1", 12), _man_pages("usr/share/man/pl/man8", 12)],
           ["utf-8", "iso8859_2", "cp1250"]),
    # Scripts whose single-byte text must come out undecided (or right).
    "el": ([_messages("el", ISO)], ["iso8859_7", "cp1253"]),
    "ar": ([_messages("ar", ISO)], ["cp1256", "iso8859_6"]),
    "he": ([_messages("he", ISO)], ["cp1255", "iso8859_8", "cp862"]),
    "th": ([_messages("th", ISO)], ["tis_620", "cp874"]),
    "vi": ([_messages("vi", ISO)], ["utf-8", "cp1258"]),
}

CHECK_PACKAGES = ["manpages-ja", "manpages-zh", "manpages-ru", "manpages-uk", "manpages-fr", "manpages-de",
                  "manpages-tr", "manpages-cs", "aptitude-common", "debconf-i18n"]

CHECK_LANGUAGES = {
    "ja": ([_man_pages("usr/share/man/ja/man1", 12)], ["utf-8", "euc_jp", "shift_jis", "iso2022_jp"]),
    "zh-cn": ([_man_pages("usr/share/man/zh_CN/man1", 12)], ["utf-8", "gbk", "gb18030"]),
    "zh-tw": ([_man_pages("usr/share/man/zh_TW/man1", 12)], ["utf-8", "big5"]),
    "ru": ([_man_pages("usr/share/man/ru/man1", 12)], ["utf-8", "koi8_r", "cp1251", "cp866"]),
    "uk": ([_man_pages("usr/share/man/uk/man1", 12)], ["utf-8", "koi8_u", "cp1251"]),
    "fr": ([_man_pages("usr/share/man/fr/man1", 12)], ["utf-8", "cp1252", "iso8859_15", "mac_roman"]),
    "de": ([_man_pages("usr/share/man/de/man1", 12)], ["utf-8", "cp1252", "iso8859_15", "cp850"]),
    "tr": ([_man_pages("usr/share/man/tr/man1", 12)], ["utf-8", "cp1254", "iso8859_9"]),
    "cs": ([_man_pages("usr/share/man/cs/man1", 12)], ["utf-8", "cp1250", "iso8859_2"]),
    # Greek, Arabic, Hebrew and Thai from the messages of other programs than iso-codes'.
    "el": ([_messages("el", ["aptitude", "debconf"])], ["iso8859_7", "cp1253"]),
    "ar": ([_messages("ar", ["aptitude", "debconf"])], ["cp1256", "iso8859_6"]),
    "he": ([_messages("he", ["debconf"])], ["cp1255", "iso8859_8"]),
    "th": ([_messages("th", ["aptitude", "debconf"])], ["tis_620", "cp874"]),
    "vi": ([_messages("vi", ["aptitude", "debconf"])], ["utf-8", "cp1258"]),
}

SIZES = [4, 16, 64]
DRAWS = 20
SEED = 19


def fetch(out, packages):
    debs = os.path.join(out, "debs")
    root = os.path.join(out, "pkg")
    os.makedirs(debs, exist_ok=True)
    missing = [p for p in packages if not any(f.startswith(p + "_") for f in os.listdir(debs))]
    if missing:
        subprocess.run(["apt-get", "download"] + missing, cwd=debs, check=True)
    if not os.path.isdir(root):
        for name in sorted(os.listdir(debs)):
            subprocess.run(["dpkg", "-x", os.path.join(debs, name), root], check=True)
    return root


def codec_of(encoding):
    return encoding.replace("+bom", "")


# The tone marks of Vietnamese: grave, acute, tilde, hook above, dot below.
VIETNAMESE_TONES = "\u0300\u0301\u0303\u0309\u0323"


def windows_1258(text):
    """Vietnamese as Windows writes it in windows-1258: each character whole
    where the set holds it, else its letter (with the signs that make a
    letter of its own) and then its tone mark as a combining character."""
    out = []
    for c in unicodedata.normalize("NFC", text):
        try:
            c.encode("cp1258")
            out.append(c)
            continue
        except UnicodeError:
            pass
        marks = unicodedata.normalize("NFD", c)
        tones = "".join(m for m in marks[1:] if m in VIETNAMESE_TONES)
        letter = unicodedata.normalize("NFC", marks[0] + "".join(m for m in marks[1:] if m not in VIETNAMESE_TONES))
        out.append(letter + tones if tones else c)
    return "".join(out)


def encodable(text, encoding):
    """The text without the characters the encoding cannot hold as one character (or does not give back)."""
    codec = codec_of(encoding)
    if codec.startswith("utf"):
        return text
    if codec == "cp1258":
        text = windows_1258(text)
    keep = {}
    out = []
    for c in text:
        ok = keep.get(c)
        if ok is None:
            try:
                # One character in at most three bytes (but for the escapes
                # of ISO-2022-JP): EUC-KR's eight-byte Hangul compositions
                # are not what its users write.
                data = c.encode(codec)
                ok = (len(data) <= 3 or codec.startswith("iso2022")) and data.decode(codec) == c
            except UnicodeError:
                ok = False
            keep[c] = ok
        if ok:
            out.append(c)
    return "".join(out)


def encode(text, encoding):
    data = text.encode(codec_of(encoding))
    return (b"\xff\xfe" + data) if encoding.endswith("+bom") else data


def snippet(text, count, rng, marks=False):
    """From a random non-ASCII character on, up to and including the count-th non-ASCII character,
    widened to whole words; None when the text has too few. With `marks`, a combining mark
    stays with its letter (Vietnamese tones in windows-1258: no text begins with one)."""
    positions = [i for i, c in enumerate(text) if ord(c) >= 0x80]
    if len(positions) < count:
        return None
    first = rng.randrange(len(positions) - count + 1)
    start, end = positions[first], positions[first + count - 1] + 1
    if marks:
        while start > 0 and unicodedata.combining(text[start]):
            start -= 1
        while end < len(text) and unicodedata.combining(text[end]):
            end += 1
    while start > 0 and text[start - 1].isalnum() and ord(text[start - 1]) < 0x80:
        start -= 1
    while end < len(text) and text[end].isalnum() and ord(text[end]) < 0x80:
        end += 1
    return text[start:end]


def main():
    check = "--check" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--check"]
    if len(args) not in (1, 2):
        sys.exit("usage: build_corpus.py OUT_DIR [SEED] [--check]")
    out = os.path.abspath(args[0])
    seed = int(args[1]) if len(args) == 2 else SEED
    root = fetch(out, CHECK_PACKAGES if check else PACKAGES)
    rows = []
    for language, (documents, encodings) in (CHECK_LANGUAGES if check else LANGUAGES).items():
        texts = [read(root) for read in documents]
        for encoding in encodings:
            directory = os.path.join(out, "files", language, encoding)
            os.makedirs(directory, exist_ok=True)
            rng = random.Random("%d/%s/%s" % (seed, language, encoding))
            own = [encodable(t, encoding) for t in texts]
            pieces = [("whole", i, t) for i, t in enumerate(own)]
            for size in SIZES:
                for draw in range(DRAWS):
                    piece = snippet(own[draw % len(own)], size, rng, codec_of(encoding) == "cp1258")
                    if piece is not None:
                        pieces.append((str(size), draw, piece))
            for size, draw, piece in pieces:
                path = os.path.join(directory, "%s-%02d.txt" % (size, draw))
                with open(path, "wb") as f:
                    f.write(encode(piece, encoding))
                rows.append((language, encoding, size, os.path.relpath(path, out)))
    with open(os.path.join(out, "manifest.tsv"), "w") as f:
        for row in rows:
            f.write("\t".join(row) + "\n")
    print("%d files in %s" % (len(rows), out))


if __name__ == "__main__":
    main()
