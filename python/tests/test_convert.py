"""qlcs.convert, qlcs.detect and qlcs.Converter against the engine library
of the build tree (QLCS_ENGINE_LIBRARY, QLCS_PLUGIN set by the test command)."""

import os
import random
import unittest

import qlcs

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")

JAPANESE = "これは見本です。漢字、ひらがな、カタカナ、全角０１２３と 0123。\n二行目\n"
RUSSIAN = "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
LATIN = "Déjà vu: naïve café, señor, Æsir, Œuvre, “quotes” – 5 €.\n"


def sample(name):
    with open(os.path.join(SAMPLES, name), "rb") as f:
        return f.read()


class Convert(unittest.TestCase):
    def test_text_converts_as_pythons_own_codecs_do(self):
        # (our name, Python's codec for the same set, text)
        cases = [
            ("Shift_JIS", "cp932", JAPANESE),
            ("EUC-JP", "euc_jp", JAPANESE),
            ("ISO-2022-JP", "iso2022_jp", JAPANESE),
            ("UTF-16LE", "utf-16-le", JAPANESE + RUSSIAN),
            ("KOI8-R", "koi8_r", RUSSIAN),
            ("windows-1251", "cp1251", RUSSIAN),
            ("windows-1252", "cp1252", LATIN),
            ("ISO-8859-1", "latin-1", "Déjà vu, naïve café\n"),
        ]
        for ours, python, text in cases:
            with self.subTest(ours):
                encoded = text.encode(python)
                self.assertEqual(qlcs.convert(encoded, ours, "UTF-8"), text.encode("utf-8"))
                self.assertEqual(qlcs.convert(text.encode("utf-8"), "UTF-8", ours), encoded)

    def test_sample_files_read_back_unchanged(self):
        for name, charset in [("sjis.txt", "Shift_JIS"), ("eucjp-kana.txt", "EUC-JP"), ("koi8-r.txt", "KOI8-R"),
                              ("cp1252.txt", "windows-1252")]:
            with self.subTest(name):
                data = sample(name)
                utf8 = qlcs.convert(data, charset, "UTF-8")
                utf8.decode("utf-8")  # well formed
                if name != "eucjp-kana.txt":  # half-width kana are widened on the way back
                    self.assertEqual(qlcs.convert(utf8, "UTF-8", charset), data)

    def test_bytes_like_inputs_and_empty_input(self):
        data = JAPANESE.encode("cp932")
        expected = JAPANESE.encode("utf-8")
        for value in (bytearray(data), memoryview(data)):
            self.assertEqual(qlcs.convert(value, "Shift_JIS", "UTF-8"), expected)
        self.assertEqual(qlcs.convert(b"", "Shift_JIS", "UTF-8"), b"")
        with self.assertRaises(TypeError):
            qlcs.convert("text", "UTF-8", "Shift_JIS")

    def test_strict_fault_carries_offset_line_bytes_and_the_text_before(self):
        cases = [
            # (input, source, target, kind, offset, line, bytes, code point, output)
            (b"emoji \xf0\x9f\x98\x80 here\n", "UTF-8", "Shift_JIS", "unmappable", 6, 1, b"\xf0\x9f\x98\x80",
             0x1F600, b"emoji "),
            (b"one\ntwo \x82\xa0 \xff three", "Shift_JIS", "UTF-8", "malformed", 11, 2, b"\xff", None,
             "one\ntwo \u3042 ".encode("utf-8")),
            (b"abc\xe3\x81", "UTF-8", "EUC-JP", "cut off", 3, 1, b"\xe3\x81", None, b"abc"),
        ]
        for data, source, target, kind, offset, line, at_fault, code_point, output in cases:
            with self.subTest(data=data):
                with self.assertRaises(qlcs.ConversionError) as caught:
                    qlcs.convert(data, source, target)
                fault = caught.exception
                self.assertIsInstance(fault, UnicodeError)
                self.assertEqual((fault.kind, fault.offset, fault.line, fault.bytes), (kind, offset, line, at_fault))
                if code_point is not None:
                    self.assertEqual(fault.code_point, code_point)
                self.assertEqual(fault.output, output)
                self.assertIn("byte offset %d" % offset, str(fault))

    def test_replace_and_ignore(self):
        data = b"emoji \xf0\x9f\x98\x80 here"
        self.assertEqual(qlcs.convert(data, "UTF-8", "Shift_JIS", errors="replace"), b"emoji ? here")
        self.assertEqual(qlcs.convert(data, "UTF-8", "Shift_JIS", errors="ignore"), b"emoji  here")
        self.assertEqual(qlcs.convert(data, "UTF-8", "UTF-16LE", errors="replace"), data.decode().encode("utf-16-le"))
        # A strict call after the others on the same pair is strict again.
        with self.assertRaises(qlcs.ConversionError):
            qlcs.convert(data, "UTF-8", "Shift_JIS")

    def test_wrong_arguments_are_refused_with_clear_errors(self):
        with self.assertRaisesRegex(ValueError, "errors"):
            qlcs.convert(b"a", "UTF-8", "Shift_JIS", errors="surrogateescape")
        for source, target in [("no-such-set", "UTF-8"), ("UTF-8", "no-such-set"), ("UTF-8\0junk", "UTF-16LE")]:
            with self.subTest(source=source, target=target):
                with self.assertRaises(qlcs.UnknownEncoding) as caught:
                    qlcs.convert(b"a", source, target)
                self.assertIsInstance(caught.exception, LookupError)
        with self.assertRaises(TypeError):
            qlcs.convert(b"a", b"UTF-8", "Shift_JIS")


class Detect(unittest.TestCase):
    def test_named_or_undecided(self):
        sjis = JAPANESE.encode("cp932") * 4
        cases = [
            (sjis, "Shift_JIS", False),
            (JAPANESE.encode("euc_jp") * 4, "EUC-JP", False),
            (b"\xef\xbb\xbf" + JAPANESE.encode("utf-8"), "UTF-8", True),
            (b"\x82", None, False),
        ]
        for data, name, mark in cases:
            with self.subTest(name=name):
                found = qlcs.detect(data)
                self.assertEqual(found.encoding is None, name is None, found)
                if name is not None:
                    self.assertEqual(qlcs.resolve(found.encoding), qlcs.resolve(name))
                    # What it names converts the text.
                    qlcs.convert(data, found.encoding, "UTF-8")
                self.assertEqual(found.byte_order_mark, mark)
                self.assertTrue(found.evidence)


class Incremental(unittest.TestCase):
    def test_pieces_cut_anywhere_give_the_whole_conversion(self):
        cases = [("Shift_JIS", JAPANESE.encode("cp932")), ("ISO-2022-JP", JAPANESE.encode("iso2022_jp")),
                 ("UTF-16LE", JAPANESE.encode("utf-16-le"))]
        rng = random.Random(7)
        for source, data in cases:
            expected = JAPANESE.encode("utf-8")
            with self.subTest(source):
                with qlcs.Converter(source, "UTF-8") as converter:
                    out = b"".join(converter.feed(data[i:i + 1]) for i in range(len(data)))
                    self.assertEqual(out + converter.feed(b"", last=True), expected)
                    for _ in range(5):
                        converter.reset()
                        cuts = sorted(rng.sample(range(len(data)), 4))
                        pieces = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
                        out = b"".join(converter.feed(p) for p in pieces[:-1]) + converter.feed(pieces[-1], last=True)
                        self.assertEqual(out, expected)

    def test_a_large_piece_comes_out_whole(self):
        data = JAPANESE.encode("cp932") * 20000  # about 1.4 MB in, more out
        with qlcs.Converter("Shift_JIS", "UTF-8") as converter:
            self.assertEqual(converter.feed(data, last=True), JAPANESE.encode("utf-8") * 20000)

    def test_fault_in_a_piece_then_skip_and_go_on(self):
        with qlcs.Converter("Shift_JIS", "UTF-8") as converter:
            self.assertEqual(converter.feed(b"ab"), b"ab")
            with self.assertRaises(qlcs.ConversionError) as caught:
                converter.feed(b"c\xffd\x82\xa0e")
            self.assertEqual((caught.exception.offset, caught.exception.bytes), (3, b"\xff"))
            self.assertEqual(caught.exception.output, b"c")
            self.assertEqual(converter.fault.offset, 3)
            # Until the fault is stepped over, nothing more comes out and nothing is lost.
            with self.assertRaises(qlcs.ConversionError):
                converter.feed(b"f")
            converter.skip_fault()
            self.assertEqual(converter.feed(b"g", last=True), "d\u3042efg".encode("utf-8"))
            self.assertEqual(converter.skipped, 1)
            self.assertIsNone(converter.fault)

    def test_counts_of_replaced_characters(self):
        with qlcs.Converter("UTF-8", "Shift_JIS", errors="replace") as converter:
            self.assertEqual(converter.feed("a😀b😀".encode(), last=True), b"a?b?")
            self.assertEqual(converter.replaced, 2)
            first = converter.first_replaced
            self.assertEqual((first.offset, first.code_point), (1, 0x1F600))

    def test_misuse_is_refused(self):
        converter = qlcs.Converter("UTF-8", "UTF-16LE")
        self.assertEqual(converter.feed(b"a", last=True), b"a\0")
        with self.assertRaises(qlcs.EngineError):
            converter.feed(b"b")  # the conversion was complete: reset() first
        converter.reset()
        self.assertEqual(converter.feed(b"b", last=True), b"b\0")
        with self.assertRaises(qlcs.EngineError):
            converter.skip_fault()  # there is none
        converter.close()
        with self.assertRaises(ValueError):
            converter.feed(b"c")
        with self.assertRaises(ValueError):
            qlcs.Converter("UTF-8", "Shift_JIS", errors="bogus")


class Names(unittest.TestCase):
    def test_resolve_and_list(self):
        self.assertEqual(qlcs.resolve("shift-jis"), qlcs.resolve("Shift_JIS"))
        self.assertIsNone(qlcs.resolve("no-such-set"))
        names = {c.name.lower() for c in qlcs.charsets()}
        self.assertTrue({"sjis", "utf-8", "shift_jis"} <= names, sorted(names)[:20])
        self.assertRegex(qlcs.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
