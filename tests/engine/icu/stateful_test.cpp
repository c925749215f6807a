// The sets with shifts (ISO-2022-KR, ISO-2022-CN, HZ) read into UTF-8 and
// written from it, which the engine does with state
// machines of its own that hand anything unusual to ICU's converter,
// against the same text read into or written from UTF-16, which ICU's
// converter converts alone: the same characters and bytes, the same faults
// (kind, offset, line, bytes, code point), the same count with -c,
// whatever the pieces and the rooms.
#include <qlcs/engine.hpp>

#include "engine/feed_pieces.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::Fault;
using qlcs_engine::Policy;

struct Converted {
    bool ok = false;
    std::string output;
    uint64_t replaced = 0;
    Fault fault;
};

Converted InPieces(Converter &converter, const std::string &input, size_t piece, size_t room)
{
    Converted outcome;
    outcome.ok = ::Pieces(converter, input, piece, room, &outcome.output);
    outcome.replaced = converter.replaced();
    if (converter.fault() != nullptr) {
        outcome.fault = *converter.fault();
    }
    return outcome;
}

// `set` read into UTF-8 in the given pieces and rooms against it read into
// UTF-16 (and on to UTF-8) in the same pieces, strict and with -c.
void ReadsAsIcuDoes(const char *set, const std::string &input, const std::vector<size_t> &pieces,
                    const std::vector<size_t> &rooms)
{
    for (Policy policy : {Policy::Strict, Policy::Replace}) {
        Converter wide(SharedPlugin(), set, "UTF-16BE", With(policy));
        Converter narrow(SharedPlugin(), "UTF-16BE", "UTF-8");
        Converter read(SharedPlugin(), set, "UTF-8", With(policy));
        ASSERT_TRUE(wide.ok() && narrow.ok() && read.ok()) << read.error();
        for (size_t piece : pieces) {
            const Converted expected = InPieces(wide, input, piece, 1 << 20);
            std::string utf8;
            ASSERT_TRUE(narrow.Convert(expected.output, &utf8));
            for (size_t room : rooms) {
                const Converted got = InPieces(read, input, piece, room);
                ASSERT_EQ(got.ok, expected.ok) << piece << "/" << room << " " << got.fault.message;
                if (got.output != utf8) {
                    size_t differ = 0;
                    while (differ < got.output.size() && differ < utf8.size() && got.output[differ] == utf8[differ]) {
                        ++differ;
                    }
                    FAIL() << piece << "/" << room << ": the output differs from byte " << differ << " of "
                           << utf8.size() << ": " << testing::PrintToString(got.output.substr(differ, 12)) << " for "
                           << testing::PrintToString(utf8.substr(differ, 12));
                }
                EXPECT_EQ(got.replaced, expected.replaced) << piece << "/" << room;
                EXPECT_EQ(got.fault.kind, expected.fault.kind) << piece << "/" << room;
                EXPECT_EQ(got.fault.offset, expected.fault.offset) << piece << "/" << room;
                EXPECT_EQ(got.fault.line, expected.fault.line) << piece << "/" << room;
                EXPECT_EQ(got.fault.bytes, expected.fault.bytes) << piece << "/" << room;
                EXPECT_EQ(got.fault.message, expected.fault.message) << piece << "/" << room;
            }
        }
    }
}

struct Shifts {
    const char *set;
    std::vector<std::string> planes; // what designates and shifts to each plane, and what comes before each cell
    std::vector<std::string> before;
    std::string end;                  // what ends a run of cells
    std::vector<std::string> tokens;  // shifts, escapes and bytes, usual and not, for the random inputs
};

const std::vector<Shifts> &AllShifts()
{
    static const std::vector<Shifts> all = {
        {"ISO-2022-KR",
         {"\x1B$)C\x0E"},
         {""},
         "\x0F",
         {"\x0E", "\x0F", "\x1B$)C", "\x1B$)A", "\x1B(B", "\x1B", "\x1B$", "GQ", "0!", "\"\"", "}~", "\x7F\x21", "a",
          "~", " ", "\n", "\r\n", "\xC7\xD1", "\x80", std::string(1, '\0'), "\\\x1A\x1C\x7F"}},
        {"ISO-2022-CN",
         {"\x1B$)A\x0E", "\x1B$)G\x0E", "\x1B$*H"},
         {"", "", "\x1BN"},
         "\x0F",
         {"\x0E", "\x0F", "\x1B$)A", "\x1B$)G", "\x1B$*H", "\x1B$)E", "\x1B$+I", "\x1BN", "\x1BO", "\x1B", "VP", "Dc",
          "\"!", "!!", "~~", "a", " ", "\n", "\r", "\xD6\xD0", "\x80"}},
        {"HZ-GB-2312",
         {"~{"},
         {""},
         "~}",
         {"~{", "~}", "~~", "~\n", "~x", "~", "VP", "ND", "!!", "}~", "\x7E\x21", "a", " ", "\n", "\r\n", "\xD6\xD0",
          "\x80"}},
    };
    return all;
}

// Every cell of every plane, each run of a row ended and begun again, so
// that a cell the machine misreads, or leaves out, shows.
TEST(IcuStateful, EveryCellOfEachPlaneReadsAsIcuReadsIt)
{
    for (const Shifts &s : AllShifts()) {
        SCOPED_TRACE(s.set);
        for (size_t plane = 0; plane < s.planes.size(); ++plane) {
            SCOPED_TRACE(plane);
            std::string input;
            for (int lead = 0x21; lead <= 0x7E; ++lead) {
                input += s.planes[plane];
                for (int trail = 0x21; trail <= 0x7E; ++trail) {
                    input += s.before[plane] + char(lead) + char(trail);
                }
                input += s.end + "\n";
            }
            ReadsAsIcuDoes(s.set, input, {input.size(), 4093}, {1 << 20});
        }
    }
}

// Random runs of shifts, escapes known and unknown, cells with and without
// a character and bytes no state allows, in pieces of every small size:
// each hand-over of the state between the machine and ICU, in each
// direction, at every byte. One case a set.
class RandomShifts : public testing::TestWithParam<size_t> {};

TEST_P(RandomShifts, AndFaultsInAnyPiecesReadAsIcuReadsThem)
{
    const Shifts &s = AllShifts()[GetParam()];
    SCOPED_TRACE(s.set);
    std::mt19937 random(20261231 + unsigned(GetParam()));
    for (int round = 0; round < 150; ++round) {
        std::string input;
        const size_t count = 1 + random() % 14;
        for (size_t k = 0; k < count; ++k) {
            input += s.tokens[random() % s.tokens.size()];
        }
        SCOPED_TRACE(testing::PrintToString(input));
        ReadsAsIcuDoes(s.set, input, {input.size(), 1, 2, 3, 5}, {1, 7});
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RandomShifts, testing::Values(size_t(0), size_t(1), size_t(2)));

// Faults just before, at and after the engine's 64 KiB chunks, after many
// lines, in the shifted state: placed alike whatever the pieces.
TEST(IcuStateful, FaultsAcrossChunksArePlacedWhateverThePieces)
{
    constexpr size_t kChunk = 64 * 1024;
    const struct {
        const char *set;
        std::string shift, cell, bad, end;
    } cases[] = {
        {"ISO-2022-KR", "\x1B$)C\x0E", "GQ", "\x0E\x7F", "\x0F\n"},
        {"ISO-2022-CN", "\x1B$)A\x0E", "VP", "\x80", "\x0F\n"},
        {"ISO-2022-CN", "\x1B$)A\x1B$*H\x0E", "VP\x1BN\"!", "\x1BN\x7E\x7E", "\x0F\n"},
        {"HZ-GB-2312", "~{", "VP", "~x", "~}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        for (size_t at : {kChunk - 2, kChunk - 1, kChunk, kChunk + 1}) {
            SCOPED_TRACE(at);
            std::string input;
            while (input.size() < at) {
                std::string line = c.shift;
                for (int k = 0; k < 20; ++k) {
                    line += c.cell;
                }
                input += line + c.end;
            }
            input.resize(at);
            input += c.bad + c.shift + c.cell + c.end + "tail";
            ReadsAsIcuDoes(c.set, input, {input.size(), 4093, kChunk - 1, kChunk + 1}, {7, 1 << 20});
        }
    }
}

// Input that ends inside a character or an escape, its last piece empty
// (as a reader that meets the end of a file gives it): the same fault, or
// none, as when the end comes with the last bytes.
TEST(IcuStateful, AnEmptyLastPieceEndsTheInputAsTheLastBytesDo)
{
    const struct {
        const char *set;
        std::string input;
    } cases[] = {
        {"ISO-2022-KR", "a\x1B$)C\x0EGQG"}, {"ISO-2022-KR", "a\x1B$"},   {"ISO-2022-CN", "\x1B$)A\x0EVPV"},
        {"ISO-2022-CN", "\x1B$*H\x1BN\"!\x1BN"}, {"HZ-GB-2312", "a~{VPV"}, {"HZ-GB-2312", "a~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set + (" " + testing::PrintToString(c.input)));
        for (Policy policy : {Policy::Strict, Policy::Replace}) {
            Converter read(SharedPlugin(), c.set, "UTF-8", With(policy));
            const Converted whole = InPieces(read, c.input, c.input.size(), 1 << 20);
            read.Reset();
            std::string output;
            std::vector<char> room(1 << 16);
            qlcs_engine::Result result = read.Feed(c.input.data(), c.input.size(), room.data(), room.size(), false);
            output.append(room.data(), result.written);
            if (result.status == qlcs_engine::Status::InputEmpty) {
                result = read.Feed(nullptr, 0, room.data(), room.size(), true);
                output.append(room.data(), result.written);
            }
            EXPECT_EQ(result.status == qlcs_engine::Status::InputEmpty, whole.ok);
            EXPECT_EQ(output, whole.output);
            EXPECT_EQ(read.replaced(), whole.replaced);
            if (!whole.ok) {
                ASSERT_NE(read.fault(), nullptr);
                EXPECT_EQ(read.fault()->message, whole.fault.message);
            }
        }
    }
}

// HZ input that ends inside a pair or right after a "~": ICU's reader keeps
// that byte without counting it as pending and would drop it at the end;
// the engine reports it cut off, strict or with -c, to UTF-8 or through
// UTF-16, whatever the pieces.
TEST(IcuStateful, AnHzPairOrEscapeCutOffAtTheEndIsAFault)
{
    const struct {
        std::string input;
        std::string before; // what is written before the fault
        uint64_t offset;
        std::string bytes;
    } cases[] = {
        {"a~{V", "a", 3, "V"},
        {"a~", "a", 1, "~"},
        {"a~{VPV", "a\xE4\xB8\xAD", 5, "V"},
        {"a~{VP~", "a\xE4\xB8\xAD", 5, "~"},
        {"a~{VP~}b\n~", "a\xE4\xB8\xAD" "b\n", 9, "~"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        for (const char *target : {"UTF-8", "UTF-16BE"}) {
            Converter strict(SharedPlugin(), "HZ-GB-2312", target, With(Policy::Strict));
            Converter replace(SharedPlugin(), "HZ-GB-2312", target, With(Policy::Replace));
            ASSERT_TRUE(strict.ok() && replace.ok()) << strict.error();
            for (size_t piece : {size_t(1), size_t(2), size_t(3), c.input.size()}) {
                SCOPED_TRACE(target + (" piece " + std::to_string(piece)));
                const Converted failed = InPieces(strict, c.input, piece, 7);
                EXPECT_FALSE(failed.ok);
                EXPECT_EQ(failed.fault.kind, qlcs_engine::FaultKind::CutOff);
                EXPECT_EQ(failed.fault.offset, c.offset);
                EXPECT_EQ(failed.fault.bytes, c.bytes);
                const Converted replaced = InPieces(replace, c.input, piece, 7);
                EXPECT_TRUE(replaced.ok);
                EXPECT_EQ(replaced.replaced, 1u);
                if (std::string(target) == "UTF-8") {
                    EXPECT_EQ(failed.output, c.before);
                    EXPECT_EQ(replaced.output, c.before + "\xEF\xBF\xBD");
                }
            }
        }
    }
}

// Well-formed text whose shifts, escapes and pairs stand across the
// engine's 64 KiB chunks at every byte: each is read whole, as ICU reads it.
TEST(IcuStateful, ShiftsAcrossChunksAreReadWhole)
{
    constexpr size_t kChunk = 64 * 1024;
    const struct {
        const char *set;
        std::string line;
    } cases[] = {
        {"ISO-2022-KR", "\x1B$)C ab\x0EGQ0!\x0F c\n"},
        {"ISO-2022-CN", "a\x1B$)A\x0EVP\x1B$)GDc\x0F b\x1B$*H\x1BN\"!\x1B$)A\x0EVP\x1BN\"!\x0F\r\n"},
        {"HZ-GB-2312", "a ~{VP!\"~~ND~} b~~~\n~{VP~}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        for (size_t pad = 0; pad < c.line.size(); ++pad) {
            std::string input(pad, 'x');
            while (input.size() < kChunk + c.line.size()) {
                input += c.line;
            }
            ReadsAsIcuDoes(c.set, input, {input.size()}, {1 << 20});
        }
    }
}

// The UTF-16 (big-endian) of UTF-8 text.
std::string Utf16Of(const std::string &utf8)
{
    Converter wide(SharedPlugin(), "UTF-8", "UTF-16BE");
    std::string out;
    EXPECT_TRUE(wide.Convert(utf8, &out));
    return out;
}

// `set` written from UTF-8 in the given pieces and rooms against the same
// text written from UTF-16, with each policy.
void WritesAsIcuDoes(const char *set, const std::string &utf8, const std::vector<size_t> &pieces,
                     const std::vector<size_t> &rooms,
                     const std::vector<Policy> &policies = {Policy::Strict, Policy::Replace, Policy::Drop})
{
    const std::string utf16 = Utf16Of(utf8);
    for (Policy policy : policies) {
        Converter wide(SharedPlugin(), "UTF-16BE", set, With(policy));
        Converter write(SharedPlugin(), "UTF-8", set, With(policy));
        ASSERT_TRUE(wide.ok() && write.ok()) << write.error();
        const Converted expected = InPieces(wide, utf16, utf16.size() + 1, 1 << 20);
        for (size_t piece : pieces) {
            for (size_t room : rooms) {
                const Converted got = InPieces(write, utf8, piece, room);
                ASSERT_EQ(got.ok, expected.ok) << piece << "/" << room << " " << got.fault.message;
                if (got.output != expected.output) {
                    size_t differ = 0;
                    while (differ < got.output.size() && differ < expected.output.size() &&
                           got.output[differ] == expected.output[differ]) {
                        ++differ;
                    }
                    FAIL() << piece << "/" << room << ": the output differs from byte " << differ << " of "
                           << expected.output.size() << ": " << testing::PrintToString(got.output.substr(differ, 12))
                           << " for " << testing::PrintToString(expected.output.substr(differ, 12));
                }
                EXPECT_EQ(got.replaced, expected.replaced) << piece << "/" << room;
                EXPECT_EQ(got.fault.kind, expected.fault.kind) << piece << "/" << room;
                EXPECT_EQ(got.fault.codePoint, expected.fault.codePoint) << piece << "/" << room;
                EXPECT_EQ(got.fault.line, expected.fault.line) << piece << "/" << room;
            }
        }
    }
}

// Every code point of the BMP the set holds written after ASCII, after a
// character of each plane (which decides where ICU writes the next), after
// a line feed (which ends the designations) and after a tilde, and a sample
// of those it lacks: each written where and as ICU writes it, strict and
// with -c. One case a set and a character before.
struct Before {
    const char *set;
    const char *before;
};

class EveryCodePoint : public testing::TestWithParam<Before> {};

TEST_P(EveryCodePoint, IsWrittenAsIcuWritesIt)
{
    const Before &b = GetParam();
    // The set's repertoire: the BMP written with //IGNORE and read back.
    std::string bmp;
    for (uint32_t c = 1; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            bmp += Utf8(c);
        }
    }
    Converter drop(SharedPlugin(), "UTF-16BE", b.set, With(Policy::Drop));
    Converter back(SharedPlugin(), b.set, "UTF-8");
    std::string written, held;
    ASSERT_TRUE(drop.Convert(Utf16Of(bmp), &written));
    ASSERT_TRUE(back.Convert(written, &held));
    ASSERT_GT(held.size(), size_t(7000));
    // Each of it after `before`, and every 61st code point of the BMP, which
    // the set mostly lacks (each a fault, which ICU places and replaces).
    std::string text;
    size_t count = 0;
    for (const std::string *from : {&held, &bmp}) {
        for (size_t i = 0; i < from->size();) {
            size_t length = 1;
            while (i + length < from->size() && (uint8_t((*from)[i + length]) & 0xC0) == 0x80) {
                ++length;
            }
            if (from == &held || ++count % 61 == 0) {
                text += b.before + from->substr(i, length);
            }
            i += length;
        }
    }
    text += "\xF0\x9F\x98\x80 end";
    WritesAsIcuDoes(b.set, text, {text.size()}, {1 << 20}, {Policy::Strict, Policy::Replace});
}

std::vector<Before> AllBefore()
{
    std::vector<Before> all;
    for (const char *set : {"ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312"}) {
        // ASCII, GB 2312 and plane 1 (and KS X 1001), plane 1 alone, plane 2, a line feed, a tilde
        for (const char *before : {"a", "\xE4\xB8\xAD", "\xE5\x9C\x8B", "\xE5\x8C\xA2", "\n", "~"}) {
            all.push_back({set, before});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(SetsAndStates, EveryCodePoint, testing::ValuesIn(AllBefore()),
                         [](const testing::TestParamInfo<Before> &info) { return std::to_string(info.index); });

// Random runs of ASCII, tildes, line ends, the controls ICU does not write
// and characters of each plane, of none, and beyond the BMP, in pieces of
// every small size: each hand-over of the writing's state.
TEST(IcuStateful, ShiftsAndFaultsInAnyPiecesAreWrittenAsIcuWritesThem)
{
    const std::vector<std::string> tokens = {
        "a", "b c", "~", "\n", "\r\n", "\x0E", "\x0F", "\x1B", "\xE4\xB8\xAD", "\xE6\x96\x87",
        "\xE5\x9C\x8B", "\xE5\x8C\xA2", "\xE4\xB9\x82", "\xE2\x82\xAC", "\xEA\xB0\x80",
        "\xF0\x9F\x98\x80", "\xC3\xA9", "\xE3\x80\x80", "\xED\x95\x9C", "\xE2\x82\xA9", "\\", "\x1A\x7F"};
    std::mt19937 random(20261231);
    for (const char *set : {"ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312"}) {
        SCOPED_TRACE(set);
        for (int round = 0; round < 150; ++round) {
            std::string text;
            const size_t count = 1 + random() % 14;
            for (size_t k = 0; k < count; ++k) {
                text += tokens[random() % tokens.size()];
            }
            SCOPED_TRACE(testing::PrintToString(text));
            WritesAsIcuDoes(set, text, {text.size(), 1, 2, 3, 5}, {1, 7});
        }
    }
}

} // namespace
