// The exported width tables entry by entry, and the width rule in both modes.
#include <gtest/gtest.h>

#include "mbstring/char_width.h"
#include "test_charsets.h"

#include <vector>

namespace {

using mbtest::TestCharSet;

// Checks the width tables against lists of byte ranges, and the functions that decide how many
// bytes a character takes. The ranges of a table must join up from 0x00 to 0xFF, so the table test
// also proves its own lists complete. The other tests pass single bytes to the width function on
// hand-built character sets, whose recording services show whether a question was asked.
struct Range {
    unsigned first;
    unsigned last;
    unsigned width;
};

// The table must have 256 entries, and its ranges must be in ascending order with no gap or
// overlap.
struct TableCase {
    const char *name;
    const unsigned char *table;
    std::vector<Range> ranges;
};

const std::vector<Range> kDoubleByte81ToFE = {{0x00, 0x00, 0}, {0x01, 0x7F, 1}, {0x80, 0x80, 0},
                                              {0x81, 0xFE, 2}, {0xFF, 0xFF, 0}};

TEST(WidthTables, EveryEntryFollowsItsRanges)
{
    const TableCase cases[] = {
        {"UTF8CharLen", UTF8CharLen,
         {{0x00, 0x7F, 1}, {0x80, 0xBF, 0}, {0xC0, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF7, 4}, {0xF8, 0xFB, 5},
          {0xFC, 0xFD, 6}, {0xFE, 0xFF, 0}}},
        {"EUCCharLen", EUCCharLen,
         {{0x00, 0x00, 0}, {0x01, 0x8D, 1}, {0x8E, 0x8E, 2}, {0x8F, 0x8F, 3}, {0x90, 0x9F, 1}, {0xA0, 0xFF, 2}}},
        {"SJISCharLen", SJISCharLen,
         {{0x00, 0x00, 0}, {0x01, 0x7F, 1}, {0x80, 0x80, 0}, {0x81, 0x9F, 2}, {0xA0, 0xA0, 0}, {0xA1, 0xDF, 1},
          {0xE0, 0xFC, 2}, {0xFD, 0xFF, 0}}},
        {"KRCharLen", KRCharLen, kDoubleByte81ToFE},
        {"SCNCharLen", SCNCharLen, kDoubleByte81ToFE},
        {"TdCNCharLen", TdCNCharLen, kDoubleByte81ToFE},
    };
    for (const TableCase &c : cases) {
        // The first byte not yet covered. For UTF8CharLen it goes 0x80, 0xC0, 0xE0 and so on, and
        // ends at 256 only if the last range reaches 0xFF.
        unsigned next = 0;
        for (const Range &range : c.ranges) {
            ASSERT_EQ(range.first, next) << c.name << ": the ranges must cover every byte in order";
            for (unsigned b = range.first; b <= range.last; ++b) {
                EXPECT_EQ(c.table[b], range.width) << c.name << "[0x" << std::hex << b << "]";
            }
            next = range.last + 1;
        }
        EXPECT_EQ(next, 256u) << c.name;
    }
}

TEST(WidthRule, Utf8LeadBytesAreExactlyTheNonzeroTableEntries)
{
    // The function must return exactly 1 or 0, and it counts ASCII as a lead byte: 0x41 has table
    // width 1 and gives 1, while 0x80 has width 0 and gives 0.
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(IsUtf8LeadByte(static_cast<unsigned char>(b)), UTF8CharLen[b] != 0 ? 1 : 0) << std::hex << b;
    }
}

TEST(WidthRule, Utf8WidthsOfTheBoundaryBytesNeedNoServices)
{
    // Bytes with a table entry of 0, such as 0x80 and 0xFF, still have width 1 here, so a walk
    // over malformed text moves on.
    const struct {
        unsigned byte;
        unsigned width;
    } cases[] = {
        {0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xC1, 2}, {0xC3, 2}, {0xDF, 2},
        {0xE0, 3}, {0xE3, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6},
        {0xFE, 1}, {0xFF, 1},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    ASSERT_EQ(utf8.instance()->services, nullptr);
    for (const auto &c : cases) {
        EXPECT_EQ(CharWidth(utf8.instance(), static_cast<unsigned char>(c.byte)), c.width) << std::hex << c.byte;
    }
}

// EUC-JP has maxBytes 3, yet a lead byte is stepped as two bytes; and every
// byte, ASCII included, costs exactly one services call with the set's id.
TEST(WidthRule, OtherSetsAskTheServicesOncePerCharacterStart)
{
    TestCharSet eucJp = TestCharSet::EucJp();
    const struct {
        unsigned byte;
        unsigned width;
    } cases[] = {{0x41, 1}, {0x00, 1}, {0x8E, 2}, {0x8F, 2}, {0xA4, 2}, {0xA0, 1}, {0xFE, 2}, {0xFF, 1}, {0x80, 1}};
    for (const auto &c : cases) {
        // Cleared for each byte, so that the count of 1 below belongs to this byte alone.
        eucJp.services().Forget();
        EXPECT_EQ(CharWidth(eucJp.instance(), static_cast<unsigned char>(c.byte)), c.width) << std::hex << c.byte;
        // Fatal on a mismatch, because the next lines read element 0 of the records.
        ASSERT_EQ(eucJp.services().calls(), 1u) << std::hex << c.byte;
        EXPECT_EQ(eucJp.services().bytesAsked[0], c.byte);
        EXPECT_EQ(eucJp.services().idsAsked[0], QLCS_CHARSET_EUC_JP);
    }
}

TEST(WidthRule, SingleByteModeFollowsMaxBytesAlone)
{
    EXPECT_TRUE(IsSingleByte(TestCharSet::Cp1252().instance()));
    // A set whose id would otherwise say UTF-8 or Shift-JIS is still one byte
    // per character when maxBytes is 1.
    EXPECT_TRUE(IsSingleByte(TestCharSet::WithLeads(1, 1, QLCS_CHARSET_SHIFT_JIS, mbtest::SjisLead).instance()));
    EXPECT_FALSE(IsSingleByte(TestCharSet::Utf8().instance()));
    EXPECT_FALSE(IsSingleByte(TestCharSet::Sjis().instance()));
    // 0xFFFF is the largest value the 16-bit field holds; read as signed it would be -1 and could
    // pass for a small width.
    EXPECT_FALSE(IsSingleByte(TestCharSet::WithLeads(1, 0xFFFF, 4, mbtest::SjisLead).instance()));
}

} // namespace
