"""The "qlcs:" codecs: bytes.decode, str.encode and open() through qlcs."""

import codecs
import io
import os
import tempfile
import unittest

import qlcs

JAPANESE = "これは見本です。漢字、ひらがな、カタカナ、全角０１２３と 0123。\n二行目\n"


class DecodeEncode(unittest.TestCase):
    def test_names_are_found_through_codecs(self):
        for name in ("qlcs:Shift_JIS", "qlcs:shift-jis", "QLCS:SJIS"):
            with self.subTest(name):
                self.assertEqual(codecs.lookup(name).name, codecs.lookup("qlcs:Shift_JIS").name)
        for name in ("qlcs:no-such-set", "qlcs:"):
            with self.subTest(name):
                with self.assertRaises(LookupError):
                    b"a".decode(name)

    def test_text_round_trips_as_pythons_own_codecs(self):
        for ours, python in [("Shift_JIS", "cp932"), ("EUC-JP", "euc_jp"), ("ISO-2022-JP", "iso2022_jp"),
                             ("UTF-16LE", "utf-16-le")]:
            with self.subTest(ours):
                encoded = JAPANESE.encode(python)
                self.assertEqual(encoded.decode("qlcs:" + ours), JAPANESE)
                self.assertEqual(JAPANESE.encode("qlcs:" + ours), encoded)

    def test_strict_faults_are_unicode_errors_placed_in_characters(self):
        with self.assertRaises(UnicodeDecodeError) as caught:
            b"ab\x82\xa0\xffc".decode("qlcs:Shift_JIS")
        error = caught.exception
        self.assertIsInstance(error, qlcs.ConversionError)
        self.assertEqual((error.start, error.end, error.offset, error.bytes), (4, 5, 4, b"\xff"))

        # The emoji is the fourth character but starts at UTF-8 byte 7.
        with self.assertRaises(UnicodeEncodeError) as caught:
            "aあい😀b".encode("qlcs:Shift_JIS")
        error = caught.exception
        self.assertIsInstance(error, qlcs.ConversionError)
        self.assertEqual((error.start, error.end, error.object[error.start]), (3, 4, "😀"))
        self.assertEqual(error.code_point, 0x1F600)

    def test_replace_and_ignore_as_python_does(self):
        self.assertEqual(b"a\xffb".decode("qlcs:Shift_JIS", "replace"), "a\ufffdb")
        self.assertEqual(b"a\xffb".decode("qlcs:Shift_JIS", "ignore"), "ab")
        self.assertEqual("a😀b".encode("qlcs:Shift_JIS", "replace"), b"a?b")
        self.assertEqual("a😀b".encode("qlcs:Shift_JIS", "ignore"), b"ab")
        # A lone surrogate is one character replaced or left out, not the
        # three bytes of its UTF-8 form.
        self.assertEqual("a\udcffb😀".encode("qlcs:Shift_JIS", "replace"), b"a?b?")
        self.assertEqual("a\udcffb😀".encode("qlcs:Shift_JIS", "ignore"), b"ab")

    def test_other_error_handlers_are_called_at_each_fault(self):
        data = b"a\xff\x82\xa0b\xfe"
        self.assertEqual(data.decode("qlcs:Shift_JIS", "backslashreplace"), "a\\xff\u3042b\\xfe")
        text = data.decode("qlcs:Shift_JIS", "surrogateescape")
        self.assertEqual(text, "a\udcff\u3042b\udcfe")
        self.assertEqual(text.encode("qlcs:Shift_JIS", "surrogateescape"), data)
        self.assertEqual("a😀b😀".encode("qlcs:Shift_JIS", "xmlcharrefreplace"), b"a&#128512;b&#128512;")
        with self.assertRaises(LookupError):
            b"a".decode("qlcs:Shift_JIS", "no-such-handler")


class Files(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.directory.name, "text.txt")

    def tearDown(self):
        self.directory.cleanup()

    def test_open_writes_and_reads_through_qlcs(self):
        for ours, python in [("Shift_JIS", "cp932"), ("ISO-2022-JP", "iso2022_jp"), ("EUC-JP", "euc_jp")]:
            with self.subTest(ours):
                with open(self.path, "w", encoding="qlcs:" + ours, newline="") as f:
                    for line in JAPANESE.splitlines(keepends=True):
                        f.write(line)
                with open(self.path, "rb") as f:
                    written = f.read()
                # Every piece is whole: ISO-2022-JP is back in ASCII at the end.
                self.assertEqual(written.decode(python), JAPANESE)
                with open(self.path, encoding="qlcs:" + ours, newline="") as f:
                    self.assertEqual(f.read(), JAPANESE)

    def test_characters_cut_between_reads_are_kept(self):
        with open(self.path, "wb") as f:
            f.write(JAPANESE.encode("cp932"))
        with open(self.path, encoding="qlcs:Shift_JIS", newline="") as f:
            f._CHUNK_SIZE = 1  # one byte per read: every double-byte character is cut
            self.assertEqual("".join(iter(lambda: f.read(1), "")), JAPANESE)

    def test_a_told_place_is_exact_or_refused(self):
        lines = ["Съешь же ещё этих\n", "мягких французских булок\n"]
        cases = [("KOI8-R", "koi8_r", True), ("Shift_JIS", "cp932", False)]
        for ours, python, exact in cases:
            with self.subTest(ours):
                with open(self.path, "wb") as f:
                    f.write("".join(lines).encode(python))
                with open(self.path, encoding="qlcs:" + ours, newline="") as f:
                    self.assertEqual(f.readline(), lines[0])
                    if exact:
                        f.seek(f.tell())
                        self.assertEqual(f.read(), lines[1])
                    else:
                        with self.assertRaises(io.UnsupportedOperation):
                            f.tell()
                    f.seek(0)
                    self.assertEqual(f.read(), "".join(lines))

    def test_a_character_cut_off_at_the_end_of_a_file_is_an_error(self):
        with open(self.path, "wb") as f:
            f.write(b"ab\x82")
        with open(self.path, encoding="qlcs:Shift_JIS") as f:
            with self.assertRaises(UnicodeDecodeError) as caught:
                f.read()
        self.assertEqual(caught.exception.kind, "cut off")

    def test_one_byte_order_mark_at_the_start(self):
        stream = io.BytesIO()
        writer = io.TextIOWrapper(stream, encoding="qlcs:UTF-16", newline="")
        writer.write("a")
        writer.flush()
        writer.write("b")
        writer.flush()
        self.assertEqual(stream.getvalue().decode("utf-16"), "ab")
        self.assertEqual(stream.getvalue().count(stream.getvalue()[:2]), 1)

        # Appending to a file that has its mark writes none.
        path = os.path.join(self.directory.name, "utf16.txt")
        with open(path, "w", encoding="qlcs:UTF-16") as f:
            f.write("a")
        with open(path, "a", encoding="qlcs:UTF-16") as f:
            f.write("b")
        with open(path, "rb") as f:
            self.assertEqual(f.read().decode("utf-16"), "ab")


if __name__ == "__main__":
    unittest.main()
