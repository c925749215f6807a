// Single- and double-byte sets into and out of UTF-8, which the engine
// converts by tables taken from ICU, against the same sets into and out of
// UTF-16, which ICU's converters convert whole: the same bytes, the same faults,
// whatever the pieces and the rooms, across the engine's 64 KiB chunks.
#include <qlcs/engine.hpp>

#include "engine/icu/icu_sets.h"

#include "engine/feed_pieces.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::Fault;
using qlcs_engine::FaultKind;
using qlcs_engine::Options;
using qlcs_engine::Policy;
using qlcs_engine::Status;

std::string Utf16Be(uint32_t c)
{
    std::string s;
    const auto unit = [&](uint32_t u) {
        s += char(u >> 8);
        s += char(u & 0xFF);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return s;
}

struct Outcome {
    bool ok = false;
    std::string output;
    uint64_t replaced = 0;
    Fault fault;
};

Outcome Whole(const char *from, const char *to, Policy policy, const std::string &input)
{
    Converter converter(SharedPlugin(), from, to, With(policy));
    Outcome outcome;
    EXPECT_TRUE(converter.ok()) << from << " to " << to << ": " << converter.error();
    if (!converter.ok()) {
        return outcome;
    }
    outcome.ok = converter.Convert(input, &outcome.output);
    outcome.replaced = converter.replaced();
    if (converter.fault() != nullptr) {
        outcome.fault = *converter.fault();
    }
    return outcome;
}

// Converts `input` in pieces of `piece` bytes into rooms of `room` bytes.
Outcome Pieces(Converter &converter, const std::string &input, size_t piece, size_t room)
{
    Outcome outcome;
    outcome.ok = ::Pieces(converter, input, piece, room, &outcome.output);
    if (outcome.ok) {
        outcome.replaced = converter.replaced();
    } else if (converter.fault() != nullptr) {
        outcome.fault = *converter.fault();
    }
    return outcome;
}

// A set read from `bytes` into UTF-8 as into UTF-16 (and on to UTF-8);
// written from UTF-8 as from UTF-16: the characters it read, a sample of
// the rest of the BMP and a few beyond. With -c and strict (the first
// fault the same one).
void ComparesWithTheUtf16Path(const char *set, const std::string &bytes)
{
    SCOPED_TRACE(set);
    for (Policy policy : {Policy::Replace, Policy::Strict}) {
        const Outcome read = Whole(set, "UTF-8", policy, bytes);
        const Outcome wide = Whole(set, "UTF-16BE", policy, bytes);
        const Outcome back = Whole("UTF-16BE", "UTF-8", Policy::Strict, wide.output);
        EXPECT_EQ(read.ok, wide.ok);
        EXPECT_EQ(read.output, back.output);
        EXPECT_EQ(read.replaced, wide.replaced);
        EXPECT_EQ(read.fault.message, wide.fault.message);
        EXPECT_EQ(read.fault.bytes, wide.fault.bytes);
    }
    std::set<uint32_t> codePoints;
    const Outcome wide = Whole(set, "UTF-16BE", Policy::Replace, bytes);
    for (size_t i = 0; i + 1 < wide.output.size(); i += 2) {
        const uint32_t unit = uint8_t(wide.output[i]) << 8 | uint8_t(wide.output[i + 1]);
        if (unit < 0xD800 || unit > 0xDFFF) {
            codePoints.insert(unit);
        }
    }
    for (uint32_t c = 0; c < 0x10000; ++c) {
        if ((c < 0x3400 && c % 7 == 0) || (c >= 0xE000 && c % 11 == 0) || (c >= 0xFF00 && c % 2 == 0) ||
            (c < 0xD800 && c % 193 == 0)) {
            codePoints.insert(c);
        }
    }
    codePoints.insert({0x1A, 0x1C, 0x7F, 0x10000, 0x1F600, 0x10FFFF});
    std::string utf8, utf16;
    for (uint32_t c : codePoints) {
        utf8 += Utf8(c);
        utf16 += Utf16Be(c);
    }
    for (Policy policy : {Policy::Replace, Policy::Strict}) {
        const Outcome write = Whole("UTF-8", set, policy, utf8);
        const Outcome fromWide = Whole("UTF-16BE", set, policy, utf16); // whose offsets differ
        EXPECT_EQ(write.ok, fromWide.ok);
        EXPECT_EQ(write.output, fromWide.output);
        EXPECT_EQ(write.replaced, fromWide.replaced);
        EXPECT_EQ(write.fault.kind, fromWide.fault.kind);
        EXPECT_EQ(write.fault.codePoint, fromWide.fault.codePoint);
        EXPECT_EQ(write.fault.line, fromWide.fault.line);
        if (!write.ok) {
            EXPECT_EQ(write.fault.bytes, Utf8(write.fault.codePoint));
        }
    }
}

// Every single-byte set: every byte.
TEST(IcuSingleByte, EveryByteAndCodePointConvertsAsIcuDoesForUtf16)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += char(b);
    }
    size_t sets = 0;
    for (size_t k = 0; k < qlcs_engine::icu_sets::kIcuSetCount; ++k) {
        const qlcs_engine::icu_sets::IcuSet &set = qlcs_engine::icu_sets::kIcuSets[k];
        if (set.layout == qlcs_engine::icu_sets::IcuLayout::SingleByte) {
            ++sets;
            ComparesWithTheUtf16Path(set.name, bytes);
        }
    }
    EXPECT_GT(sets, 0u);
}

// Sets whose ASCII is not at ASCII's bytes (EBCDIC) read eight bytes at a
// time where each reads as one byte below 0x80: runs of such bytes with a
// byte that reads otherwise, and the line feed, at each place of a 24-byte
// stretch, from each alignment.
TEST(IcuSingleByte, EbcdicWordsOfAsciiAndOtherBytesReadAsIcuDoes)
{
    size_t sets = 0;
    for (size_t k = 0; k < qlcs_engine::icu_sets::kIcuSetCount; ++k) {
        const qlcs_engine::icu_sets::IcuSet &set = qlcs_engine::icu_sets::kIcuSets[k];
        if (set.layout != qlcs_engine::icu_sets::IcuLayout::SingleByte) {
            continue;
        }
        // The bytes of the set that read as letters and digits, and one that
        // reads as a letter outside ASCII, as ICU reads them.
        Converter wide(SharedPlugin(), set.name, "UTF-16BE");
        ASSERT_TRUE(wide.ok()) << set.name;
        std::string ascii, other, lineFeed;
        bool asciiAtAscii = false;
        for (int b = 0; b < 256; ++b) {
            std::string units;
            if (!wide.Convert(std::string(1, char(b)), &units) || units.size() != 2) {
                continue;
            }
            const unsigned unit = unsigned(uint8_t(units[0])) << 8 | uint8_t(units[1]);
            asciiAtAscii = asciiAtAscii || (b == 'A' && unit == 'A');
            if ((unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9')) {
                ascii += char(b);
            } else if (unit == 0x0A && lineFeed.empty()) {
                lineFeed = std::string(1, char(b));
            } else if (unit >= 0xC0 && unit <= 0x17F && other.empty()) {
                other = std::string(1, char(b));
            }
        }
        if (ascii.size() < 32 || asciiAtAscii || other.empty() || lineFeed.empty()) {
            continue; // ASCII where ASCII is: read through the copy
        }
        ++sets;
        SCOPED_TRACE(set.name);
        std::string text;
        for (const std::string &odd : {other, lineFeed}) {
            for (size_t lead = 0; lead < 8; ++lead) {
                for (size_t at = 0; at < 24; ++at) {
                    std::string run = ascii.substr(0, lead) + ascii.substr(lead, 24);
                    run.insert(lead + at, odd);
                    text += run;
                }
            }
        }
        ComparesWithTheUtf16Path(set.name, text);
    }
    EXPECT_GT(sets, 0u);
}

// Every multi-byte set without state: every byte alone, then each high
// byte before the trails (GB 18030's digits among them) and after it a
// byte that ends any character, so that each pair is read on its own.
TEST(IcuSingleByte, EveryPairOfAMultiByteSetConvertsAsIcuDoesForUtf16)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += char(b);
    }
    bytes += '\n';
    for (int lead = 0x80; lead < 0x100; ++lead) {
        for (int trail = 0x30; trail < 0x100; trail += lead % 2 == 0 ? 3 : 7) {
            bytes += char(lead);
            bytes += char(trail);
            bytes += ' ';
        }
    }
    size_t sets = 0;
    for (size_t k = 0; k < qlcs_engine::icu_sets::kIcuSetCount; ++k) {
        const qlcs_engine::icu_sets::IcuSet &set = qlcs_engine::icu_sets::kIcuSets[k];
        if (set.layout == qlcs_engine::icu_sets::IcuLayout::MultiByte) {
            ++sets;
            ComparesWithTheUtf16Path(set.name, bytes);
        }
    }
    EXPECT_GT(sets, 0u);
}

// GB 18030's four-byte sequences, which map to Unicode by ranges: a
// sample of those of the BMP (with the ends of the area), those beyond it
// to U+10FFFF, the numbers between that read as nothing, and sequences
// whose third or fourth byte is out of place; then a sequence cut off.
TEST(IcuSingleByte, FourByteSequencesOfGb18030ConvertAsIcuDoesForUtf16)
{
    const auto sequence = [](uint32_t number) {
        std::string s(4, '\0');
        s[3] = char(0x30 + number % 10);
        number /= 10;
        s[2] = char(0x81 + number % 126);
        number /= 126;
        s[1] = char(0x30 + number % 10);
        s[0] = char(0x81 + number / 10);
        return s;
    };
    std::string bytes;
    for (uint32_t number = 0; number < 39420; number += number % 5 == 0 ? 3 : 4) {
        bytes += sequence(number);
        bytes += number % 97 == 0 ? "\n" : "";
    }
    for (uint32_t number : {0u, 1u, 9u, 10u, 125u, 126u, 1259u, 1260u, 39418u, 39419u, 39420u, 40000u, 188999u, 189000u,
                            189001u, 189000u + 0xF600u, 189000u + 0xFFFFFu, 189000u + 0x100000u, 1237575u + 12600u}) {
        bytes += sequence(number) + "a";
    }
    for (uint32_t number = 39420; number < 189000; number += 3001) {
        bytes += sequence(number);
    }
    for (uint32_t number = 189000; number < 189000 + 0x100000; number += 4099) {
        bytes += sequence(number);
    }
    bytes += "\x81\x30\x20\x30\x81\x30\x81\x3A\x81\x30\xFF\x30\x81\x30\x81\x30\x81\x30\x81";
    ComparesWithTheUtf16Path("GB18030", bytes);
}

// EUC-TW's four-byte form (8E, a plane, a pair): a sample of every plane
// byte and its neighbours with leads and trails in and out of place, then
// the form cut off after each of its bytes.
TEST(IcuSingleByte, PlanesOfEucTwConvertAsIcuDoesForUtf16)
{
    std::string bytes;
    for (int plane = 0xA0; plane <= 0xB1; ++plane) {
        for (int lead = 0xA0; lead <= 0xFF; lead += 3) {
            for (int trail = 0x9F; trail <= 0xFF; trail += lead % 4 == 0 ? 1 : 6) {
                bytes += {'\x8E', char(plane), char(lead), char(trail)};
            }
            bytes += lead % 7 == 0 ? "\n" : "a";
        }
    }
    bytes += "\x8E\xA2\x41\xA1\x8E\x41\x8E\xA2\xA1\x41\xC4\xA1\x8E\xA2\xA1";
    ComparesWithTheUtf16Path("EUC-TW", bytes);
}

// Faults at and around the engine's 64 KiB chunks, after many lines: the
// absolute offset, the line and the bytes, whatever the pieces and rooms,
// and the same output as one call.
TEST(IcuSingleByte, FaultsAcrossChunksArePlacedWhateverThePieces)
{
    constexpr size_t kChunk = 64 * 1024;
    const auto filler = [](size_t n) { // lines of ASCII
        std::string s;
        while (s.size() < n) {
            s += s.size() % 40 == 39 ? '\n' : char('a' + s.size() % 26);
        }
        return s;
    };
    const auto lines = [](const std::string &s) { return uint64_t(std::count(s.begin(), s.end(), '\n')) + 1; };
    struct Case {
        const char *from, *to;
        std::string input;
        FaultKind kind;
        uint64_t offset;
        std::string bytes;
        uint64_t replaced = 1; // with -c: E0 80 AF is three faults, as ICU reads it
    };
    const std::string head = filler(kChunk - 1);
    const std::vector<Case> cases = {
        // a character the set lacks, its two bytes on both sides of a chunk's end
        {"UTF-8", "ISO-8859-15", head + "\xC3\xA9 x \xC2\xA4 y\n", FaultKind::Unmappable, kChunk + 4, "\xC2\xA4"},
        {"UTF-8", "ISO-8859-15", head + "\xC2\xA4 y", FaultKind::Unmappable, kChunk - 1, "\xC2\xA4"},
        // UTF-8 not well formed, and cut off at the very end
        {"UTF-8", "KOI8-U", head + "\xD0\x96\xE0\x80\xAF", FaultKind::Malformed, kChunk + 1, "\xE0", 3},
        {"UTF-8", "KOI8-U", head + "\xD0\x96 \xE2\x94", FaultKind::CutOff, kChunk + 2, "\xE2\x94"},
        // beyond the BMP, into a set whose ASCII is not ASCII's bytes
        {"UTF-8", "IBM273", head + "ab\xF0\x9F\x98\x80", FaultKind::Unmappable, kChunk + 1, "\xF0\x9F\x98\x80"},
        // a byte that is no character, just after a chunk's end
        {"ISO-8859-11", "UTF-8", head + "\xE0\xE1\n\xDB", FaultKind::Undefined, kChunk + 2, "\xDB"},
        // GB 18030's four-byte sequences across a chunk's end, then one
        // that reads as nothing, and one cut off at the end
        {"GB18030", "UTF-8", head + "\x81\x30\x81\x30\x90\x30\x81\x30\n\x84\x31\xA5\x30", FaultKind::Undefined,
         kChunk + 8, "\x84\x31\xA5\x30"},
        {"GB18030", "UTF-8", head + "\x81\x30\x81\x30\n\x84\x31\xA4", FaultKind::CutOff, kChunk + 4, "\x84\x31\xA4"},
        // EUC-TW's four-byte form across a chunk's end, then one that is
        // no character, and one cut off
        {"EUC-TW", "UTF-8", head + "\x8E\xA2\xA1\xA1\n\x8E\xA2\xFE\xFE", FaultKind::Undefined, kChunk + 4,
         "\x8E\xA2\xFE\xFE"},
        {"EUC-TW", "UTF-8", head + "\x8E\xA2\xA1\xA1\n\x8E\xA2\xA1", FaultKind::CutOff, kChunk + 4, "\x8E\xA2\xA1"},
        {"UTF-8", "EUC-TW", head + "\xE4\xB9\x82\xE4\xB8\x80\n\xEA\xB0\x80", FaultKind::Unmappable, kChunk + 6,
         "\xEA\xB0\x80"},
        // beyond the BMP and through the ranges, then a surrogate's UTF-8
        {"UTF-8", "GB18030", head + "\xF0\x9F\x98\x80\xC2\x80\n\xED\xA0\x80", FaultKind::Malformed, kChunk + 6,
         "\xED", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + " at " + std::to_string(c.offset));
        Converter strict(SharedPlugin(), c.from, c.to);
        Converter replacing(SharedPlugin(), c.from, c.to, With(Policy::Replace));
        ASSERT_TRUE(strict.ok()) << strict.error();
        const Outcome whole = Pieces(strict, c.input, c.input.size(), 1 << 20);
        ASSERT_FALSE(whole.ok);
        EXPECT_EQ(whole.fault.kind, c.kind);
        EXPECT_EQ(whole.fault.offset, c.offset);
        EXPECT_EQ(whole.fault.line, lines(c.input.substr(0, c.offset)));
        EXPECT_EQ(whole.fault.bytes, c.bytes);
        const Outcome all = Pieces(replacing, c.input, c.input.size(), 1 << 20);
        ASSERT_TRUE(all.ok);
        EXPECT_EQ(all.replaced, c.replaced);
        for (size_t piece : {size_t(1), size_t(3), size_t(4093), kChunk - 1, kChunk + 1}) {
            for (size_t room : {size_t(1), size_t(7), size_t(1) << 20}) {
                if (piece == 1 && room == 1) {
                    continue; // slow, and covered by the others
                }
                SCOPED_TRACE(std::to_string(piece) + "/" + std::to_string(room));
                const Outcome cut = Pieces(strict, c.input, piece, room);
                EXPECT_FALSE(cut.ok);
                EXPECT_EQ(cut.output, whole.output);
                EXPECT_EQ(cut.fault.offset, whole.fault.offset);
                EXPECT_EQ(cut.fault.message, whole.fault.message);
                const Outcome replaced = Pieces(replacing, c.input, piece, room);
                EXPECT_TRUE(replaced.ok);
                EXPECT_EQ(replaced.output, all.output);
                EXPECT_EQ(replaced.replaced, c.replaced);
            }
        }
    }
}

// Text that converts, through more than one chunk: a round trip, in
// pieces and rooms of several sizes; a leading byte-order mark of UTF-8 is
// dropped.
TEST(IcuSingleByte, TextRoundTripsInPiecesAndTheLeadingMarkIsDropped)
{
    std::string text;
    const char *const words[] = {"Stra\xC3\x9F" "e ", "\xC3\xA9t\xC3\xA9 ", "\xE2\x82\xAC" "5 ", "plain ", "\n"};
    for (size_t i = 0; text.size() < 200000; ++i) {
        text += words[i % 5];
    }
    for (const char *set : {"ISO-8859-15", "IBM1141", "macintosh"}) {
        SCOPED_TRACE(set);
        Converter write(SharedPlugin(), "UTF-8", set);
        Converter read(SharedPlugin(), set, "UTF-8");
        ASSERT_TRUE(write.ok()) << write.error();
        ASSERT_TRUE(read.ok()) << read.error();
        std::string encoded, decoded;
        ASSERT_TRUE(write.Convert("\xEF\xBB\xBF" + text, &encoded));
        ASSERT_TRUE(read.Convert(encoded, &decoded));
        EXPECT_EQ(decoded, text);
        for (size_t piece : {size_t(2), size_t(4099), size_t(1) << 17}) {
            for (size_t room : {size_t(3), size_t(1) << 20}) {
                SCOPED_TRACE(std::to_string(piece) + "/" + std::to_string(room));
                EXPECT_EQ(Pieces(write, "\xEF\xBB\xBF" + text, piece, room).output, encoded);
                EXPECT_EQ(Pieces(read, encoded, piece, room).output, text);
            }
        }
    }
}

} // namespace
