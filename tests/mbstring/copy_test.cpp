// The copy and append functions, checked on every byte of a destination that
// starts filled with a marker, so that "left as it was" and "no terminator"
// show.
#include <gtest/gtest.h>

#include "test_charsets.h"

#include <string>
#include <vector>

namespace {

using mbtest::Bytes;
using mbtest::CString;
using mbtest::TestCharSet;

// 0xEE occurs in none of the source texts and is not zero, so a marker can be mistaken neither for
// a copied byte nor for a terminator or zero fill.
constexpr unsigned char M = 0xEE; // marker: a byte the function did not write
// The longest expected result takes six bytes, so at least two markers stay at the end and show a
// write that runs too far.
constexpr size_t kDestSize = 8;

// Four bytes but three characters in UTF-8: a limit of 3 ends on a character boundary, a limit of
// 2 falls inside 0xC3 0xA9. The literal is split because "B" is a hex digit and would otherwise be
// read as part of the escape before it.
const std::string kMixed = "A\xC3\xA9" "B";
// 0xE3 leads a three-byte character, but the string ends after two of them. The functions treat
// this tail differently: strncpy zeroes it, strncat drops it, charncpy completes it with a zero
// and charncat appends the two bytes present.
const std::string kCutShort = "A\xE3\x81";

// Copies all of start, embedded zeros included, so start must be no longer than kDestSize.
std::vector<unsigned char> Marked(const std::string &start = "")
{
    std::vector<unsigned char> dest(kDestSize, M);
    std::copy(start.begin(), start.end(), dest.begin());
    return dest;
}

// The limit counts bytes for strncpy and strncat, but characters for charncpy and charncat. The
// result is 0 except for charncpy, which returns the bytes it copied.
struct CopyCase {
    const char *what;
    std::string source;
    unsigned limit;
    std::vector<unsigned char> expected; // all kDestSize bytes
    short result;
};

// Two rules meet here: the copy stops at a character boundary, while zero fill depends on the
// source length against the limit as given. With kMixed and limit 2, one byte is copied, and as
// the source's 4 bytes are not fewer than 2, byte 1 keeps its marker. With kCutShort and limit 5,
// only "A" is whole, and as 3 is less than 5, bytes 1 to 4 become zero.
TEST(Strncpy, CopiesWholeCharactersAndZeroFillsOnlyWhenTheSourceIsShorter)
{
    const CopyCase cases[] = {
        {"shorter: rest of n zeroed", kMixed, 6, {'A', 0xC3, 0xA9, 'B', 0, 0, M, M}, 0},
        {"exactly n: no terminator", kMixed, 4, {'A', 0xC3, 0xA9, 'B', M, M, M, M}, 0},
        {"limit after a character", kMixed, 3, {'A', 0xC3, 0xA9, M, M, M, M, M}, 0},
        {"limit inside a character: left as it was", kMixed, 2, {'A', M, M, M, M, M, M, M}, 0},
        {"zero", kMixed, 0, {M, M, M, M, M, M, M, M}, 0},
        {"cut-short last character zeroed", kCutShort, 5, {'A', 0, 0, 0, 0, M, M, M}, 0},
        {"empty source", "", 3, {0, 0, 0, M, M, M, M, M}, 0},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const CopyCase &c : cases) {
        auto dest = Marked();
        const auto source = CString(c.source);
        EXPECT_EQ(QLCSStrncpy(utf8.handle(), dest.data(), source.data(), c.limit), c.result) << c.what;
        EXPECT_EQ(dest, c.expected) << c.what;
    }
}

TEST(Strncpy, SingleByteModeIsStandardStrncpy)
{
    TestCharSet cp1252 = TestCharSet::Cp1252();
    const auto source = CString(kMixed);
    auto dest = Marked();
    // Limit 2 separates 0xC3 from 0xA9, which is right here because each byte is a character of
    // its own.
    QLCSStrncpy(cp1252.handle(), dest.data(), source.data(), 2);
    EXPECT_EQ(dest, (std::vector<unsigned char>{'A', 0xC3, M, M, M, M, M, M}));
    dest = Marked();
    QLCSStrncpy(cp1252.handle(), dest.data(), source.data(), 6);
    EXPECT_EQ(dest, (std::vector<unsigned char>{'A', 0xC3, 0xA9, 'B', 0, 0, M, M}));
    EXPECT_EQ(cp1252.services().calls(), 0u);
}

// Unlike strncpy, there is no fill up to the limit: limit 100 adds four bytes and one terminator.
// The destination therefore needs room for the bytes kept plus one.
TEST(Strncat, AppendsWholeCharactersAndATerminator)
{
    const CopyCase cases[] = {
        {"inside the second character", kMixed, 2, {'x', 'A', 0, M, M, M, M, M}, 0},
        {"after the second character", kMixed, 3, {'x', 'A', 0xC3, 0xA9, 0, M, M, M}, 0},
        {"more than there is", kMixed, 100, {'x', 'A', 0xC3, 0xA9, 'B', 0, M, M}, 0},
        {"zero", kMixed, 0, {'x', 0, M, M, M, M, M, M}, 0},
        {"cut-short last character left out", kCutShort, 100, {'x', 'A', 0, M, M, M, M, M}, 0},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const CopyCase &c : cases) {
        // Length 2 takes in the literal's own terminator, which marks where appending starts;
        // without it "x" would run straight into the markers.
        auto dest = Marked(std::string("x", 2));
        const auto source = CString(c.source);
        EXPECT_EQ(QLCSStrncat(utf8.handle(), dest.data(), source.data(), c.limit), c.result) << c.what;
        EXPECT_EQ(dest, c.expected) << c.what;
    }
}

// The size is the sum of the character widths, so two characters of kCutShort make 1 + 3 = 4
// bytes, one more than the string holds before its terminator.
TEST(Charncpy, CopiesTheFirstCharactersWithoutTerminatorAndReturnsTheirBytes)
{
    const CopyCase cases[] = {
        {"two characters", kMixed, 2, {'A', 0xC3, 0xA9, M, M, M, M, M}, 3},
        {"none", kMixed, 0, {M, M, M, M, M, M, M, M}, 0},
        {"shorter source: no padding", "ab", 5, {'a', 'b', M, M, M, M, M, M}, 2},
        {"cut-short last character gets its missing byte as zero", kCutShort, 2, {'A', 0xE3, 0x81, 0, M, M, M, M}, 4},
        {"empty source", "", 3, {M, M, M, M, M, M, M, M}, 0},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const CopyCase &c : cases) {
        auto dest = Marked();
        auto source = CString(c.source);
        EXPECT_EQ(QLCSCharncpy(utf8.handle(), dest.data(), source.data(), c.limit), c.result) << c.what;
        EXPECT_EQ(dest, c.expected) << c.what;
    }
}

// Here the result is the count asked for, 5, although "ab" has two bytes, and the other three are
// zeroed. The UTF-8 case above with the same arguments returns 2 and leaves those bytes alone.
TEST(Charncpy, SingleByteModeIsStandardStrncpyAndReturnsTheCount)
{
    TestCharSet cp1252 = TestCharSet::Cp1252();
    auto source = CString("ab");
    auto dest = Marked();
    EXPECT_EQ(QLCSCharncpy(cp1252.handle(), dest.data(), source.data(), 5), 5);
    EXPECT_EQ(dest, (std::vector<unsigned char>{'a', 'b', 0, 0, 0, M, M, M}));
    EXPECT_EQ(cp1252.services().calls(), 0u);
}

// The cut-short case differs from charncpy plus a terminator: that would leave two zeros after
// 0x81, whereas the marker at index 5 proves that one is written.
TEST(Charncat, AppendsTheFirstCharactersAndATerminator)
{
    const CopyCase cases[] = {
        {"two characters", kMixed, 2, {'x', 'A', 0xC3, 0xA9, 0, M, M, M}, 0},
        {"none: nothing written", kMixed, 0, {'x', 0, M, M, M, M, M, M}, 0},
        {"more than there are", kMixed, 9, {'x', 'A', 0xC3, 0xA9, 'B', 0, M, M}, 0},
        {"cut-short last character: the bytes that exist", kCutShort, 2, {'x', 'A', 0xE3, 0x81, 0, M, M, M}, 0},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const CopyCase &c : cases) {
        auto dest = Marked(std::string("x", 2));
        auto source = CString(c.source);
        EXPECT_EQ(QLCSCharncat(utf8.handle(), dest.data(), source.data(), c.limit), c.result) << c.what;
        EXPECT_EQ(dest, c.expected) << c.what;
    }
}

// In the multibyte sets the code is first cut to its lowest maxBytes bytes and zero bytes are then
// skipped. Single-byte mode writes the low byte even when it is zero, so 0x100 leaves two zeros
// after "x".
TEST(Charcat, WritesTheCodesNonzeroBytesMostSignificantFirst)
{
    const struct {
        const char *what;
        TestCharSet charSet;
        uint32_t code;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"Shift-JIS two bytes", TestCharSet::Sjis(), 0x82A0, {'x', 0x82, 0xA0, 0, M, M, M, M}},
        {"Shift-JIS one byte", TestCharSet::Sjis(), 0x41, {'x', 'A', 0, M, M, M, M, M}},
        {"code 0 appends nothing", TestCharSet::Sjis(), 0, {'x', 0, M, M, M, M, M, M}},
        {"bytes above maxBytes ignored", TestCharSet::Sjis(), 0x12348283, {'x', 0x82, 0x83, 0, M, M, M, M}},
        {"inner zero byte skipped", TestCharSet::Sjis(), 0x8200, {'x', 0x82, 0, M, M, M, M, M}},
        {"EUC-JP three bytes", TestCharSet::EucJp(), 0x8FB0A1, {'x', 0x8F, 0xB0, 0xA1, 0, M, M, M}},
        {"UTF-8 two bytes", TestCharSet::Utf8(), 0xC3A9, {'x', 0xC3, 0xA9, 0, M, M, M, M}},
        {"UTF-8 four bytes at most", TestCharSet::Utf8(), 0xF09F9880, {'x', 0xF0, 0x9F, 0x98, 0x80, 0, M, M}},
        {"single byte: low eight bits", TestCharSet::Cp1252(), 0x141, {'x', 'A', 0, M, M, M, M, M}},
        {"single byte: low byte 0 keeps the text", TestCharSet::Cp1252(), 0x100, {'x', 0, 0, M, M, M, M, M}},
    };
    for (const auto &c : cases) {
        TestCharSet charSet = c.charSet;
        auto dest = Marked(std::string("x", 2));
        EXPECT_EQ(QLCSCharcat(charSet.handle(), dest.data(), c.code), 0) << c.what;
        EXPECT_EQ(dest, c.expected) << c.what;
        // The bytes come from the code's value alone, so no set has to ask about lead bytes.
        EXPECT_EQ(charSet.services().calls(), 0u) << c.what;
    }
}

TEST(CopyFunctions, ShiftJisNeverSplitsACharacterNorTakesATrailByteForALead)
{
    // 0x83 0x41 is one character whose trail byte is "A"; 0x82 0xA0 another.
    TestCharSet sjis = TestCharSet::Sjis();
    const auto source = CString("\x83\x41\x82\xA0");
    auto dest = Marked();
    // The second character would end at byte 4, past the limit of 3, so the copy stops after 2.
    QLCSStrncpy(sjis.handle(), dest.data(), source.data(), 3);
    EXPECT_EQ(dest, (std::vector<unsigned char>{0x83, 0x41, M, M, M, M, M, M}));
    auto mutableSource = source;
    dest = Marked();
    EXPECT_EQ(QLCSCharncpy(sjis.handle(), dest.data(), mutableSource.data(), 1), 2);
    EXPECT_EQ(dest, (std::vector<unsigned char>{0x83, 0x41, M, M, M, M, M, M}));
}

} // namespace
