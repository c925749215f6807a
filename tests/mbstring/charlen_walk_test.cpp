// "charlen" on UTF-8 takes runs of well-formed characters several bytes at a
// time; on any bytes at all it must count exactly what the walk of one
// character at a time counts.
#include <gtest/gtest.h>

#include "test_charsets.h"

#include <random>
#include <vector>

namespace {

using mbtest::TestCharSet;

// The walk as the width rule states it: from the start, one character per
// step, a non-lead byte standing alone.
unsigned WalkCount(const std::vector<unsigned char> &text)
{
    const size_t length = text.size() - 1;
    unsigned count = 0;
    for (size_t pos = 0; pos < length; ++count) {
        const unsigned char b = text[pos];
        const bool lead = b < 0x80 || (b >= 0xC0 && b <= 0xFD);
        pos += lead ? UTF8CharLen[b] : 1;
    }
    return count;
}

// Pieces that mix well-formed characters of every length with the bytes that
// break the fast path: stray continuation bytes, lone leads, 0xF8-0xFF.
const std::vector<std::vector<unsigned char>> kPieces = {
    {'a'}, {'Z'}, {0x7F}, {0xC3, 0xA9}, {0xE3, 0x81, 0x82}, {0xF0, 0x9F, 0x98, 0x80},
    {0x80}, {0xBF}, {0xC3}, {0xE3, 0x81}, {0xF0}, {0xF8, 0x88, 0x80, 0x80, 0x80},
    {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0xFE}, {0xFF}, {0xE3, 'a'},
};

TEST(CharlenWalk, Utf8CountEqualsTheOneCharacterWalkOnAnyBytes)
{
    TestCharSet utf8 = TestCharSet::Utf8();
    std::mt19937 random(20261222);
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> text;
        const int pieces = static_cast<int>(random() % 40);
        // Mostly well-formed text with an occasional odd byte, or anything.
        const bool mostlyWellFormed = round % 2 == 0;
        for (int i = 0; i < pieces; ++i) {
            const size_t pick = mostlyWellFormed && random() % 16 != 0 ? random() % 6 : random() % kPieces.size();
            text.insert(text.end(), kPieces[pick].begin(), kPieces[pick].end());
        }
        text.push_back(0);
        unsigned count = 0;
        QLCSCharlen(utf8.handle(), text.data(), &count);
        ASSERT_EQ(count, WalkCount(text)) << "round " << round << ", " << text.size() - 1 << " bytes";
    }
}

} // namespace
