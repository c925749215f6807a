// EUC-JIS-2004 and Shift_JIS-2004, the JIS X 0213 converters compiled into
// the engine: the cells that make them JIS X 0213 (two code points in one
// cell, the second plane, characters beyond U+FFFF) both ways and in pieces
// of every size, and their faults.
#include "engine/jisx0213/jisx0213_compare.h"

#include "engine/feed_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::FaultKind;
using qlcs_engine::Options;
using qlcs_engine::Policy;
using qlcs_engine::Status;

struct Text {
    const char *set;
    std::string bytes; // in the set
    std::string utf8;
};

// Each both ways, whole and in pieces and rooms of every size: a pair whose
// two halves come in different pieces must still be written as its one cell.
const std::vector<Text> &Texts()
{
    static const std::vector<Text> texts = {
        // か゚ (U+304B U+309A) is one cell; か then "a" is not.
        {"EUC-JIS-2004", "\xA4\xF7\xA4\xAB" "a\xA4\xAB", "\xE3\x81\x8B\xE3\x82\x9A\xE3\x81\x8B" "a\xE3\x81\x8B"},
        // The second plane (8F), U+20089 beyond the BMP, half-width katakana.
        {"EUC-JIS-2004", "\x8F\xA1\xA1-\x8E\xB1\xA1\xA1", "\xF0\xA0\x82\x89-\xEF\xBD\xB1\xE3\x80\x80"},
        // The same cells in Shift-JIS; 5C and 7E are the yen sign and the overline.
        {"Shift_JIS-2004", "\x82\xF5\x82\xA9" "a\xF0\x40\x5C\x7E\xB1",
         "\xE3\x81\x8B\xE3\x82\x9A\xE3\x81\x8B" "a\xF0\xA0\x82\x89\xC2\xA5\xE2\x80\xBE\xEF\xBD\xB1"},
        // ˥˩ and ˩˥ (tone letters) are cells of their own, as are ˥ and ˩ alone.
        {"Shift_JIS-2004", "\x86\x86\x86\x85\x86\x80", "\xCB\xA5\xCB\xA9\xCB\xA9\xCB\xA5\xCB\xA5"},
        // ISO-2022-JP-2004: あ under JIS X 0208, 𠀋 and か゚ in the first
        // plane, 俱 (added in 2004) under ESC $ ( Q, back to ASCII before
        // "b" and at the end.
        {"ISO-2022-JP-2004", "a\x1B$B$\"\x1B$(O.\"$w\x1B$(Q.!\x1B(Bb\n",
         "a\xE3\x81\x82\xF0\xA0\x80\x8B\xE3\x81\x8B\xE3\x82\x9A\xE4\xBF\xB1" "b\n"},
        // ¥ then "a" in JIS X 0201 Roman, half-width katakana, the second
        // plane, and a line end in ASCII.
        {"ISO-2022-JP-2004", "\x1B(J\\a\x1B(I1\x1B$(P!!\x1B(B\n",
         "\xC2\xA5" "a\xEF\xBD\xB1\xF0\xA0\x82\x89\n"},
        // A character the current set holds stays in it (あ after 𠀋 in the
        // first plane); か is written under ESC $ B only when no mark follows.
        {"ISO-2022-JP-2004", "\x1B$(O.\"$\"$w$+\x1B(Ba\x1B$B$+\x1B(B",
         "\xF0\xA0\x80\x8B\xE3\x81\x82\xE3\x81\x8B\xE3\x82\x9A\xE3\x81\x8B" "a\xE3\x81\x8B"},
    };
    return texts;
}

TEST(JisX0213, ReadsAndWritesItsCellsInPiecesOfEverySize)
{
    for (const Text &text : Texts()) {
        Converter reader(SharedPlugin(), text.set, "UTF-8");
        Converter writer(SharedPlugin(), "UTF-8", text.set);
        ASSERT_TRUE(reader.ok() && writer.ok()) << text.set << ": " << reader.error() << writer.error();
        for (size_t piece = 1; piece <= text.utf8.size(); ++piece) {
            for (size_t room : {size_t(4), size_t(7), size_t(64)}) {
                std::string out;
                ASSERT_TRUE(Pieces(reader, text.bytes, piece, room, &out)) << text.set << " " << piece << "/" << room;
                EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex(text.utf8)) << text.set << " read " << piece;
                ASSERT_TRUE(Pieces(writer, text.utf8, piece, room, &out)) << text.set << " " << piece << "/" << room;
                EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex(text.bytes)) << text.set << " written " << piece;
            }
        }
    }
}

TEST(JisX0213, FaultsArePlacedAndReplacedAsThePolicySays)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char *from, *to;
        std::string input;
        FaultKind kind;
        uint64_t offset;
        std::string bytes;    // at fault
        std::string replaced; // the whole output with Policy::Replace
    };
    const std::vector<Case> cases = {
        // A JIS X 0212 cell where the second plane has nothing (Python's
        // EUC codec reads it; it is not JIS X 0213).
        {"EUC-JIS-2004", "UTF-8", "a\x8F\xA2\xB7z", FaultKind::Undefined, 1, "\x8F\xA2\xB7", "a" + fffd + "z"},
        {"EUC-JIS-2004", "UTF-8", "ab\x8E\x41z", FaultKind::Malformed, 2, "\x8E", "ab" + fffd + "Az"},
        {"EUC-JIS-2004", "UTF-8", "a\x8F\xA1", FaultKind::CutOff, 1, "\x8F\xA1", "a" + fffd},
        {"Shift_JIS-2004", "UTF-8", "a\x81\x20z", FaultKind::Malformed, 1, "\x81", "a" + fffd + " z"},
        {"Shift_JIS-2004", "UTF-8", "ab\xFC", FaultKind::CutOff, 2, "\xFC", "ab" + fffd},
        // Thai is no part of JIS X 0213.
        {"UTF-8", "Shift_JIS-2004", "a\xE0\xB8\x81z", FaultKind::Unmappable, 1, "\xE0\xB8\x81", "a?z"},
        {"UTF-8", "EUC-JIS-2004", "\xE3\x81\x8B\xE0\xB8\x81", FaultKind::Unmappable, 3, "\xE0\xB8\x81", "\xA4\xAB?"},
        // ISO-2022-JP-2004: an escape of a set it does not have, a byte with
        // its high bit set, a cell JIS X 0208 lacks under ESC $ B, half-width
        // katakana past 5F, a second byte that is a line end (read again),
        // an escape and a cell cut off at the end.
        {"ISO-2022-JP-2004", "UTF-8", "a\x1B$(Dz", FaultKind::Malformed, 1, "\x1B$(D", "a" + fffd + "z"},
        {"ISO-2022-JP-2004", "UTF-8", "\x1B$B$\"\x80$\"", FaultKind::Malformed, 5, "\x80",
         "\xE3\x81\x82" + fffd + "\xE3\x81\x82"},
        {"ISO-2022-JP-2004", "UTF-8", "\x1B$B$~\x1B(Bz", FaultKind::Undefined, 3, "$~", fffd + "z"},
        {"ISO-2022-JP-2004", "UTF-8", "\x1B(I1`", FaultKind::Undefined, 4, "`", "\xEF\xBD\xB1" + fffd},
        {"ISO-2022-JP-2004", "UTF-8", "\x1B$B$\n$\"", FaultKind::Malformed, 3, "$", fffd + "\n\xE3\x81\x82"},
        {"ISO-2022-JP-2004", "UTF-8", "a\x1B$(", FaultKind::CutOff, 1, "\x1B$(", "a" + fffd},
        {"ISO-2022-JP-2004", "UTF-8", "\x1B$(P!!!", FaultKind::CutOff, 6, "!", "\xF0\xA0\x82\x89" + fffd},
        // Thai after a held か (written first, then the replacement in
        // ASCII); ESC as text, which a reader would take for an escape; a
        // combining mark with nothing to combine with.
        {"UTF-8", "ISO-2022-JP-2004", "\xE3\x81\x8B\xE0\xB8\x81", FaultKind::Unmappable, 3, "\xE0\xB8\x81",
         "\x1B$B$+\x1B(B?"},
        {"UTF-8", "ISO-2022-JP-2004", "a\x1B$B", FaultKind::Unmappable, 1, "\x1B", "a?$B"},
        {"UTF-8", "ISO-2022-JP-2004", "\xE3\x81\x82\xE3\x82\x9A", FaultKind::Unmappable, 3, "\xE3\x82\x9A",
         "\x1B$B$\"\x1B(B?"},
    };
    for (const Case &c : cases) {
        Converter strict(SharedPlugin(), c.from, c.to);
        std::string out;
        EXPECT_FALSE(strict.Convert(c.input, &out)) << c.from << " -> " << c.to << ": " << iconv_compare::Hex(c.input);
        ASSERT_NE(strict.fault(), nullptr) << strict.error();
        EXPECT_EQ(int(strict.fault()->kind), int(c.kind)) << strict.fault()->message;
        EXPECT_EQ(strict.fault()->offset, c.offset) << strict.fault()->message;
        EXPECT_EQ(iconv_compare::Hex(strict.fault()->bytes), iconv_compare::Hex(c.bytes)) << strict.fault()->message;

        Options replace;
        replace.policy = Policy::Replace;
        Converter replacing(SharedPlugin(), c.from, c.to, replace);
        ASSERT_TRUE(replacing.Convert(c.input, &out)) << replacing.error();
        EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex(c.replaced)) << c.from << " -> " << c.to;
        EXPECT_EQ(replacing.replaced(), 1u) << c.from << " -> " << c.to;
    }
}

// A stateful set's faults are placed in the whole input whatever the pieces
// (the escape that set the state in an earlier piece), and -c and //IGNORE
// go on in the same state after them.
TEST(JisX0213, Iso2022FaultsInPiecesKeepTheirPlaceAndState)
{
    const std::string input = "\x1B$B$\"\n$\"$~$\"\x1B(B";
    Converter strict(SharedPlugin(), "ISO-2022-JP-2004", "UTF-8");
    Converter replacing(SharedPlugin(), "ISO-2022-JP-2004", "UTF-8", With(Policy::Replace));
    Converter dropping(SharedPlugin(), "ISO-2022-JP-2004", "UTF-8", With(Policy::Drop));
    for (size_t piece = 1; piece <= input.size(); ++piece) {
        std::string out;
        ASSERT_FALSE(Pieces(strict, input, piece, 3, &out)) << piece;
        ASSERT_NE(strict.fault(), nullptr) << piece << ": " << strict.error();
        EXPECT_EQ(int(strict.fault()->kind), int(FaultKind::Undefined)) << piece;
        EXPECT_EQ(strict.fault()->offset, 8u) << piece;
        EXPECT_EQ(strict.fault()->line, 2u) << piece;
        EXPECT_EQ(strict.fault()->bytes, "$~") << piece;
        EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex("\xE3\x81\x82\n\xE3\x81\x82")) << piece;
        ASSERT_TRUE(Pieces(replacing, input, piece, 3, &out)) << piece;
        EXPECT_EQ(iconv_compare::Hex(out),
                  iconv_compare::Hex("\xE3\x81\x82\n\xE3\x81\x82\xEF\xBF\xBD\xE3\x81\x82")) << piece;
        ASSERT_NE(replacing.firstReplaced(), nullptr);
        EXPECT_EQ(replacing.firstReplaced()->offset, 8u) << piece;
        ASSERT_TRUE(Pieces(dropping, input, piece, 3, &out)) << piece;
        EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex("\xE3\x81\x82\n\xE3\x81\x82\xE3\x81\x82")) << piece;
    }
}

// Into ISO-2022-JP-2004 from a set other than UTF-8, and out of it into one:
// the state machine sits behind ICU's calls like any converter.
TEST(JisX0213, Iso2022ConvertsWithOtherSets)
{
    const std::string iso = "\x1B$B$\"\x1B$(O.\"\x1B(B";
    const std::string utf16le("\x42\x30\x40\xD8\x0B\xDC", 6); // あ𠀋
    std::string out;
    Converter fromUtf16(SharedPlugin(), "UTF-16LE", "ISO-2022-JP-2004");
    ASSERT_TRUE(fromUtf16.Convert(utf16le, &out)) << fromUtf16.error() << (fromUtf16.fault() ? fromUtf16.fault()->message : "");
    EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex(iso));
    Converter toEuc(SharedPlugin(), "ISO-2022-JP-2004", "EUC-JIS-2004");
    ASSERT_TRUE(toEuc.Convert(iso, &out)) << toEuc.error();
    EXPECT_EQ(iconv_compare::Hex(out), iconv_compare::Hex("\xA4\xA2\xAE\xA2"));
    // Shift-JIS (the plug-in's own) has あ but not 𠀋.
    Converter toSjis(SharedPlugin(), "ISO-2022-JP-2004", "Shift_JIS");
    EXPECT_FALSE(toSjis.Convert(iso, &out));
    ASSERT_NE(toSjis.fault(), nullptr) << toSjis.error();
    EXPECT_EQ(int(toSjis.fault()->kind), int(FaultKind::Unmappable));
    EXPECT_EQ(toSjis.fault()->offset, 9u);
    // (The bytes shown run on to the next character, over the escape after it.)
    EXPECT_EQ(iconv_compare::Hex(toSjis.fault()->bytes.substr(0, 2)), "2E22");
    // A character whose bytes come in two pieces is placed at its first.
    Converter toLatin1(SharedPlugin(), "ISO-2022-JP-2004", "ISO-8859-1");
    const std::string text = "ab\x1B$B$\"\x1B(B";
    for (size_t piece = 1; piece <= text.size(); ++piece) {
        ASSERT_FALSE(Pieces(toLatin1, text, piece, 64, &out)) << piece;
        ASSERT_NE(toLatin1.fault(), nullptr) << toLatin1.error();
        EXPECT_EQ(toLatin1.fault()->offset, 5u) << piece;
        EXPECT_EQ(out, "ab") << piece;
    }
}

// Every cell of each mapping file both ways in one conversion (the table
// loops, with ICU at each byte they leave): a cell between two "a", so that
// no two cells make a cell of two.
TEST(JisX0213, EveryCellOfTheMappingFilesBothWaysInOneConversion)
{
    for (const jisx0213_compare::Compared &set : jisx0213_compare::Sets()) {
        if (std::string(set.name) == "ISO-2022-JP-2004") {
            continue; // its cells are EUC-JIS-2004's, through its own state machine
        }
        const std::vector<jisx0213_compare::Cell> cells =
            jisx0213_compare::RoundTrips(std::string(QLCS_SOURCE_DIR) + "/engine/jisx0213/" + set.mapping);
        ASSERT_GT(cells.size(), 10000u) << set.mapping;
        std::string bytes, utf8;
        for (const jisx0213_compare::Cell &cell : cells) {
            bytes += cell.bytes + "a";
            utf8 += jisx0213_compare::Utf8Of(cell.text) + "a";
        }
        Converter reader(SharedPlugin(), set.name, "UTF-8");
        Converter writer(SharedPlugin(), "UTF-8", set.name);
        std::string out;
        ASSERT_TRUE(reader.Convert(bytes, &out)) << set.name << ": " << reader.error();
        EXPECT_TRUE(out == utf8) << set.name << " read differs from " << set.mapping;
        ASSERT_TRUE(writer.Convert(utf8, &out)) << set.name << ": " << writer.error();
        EXPECT_TRUE(out == bytes) << set.name << " written differs from " << set.mapping;
    }
}

// Where the conversion's 64 KiB chunks end: a cell of two code points whose
// halves lie in two chunks is still one cell, a faulty character after
// them is placed in the whole input, whatever the pieces and the room.
TEST(JisX0213, CellsAndFaultsAcrossTheChunkBoundary)
{
    constexpr size_t kChunk = 64 * 1024;
    const std::string ka = "\xE3\x81\x8B", mark = "\xE3\x82\x9A"; // か, the semi-voiced mark
    struct Case {
        const char *from, *to;
        std::string input;
        std::string output;   // in one call, up to the fault
        uint64_t faultOffset; // 0: none
        uint64_t faultLine;
    };
    const std::string lines = "\xA4\xA2\n"; // あ and a line end, in EUC
    std::string eucRun;
    while (eucRun.size() + lines.size() <= kChunk + 9) {
        eucRun += lines;
    }
    std::string utf8Run;
    while (utf8Run.size() + 3 <= kChunk - 3) {
        utf8Run += "\xE3\x81\x82"; // あ
    }
    const std::string pad(kChunk - 3 - utf8Run.size(), 'a');
    const std::string before = utf8Run + pad; // か then starts 3 bytes before the boundary
    std::string eucBefore, sjisBefore;
    for (size_t k = 0; k < utf8Run.size() / 3; ++k) {
        eucBefore += "\xA4\xA2";
        sjisBefore += "\x82\xA0";
    }
    eucBefore += pad;
    sjisBefore += pad;
    const uint64_t eucLines = eucRun.size() / 3;
    std::vector<Case> cases = {
        {"UTF-8", "EUC-JIS-2004", before + ka + mark + "b", eucBefore + "\xA4\xF7" "b", 0, 0},
        {"UTF-8", "EUC-JIS-2004", before + ka + "b", eucBefore + "\xA4\xAB" "b", 0, 0},
        {"UTF-8", "Shift_JIS-2004", before + ka + mark + ka, sjisBefore + "\x82\xF5\x82\xA9", 0, 0},
        // A Thai letter after the pair: placed after the first chunk.
        {"UTF-8", "EUC-JIS-2004", before + ka + mark + "\xE0\xB8\x81", eucBefore + "\xA4\xF7", kChunk + 3, 1},
        // Read: a JIS X 0212 cell where the second plane has none, after
        // more than a chunk of lines.
        {"EUC-JIS-2004", "UTF-8", eucRun + "\x8F\xA2\xB7", "", eucRun.size(), eucLines + 1},
    };
    std::string eucRunUtf8;
    for (size_t k = 0; k < eucLines; ++k) {
        eucRunUtf8 += "\xE3\x81\x82\n";
    }
    // ISO-2022-JP-2004 read: あ and a line end under ESC $ B, so that the
    // boundary falls inside a cell, inside an escape, or before an
    // undefined cell.
    std::string iso = "\x1B$B", isoUtf8;
    for (size_t k = 0; k < (kChunk - 3) / 3; ++k) {
        iso += "$\"\n";
        isoUtf8 += "\xE3\x81\x82\n";
    }
    const std::string shorter = iso.substr(0, iso.size() - 3), shorterUtf8 = isoUtf8.substr(0, isoUtf8.size() - 4);
    cases.push_back({"ISO-2022-JP-2004", "UTF-8", iso + "$\"\x1B(Bz", isoUtf8 + "\xE3\x81\x82z", 0, 0});
    cases.push_back({"ISO-2022-JP-2004", "UTF-8", shorter + "\n\n\x1B$(O.\"\x1B(Bz",
                     shorterUtf8 + "\n\n\xF0\xA0\x80\x8Bz", 0, 0});
    cases.push_back({"ISO-2022-JP-2004", "UTF-8", iso + "$~", isoUtf8, kChunk - 1, (kChunk - 3) / 3 + 1});
    for (const Case &c : cases) {
        Converter converter(SharedPlugin(), c.from, c.to);
        const std::string expected = c.output.empty() ? eucRunUtf8 : c.output;
        for (size_t piece : {size_t(7), size_t(4096), size_t(1) << 20}) {
            for (size_t room : {size_t(1), size_t(7), size_t(1) << 20}) {
                if (piece == 7 && room == 1) {
                    continue; // a byte at a time through a long text: slow under the sanitizers
                }
                std::string out;
                const bool whole = Pieces(converter, c.input, piece, room, &out);
                EXPECT_EQ(whole, c.faultOffset == 0) << c.to << " " << piece << "/" << room << ": " << converter.error();
                EXPECT_TRUE(out == expected) << c.from << " -> " << c.to << " " << piece << "/" << room << ": "
                                             << out.size() << " bytes, " << expected.size() << " expected";
                if (c.faultOffset != 0) {
                    ASSERT_NE(converter.fault(), nullptr) << converter.error();
                    EXPECT_EQ(converter.fault()->offset, c.faultOffset) << piece << "/" << room;
                    EXPECT_EQ(converter.fault()->line, c.faultLine) << piece << "/" << room;
                }
            }
        }
    }
}

} // namespace
