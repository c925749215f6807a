// CharsToBytes, ClampToCharBoundary and DecodeChar: the measures that the
// copy, search and iteration functions rest on.
#include <gtest/gtest.h>

#include "mbstring/counting.h"
#include "test_charsets.h"

#include <string>

namespace {

using mbtest::CString;
using mbtest::TestCharSet;

// "A", U+00E9, "B": four bytes, three characters.
const std::string kMixed = "A\xC3\xA9" "B";
// "A" and a three-byte character cut short by the terminator after two bytes.
const std::string kCutShort = "A\xE3\x81";

// The argument is a number of characters for CharsToBytes and a limit in bytes for
// ClampToCharBoundary; expected is in bytes for both.
struct CountCase {
    const char *what;
    std::string text;
    uint32_t argument;
    uint32_t expected;
};

// Each character adds the width its lead byte announces, whether or not the bytes are there:
// kCutShort gives 1 + 3 = 4 for a three-byte text. The count stops at the terminator, so asking
// for 9 characters of kMixed still gives 4.
TEST(CharsToBytes, Utf8CountsWholeCharactersAndTheFullWidthOfACutShortOne)
{
    const CountCase cases[] = {
        {"two characters", kMixed, 2, 3},
        {"all three", kMixed, 3, 4},
        {"more than there are", kMixed, 9, 4},
        {"none", kMixed, 0, 0},
        {"empty string", "", 5, 0},
        {"cut short: one past the length", kCutShort, 2, 4},
        {"stray continuation byte stands alone", "\x80\x80" "A", 2, 2},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const CountCase &c : cases) {
        // The temporary vector lives until the end of the full expression, so the pointer stays
        // valid during the call.
        EXPECT_EQ(CharsToBytes(utf8.instance(), CString(c.text).data(), c.argument), c.expected) << c.what;
    }
}

// The text's end plays no part here: 10 comes back for a three-byte string, so a caller cannot
// take the result as a bound on readable bytes.
TEST(CharsToBytes, SingleByteModeReturnsTheCountUnchecked)
{
    TestCharSet cp1252 = TestCharSet::Cp1252();
    EXPECT_EQ(CharsToBytes(cp1252.instance(), CString("abc").data(), 10), 10u);
    EXPECT_EQ(CharsToBytes(cp1252.instance(), CString("abc").data(), 2), 2u);
    EXPECT_EQ(cp1252.services().calls(), 0u);
}

TEST(CharsToBytes, ShiftJisAsksOncePerCharacterCounted)
{
    // "A", 0x82 0xA0, 0xB1 (half-width katakana), 0x88 0x9F
    TestCharSet sjis = TestCharSet::Sjis();
    const auto text = CString("A\x82\xA0\xB1\x88\x9F");
    EXPECT_EQ(CharsToBytes(sjis.instance(), text.data(), 3), 4u);
    // The trail byte 0xA0 is stepped over without a question, and 0x88 is not reached because the
    // count of 3 is used up.
    EXPECT_EQ(sjis.services().bytesAsked, (std::vector<unsigned>{0x41, 0x82, 0xB1}));
}

// A character counts only if it ends within both the limit and the string. For kCutShort the walk
// stands at 1 and the next step would reach 4, past the length of 3, so the answer stays 1 even
// with limit 100.
TEST(ClampToCharBoundary, Utf8LeavesOutCharactersThatStraddleTheLimitOrTheEnd)
{
    const CountCase cases[] = {
        {"inside the second character", kMixed, 2, 1},
        {"after the second character", kMixed, 3, 3},
        {"the whole string", kMixed, 4, 4},
        {"past the end", kMixed, 100, 4},
        {"zero", kMixed, 0, 0},
        {"cut-short last character left out", kCutShort, 100, 1},
        {"cut-short last character, limit at the end", kCutShort, 3, 1},
        {"lone lead byte", "\xC3", 5, 0},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const CountCase &c : cases) {
        EXPECT_EQ(ClampToCharBoundary(utf8.instance(), CString(c.text).data(), c.argument), c.expected) << c.what;
    }
}

TEST(ClampToCharBoundary, SingleByteModeClampsToTheLengthOnly)
{
    TestCharSet cp1252 = TestCharSet::Cp1252();
    EXPECT_EQ(ClampToCharBoundary(cp1252.instance(), CString("abc").data(), 2), 2u);
    EXPECT_EQ(ClampToCharBoundary(cp1252.instance(), CString("abc").data(), 100), 3u);
    // These two bytes would be one character in UTF-8; here the limit may fall between them.
    EXPECT_EQ(ClampToCharBoundary(cp1252.instance(), CString("\xC3\xA9").data(), 1), 1u);
    EXPECT_EQ(cp1252.services().calls(), 0u);
}

TEST(ClampToCharBoundary, EucJpStepsThreeByteCharactersAsTwoAndOne)
{
    // 0x8F 0xB0 0xA1 is one JIS X 0212 character, but the walk takes 0x8F 0xB0
    // and then 0xA1 as the lead of the next: with the terminator after it, that
    // last one is cut short.
    TestCharSet eucJp = TestCharSet::EucJp();
    const auto text = CString("\x8F\xB0\xA1");
    // The second step would run from 2 to 4, past the end at 3, so the result is 2.
    EXPECT_EQ(ClampToCharBoundary(eucJp.instance(), text.data(), 3), 2u);
    EXPECT_EQ(eucJp.services().bytesAsked, (std::vector<unsigned>{0x8F, 0xA1}));
}

// A positive result is the width, 0 the terminator and -2 a cut-short character, whether one byte
// is missing or three. The code is built from the bytes present, first byte highest, in 32 bits,
// so a six-byte character loses its first two: 0xFC and 0x81 drop out and 0x82838485 remains.
TEST(DecodeChar, ReturnsWidthCodeAndBytesReadOrTheCutShortPart)
{
    const struct {
        const char *what;
        std::string text;
        int16_t result;
        uint32_t code;
        uint16_t bytesRead; // 99: left as it was
    } cases[] = {
        {"two-byte character", "\xC3\xA9" "B", 2, 0xC3A9, 2},
        {"ASCII", "A", 1, 0x41, 1},
        {"terminator", "", 0, 0, 99},
        {"cut short after two of three", "\xE3\x81", -2, 0xE381, 2},
        {"cut short after one of four", "\xF0", -2, 0xF0, 1},
        {"stray continuation byte", "\x80" "A", 1, 0x80, 1},
        {"six bytes keep their last four", "\xFC\x81\x82\x83\x84\x85", 6, 0x82838485, 6},
        {"four bytes", "\xF0\x9F\x98\x80", 4, 0xF09F9880, 4},
    };
    TestCharSet utf8 = TestCharSet::Utf8();
    for (const auto &c : cases) {
        const auto text = CString(c.text);
        // Both outputs start with values that no case produces, which shows that the terminator
        // sets the code to 0 but leaves bytesRead untouched.
        uint32_t code = 0xDEADBEEF;
        uint16_t bytesRead = 99;
        EXPECT_EQ(DecodeChar(utf8.instance(), text.data(), &code, &bytesRead), c.result) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(bytesRead, c.bytesRead) << c.what;
    }
}

TEST(DecodeChar, ShiftJisAsksOnceAndNotAtTheTerminator)
{
    TestCharSet sjis = TestCharSet::Sjis();
    const auto text = CString("\x82\xA0");
    uint32_t code = 0;
    uint16_t bytesRead = 0;
    EXPECT_EQ(DecodeChar(sjis.instance(), text.data(), &code, &bytesRead), 2);
    EXPECT_EQ(code, 0x82A0u);
    // Offset 2 is the terminator. The code goes from 0x82A0 back to 0, and the list of bytes asked
    // about does not grow.
    EXPECT_EQ(DecodeChar(sjis.instance(), text.data() + 2, &code, &bytesRead), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(sjis.services().bytesAsked, (std::vector<unsigned>{0x82}));
}

} // namespace
