// Searches, the character count and the iteration functions.
#include <gtest/gtest.h>

#include "test_charsets.h"

#include <string>
#include <vector>

namespace {

using mbtest::CString;
using mbtest::TestCharSet;

// Checks how the string functions find, count and step over characters in UTF-8, Shift-JIS and
// single-byte text. Tables of cases name a character set by kind, and a fresh set is built from it
// for each row. Output variables are preset to markers, so a result that was never written shows
// up. The walks with an iterator carry its position from one call to the next, while the reads
// without moving repeat the same call.
const std::string kMixed = "A\xC3\xA9" "B";
const std::string kCutShort = "A\xE3\x81";
constexpr long kNotFound = -1;

enum class Kind { Utf8, Sjis, Cp1252 };

TestCharSet Make(Kind kind)
{
    switch (kind) {
    case Kind::Utf8: return TestCharSet::Utf8();
    case Kind::Sjis: return TestCharSet::Sjis();
    case Kind::Cp1252: break;
    }
    return TestCharSet::Cp1252();
}

struct SearchCase {
    const char *what;
    Kind kind;
    std::string text;
    uint32_t code;
    long first; // offset found by "strchr", or kNotFound
    long last;  // offset found by "strrchr", or kNotFound
};

// Turns a result pointer into an offset that a table can hold: null becomes -1, the string's own
// start 0. The pointer must lie in the same buffer as `s`.
long OffsetOf(const unsigned char *found, const unsigned char *s)
{
    return found == nullptr ? kNotFound : static_cast<long>(found - s);
}

TEST(Search, FindsWholeCharactersByCode)
{
    // The bytes of kMixed are 41 C3 A9 42, so code 0xC3A9 is at offset 1 and 0x42 at 3. Code 0xA9
    // is only the tail of a character there and is not found, but in single-byte mode it matches
    // at offset 2. That mode compares only the low byte of the code: 0x142 finds 'B'.
    const SearchCase cases[] = {
        {"two-byte character", Kind::Utf8, kMixed, 0xC3A9, 1, 1},
        {"last character", Kind::Utf8, kMixed, 0x42, 3, 3},
        {"second byte of a character is no match", Kind::Utf8, kMixed, 0xA9, kNotFound, kNotFound},
        {"code 0 finds the terminator", Kind::Utf8, kMixed, 0, 4, 4},
        {"empty string", Kind::Utf8, "", 0x41, kNotFound, kNotFound},
        {"empty string, code 0", Kind::Utf8, "", 0, 0, 0},
        {"first and last", Kind::Utf8, "ABA", 0x41, 0, 2},
        {"cut-short character never matches", Kind::Utf8, kCutShort, 0xE381, kNotFound, kNotFound},
        {"match before a cut-short character", Kind::Utf8, kCutShort, 0x41, 0, 0},
        {"whole code compared", Kind::Utf8, "A", 0x141, kNotFound, kNotFound},
        {"Shift-JIS trail byte is no match", Kind::Sjis, "\x83\x41" "A", 0x41, 2, 2},
        {"Shift-JIS character", Kind::Sjis, "A\x83\x41\x83\x41", 0x8341, 1, 3},
        {"Shift-JIS half-width katakana", Kind::Sjis, "\x82\xB1\xB1", 0xB1, 2, 2},
        {"single byte: low eight bits", Kind::Cp1252, "ABC", 0x142, 1, 1},
        {"single byte: low byte 0 finds the terminator", Kind::Cp1252, "ABC", 0x100, 3, 3},
        {"single byte: any byte matches", Kind::Cp1252, kMixed, 0xA9, 2, 2},
        {"single byte: code 0", Kind::Cp1252, "ABC", 0, 3, 3},
    };
    for (const SearchCase &c : cases) {
        TestCharSet charSet = Make(c.kind);
        auto text = CString(c.text);
        // No row expects offset 99, so a search that leaves the pointer alone fails the check,
        // also where null is expected.
        unsigned char *found = text.data() + 99;
        // The return value reports only whether the call worked: it is 0 for a search without a
        // match too, and the pointer tells the two apart.
        EXPECT_EQ(QLCSStrchr(charSet.handle(), text.data(), c.code, &found), 0) << c.what;
        EXPECT_EQ(OffsetOf(found, text.data()), c.first) << c.what << " (strchr)";
        found = text.data() + 99;
        EXPECT_EQ(QLCSStrrchr(charSet.handle(), text.data(), c.code, &found), 0) << c.what;
        EXPECT_EQ(OffsetOf(found, text.data()), c.last) << c.what << " (strrchr)";
    }
}

TEST(Charlen, CountsCharactersACutShortLastOneAsOne)
{
    // Worked counts: E3 announces three bytes and takes 'a' and 'b' with it, so 14 of the 16
    // letters remain and the count is 15. The ASCII runs give 10 + 1 + 16 = 27. Each stray byte
    // counts as one character.
    const struct {
        const char *what;
        Kind kind;
        std::string text;
        unsigned count;
    } cases[] = {
        {"mixed", Kind::Utf8, kMixed, 3},
        {"cut short", Kind::Utf8, kCutShort, 2},
        {"empty", Kind::Utf8, "", 0},
        {"stray continuation bytes", Kind::Utf8, "\x80\xBF\xFE\xFF", 4},
        {"ASCII runs around a character", Kind::Utf8, "abcdefghij\xE3\x81\x82klmnopqrstuvwxyz", 27},
        {"lead byte swallows ASCII after it", Kind::Utf8, "\xE3" "abcdefghijklmnop", 15},
        {"Shift-JIS", Kind::Sjis, "A\x82\xA0\xB1\x88\x9F", 4},
        {"Shift-JIS lone lead byte", Kind::Sjis, "A\x82", 2},
        {"single byte: the length", Kind::Cp1252, kMixed, 4},
    };
    for (const auto &c : cases) {
        TestCharSet charSet = Make(c.kind);
        auto text = CString(c.text);
        unsigned count = 12345;
        EXPECT_EQ(QLCSCharlen(charSet.handle(), text.data(), &count), 0) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
    }
}

// What one call must give: the bytes consumed, 0 at the end or a negative value for a cut-short
// character, then the code, then the position after the call.
struct Step {
    short result;
    unsigned code;
    uint32_t position;
};

// Calls "nextchar" once per expected step, each starting with the code word
// set to a marker, so that "code left as it was" shows.
void ExpectWalk(TestCharSet &charSet, const std::string &text, const std::vector<Step> &steps, const char *what)
{
    auto bytes = CString(text);
    _CSetStrIteratorRec it = mbtest::Iterator(bytes.data(), 0);
    // The iterator lives across the loop, so each step starts where the one before it stopped and
    // the order of the steps matters.
    for (size_t i = 0; i < steps.size(); ++i) {
        unsigned code = 0xEEEEEEEE;
        EXPECT_EQ(QLCSNextChar(charSet.handle(), &it, &code), steps[i].result) << what << " step " << i;
        EXPECT_EQ(code, steps[i].code) << what << " step " << i;
        EXPECT_EQ(it.position, steps[i].position) << what << " step " << i;
    }
}

TEST(NextChar, WalksToTheEndAndStaysThere)
{
    TestCharSet utf8 = TestCharSet::Utf8();
    ExpectWalk(utf8, "A\xC3\xA9", {{1, 0x41, 1}, {2, 0xC3A9, 3}, {0, 0, 3}, {0, 0, 3}}, "UTF-8");
    // E3 calls for three bytes but only two are left. The code is built from those two, and the
    // position stops at the terminator, 3, not beyond it.
    ExpectWalk(utf8, kCutShort, {{1, 0x41, 1}, {-2, 0xE381, 3}, {0, 0, 3}}, "UTF-8 cut short");
    ExpectWalk(utf8, "", {{0, 0, 0}}, "UTF-8 empty");
    TestCharSet sjis = TestCharSet::Sjis();
    // The literal is split because 'A' is a hex digit and would otherwise become part of the
    // escape before it.
    ExpectWalk(sjis, "\x83\x41" "A\xB1\x82", {{2, 0x8341, 2}, {1, 0x41, 3}, {1, 0xB1, 4}, {-2, 0x82, 5}, {0, 0, 5}},
               "Shift-JIS");
    // Single-byte mode: at the end the code is left as it was.
    TestCharSet cp1252 = TestCharSet::Cp1252();
    ExpectWalk(cp1252, "A\xC3", {{1, 0x41, 1}, {1, 0xC3, 2}, {0, 0xEEEEEEEE, 2}, {0, 0xEEEEEEEE, 2}}, "1252");
}

TEST(CurrChar, ReadsWithoutMoving)
{
    const struct {
        const char *what;
        Kind kind;
        std::string text;
        uint32_t position;
        short result;
        unsigned code;
    } cases[] = {
        {"two-byte character", Kind::Utf8, kMixed, 1, 2, 0xC3A9},
        {"ASCII", Kind::Utf8, kMixed, 3, 1, 0x42},
        {"end", Kind::Utf8, kMixed, 4, 0, 0},
        {"cut short", Kind::Utf8, kCutShort, 1, -2, 0xE381},
        {"Shift-JIS", Kind::Sjis, "\x83\x41", 0, 2, 0x8341},
        {"single byte: a byte of a UTF-8 sequence", Kind::Cp1252, kMixed, 1, 1, 0xC3},
        {"single byte: end stores 0", Kind::Cp1252, kMixed, 4, 0, 0},
    };
    for (const auto &c : cases) {
        TestCharSet charSet = Make(c.kind);
        auto text = CString(c.text);
        _CSetStrIteratorRec it = mbtest::Iterator(text.data(), c.position);
        // The second round repeats the call on the same iterator and must give the same answer,
        // which a hidden move would change.
        for (int round = 0; round < 2; ++round) {
            unsigned code = 0xEEEEEEEE;
            EXPECT_EQ(QLCSCurrChar(charSet.handle(), &it, &code), c.result) << c.what;
            EXPECT_EQ(code, c.code) << c.what;
            EXPECT_EQ(it.position, c.position) << c.what;
            EXPECT_EQ(it.string, text.data()) << c.what;
        }
    }
}

} // namespace
