// The string functions through CharSet: const-correct arguments and results,
// character codes as the bytes of one character (UTF-8 テ is 0xE38386).
#include "host_fixture.h"

#include <string.h>

#include <string>
#include <type_traits>
#include <utility>

namespace {

using hosttest::Bytes;
using hosttest::HostTest;

// A, テ (E3 83 86), é (C3 A9), B.
const std::string kText = "Aテ\xC3\xA9" "B";

// Checked at compile time: declval calls nothing, so neither this nor the next assertion needs a
// plug-in or an open set.
static_assert(std::is_same_v<decltype(std::declval<const qlcs_host::CharSet &>().Strchr(
                                 std::declval<const char *>(), 0u)),
                             const char *>,
              "a search in a const string gives a const pointer");
// The set is const here too, so the result's constness follows the string argument alone, and
// unsigned char keeps its type.
static_assert(std::is_same_v<decltype(std::declval<const qlcs_host::CharSet &>().Strrchr(
                                 std::declval<unsigned char *>(), 0u)),
                             unsigned char *>,
              "a search in a writable string gives a writable pointer");

class HostStrings : public HostTest {
protected:
    void SetUp() override
    {
        // The base must run first, because the next line opens a set on its plug-in. A failed
        // ASSERT here keeps the test body from running on a closed set.
        HostTest::SetUp();
        utf8 = qlcs_host::CharSet(plugin, "utf8");
        ASSERT_TRUE(utf8.ok()) << utf8.error();
    }
    // As a member of the derived fixture it is destroyed before whatever HostTest itself holds.
    qlcs_host::CharSet utf8;
};

TEST_F(HostStrings, SearchAndCountTakeConstStrings)
{
    const char *const text = kText.c_str();
    EXPECT_EQ(utf8.Charlen(text), 4u);
    EXPECT_EQ(utf8.Charlen(kText), 4u);
    EXPECT_EQ(utf8.Charlen(reinterpret_cast<const unsigned char *>(text)), 4u);

    // Offsets are in bytes: A at 0, テ at 1 to 3, é at 4 and 5, B at 6, the terminator at 7. 0x86
    // is the last byte of テ, yet it is not found, because a match must be a whole character. Code
    // 0 finds the terminator, as strchr does.
    const struct {
        uint32_t code;
        long first; // -1: not found
        long last;
    } searches[] = {
        {0xE38386, 1, 1}, {0xC3A9, 4, 4}, {0x86, -1, -1}, {0x42, 6, 6}, {0, 7, 7},
    };
    for (const auto &s : searches) {
        const char *first = utf8.Strchr(text, s.code);
        const char *last = utf8.Strrchr(text, s.code);
        EXPECT_EQ(first == nullptr ? -1 : first - text, s.first) << std::hex << s.code;
        EXPECT_EQ(last == nullptr ? -1 : last - text, s.last) << std::hex << s.code;
    }
    std::string writable = "AテA";
    char *found = utf8.Strrchr(writable.data(), 0x41);
    // ASSERT, since the next line writes through the pointer. The last A is at 1 + 3 = 4.
    ASSERT_EQ(found, writable.data() + 4);
    *found = 'B';
    EXPECT_EQ(writable, "AテB");
}

TEST_F(HostStrings, WalkWithNextCharAndCurrChar)
{
    const struct {
        short width;
        unsigned code;
    } steps[] = {{1, 0x41}, {3, 0xE38386}, {2, 0xC3A9}, {1, 0x42}, {0, 0}};
    // One iterator serves the whole loop, so each step depends on NextChar having moved it by the
    // width of the step before.
    _CSetStrIteratorRec it = qlcs_host::CharSet::Iterator(kText.c_str());
    for (const auto &step : steps) {
        const _CSetStrIteratorRec before = it;
        // A start value that is no expected code shows whether CurrChar stored one, even the 0 at
        // the terminator.
        unsigned current = 0xFFFFFFFF;
        EXPECT_EQ(utf8.CurrChar(before, current), step.width);
        EXPECT_EQ(current, step.code);
        EXPECT_EQ(before.position, it.position);
        unsigned code = 0xFFFFFFFF;
        EXPECT_EQ(utf8.NextChar(it, code), step.width);
        // At the end only the returned width of 0 is checked for NextChar; its code is left open.
        if (step.width != 0) {
            EXPECT_EQ(code, step.code);
        }
    }
    // 1 + 3 + 2 + 1 = 7: the fifth step, on the terminator, does not advance.
    EXPECT_EQ(it.position, kText.size());

    // Cut short by the terminator: -2, and the walk ends on the terminator.
    const std::string cut = Bytes("A\xE3\x83");
    // The walk starts at byte 1, on the lead E3, with only one of its two following bytes present.
    it = qlcs_host::CharSet::Iterator(cut.c_str(), 1);
    unsigned code = 0;
    EXPECT_EQ(utf8.NextChar(it, code), QLCS_FAILED);
    EXPECT_EQ(it.position, 3u);
}

TEST_F(HostStrings, CopyAndAppendFromConstSources)
{
    const char *const src = kText.c_str();
    char dest[16];
    memset(dest, 'M', sizeof dest);
    EXPECT_EQ(utf8.Strncpy(dest, src, 5), QLCS_OK); // A and テ; é would not fit
    // The limit is in bytes: 1 + 3 = 4 are used and é would make 6. The fifth byte is still M, so
    // neither a terminator nor padding was written.
    EXPECT_EQ(std::string(dest, 5), "AテM");

    memset(dest, 'M', sizeof dest);
    // Here the limit counts characters: three of them take 1 + 3 + 2 = 6 bytes.
    EXPECT_EQ(utf8.Charncpy(dest, src, 3), 6); // bytes copied, no terminator
    EXPECT_EQ(std::string(dest, 7), "Aテ\xC3\xA9M");

    char appended[16] = "x";
    // Strncat counts bytes, so 6 reaches through é; Charncat below counts characters, so 2 stops
    // after テ.
    EXPECT_EQ(utf8.Strncat(appended, src, 6), QLCS_OK);
    EXPECT_STREQ(appended, "xAテ\xC3\xA9");
    strcpy(appended, "x");
    EXPECT_EQ(utf8.Charncat(appended, reinterpret_cast<const unsigned char *>(src), 2), QLCS_OK);
    EXPECT_STREQ(appended, "xAテ");
}

TEST_F(HostStrings, CharcatWritesTheBytesOfACode)
{
    qlcs_host::CharSet sjis(plugin, "sjis");
    ASSERT_TRUE(sjis.ok()) << sjis.error();
    const struct {
        const qlcs_host::CharSet *set;
        uint32_t code;
        std::string appended;
    } cases[] = {
        {&utf8, 0xE38386, "テ"},
        {&utf8, 0x41, "A"},
        {&utf8, 0, ""},
        {&sjis, 0x82A0, Bytes("\x82\xA0")}, // あ
        {&sjis, 0x1282A0, Bytes("\x82\xA0")}, // only the set's two low bytes count
    };
    // Each code goes through both the std::string and the raw buffer overload; the leading x shows
    // that the text is appended, not overwritten.
    for (const auto &c : cases) {
        std::string s = "x";
        EXPECT_EQ(c.set->Charcat(s, c.code), QLCS_OK);
        EXPECT_EQ(s, "x" + c.appended) << std::hex << c.code;

        char raw[16] = "x";
        EXPECT_EQ(c.set->Charcat(raw, c.code), QLCS_OK);
        EXPECT_EQ(std::string(raw), "x" + c.appended) << std::hex << c.code;
    }
}

// A plain TEST, as a default-constructed set needs no fixture or plug-in.
TEST(HostStringsClosed, EveryWrapperOnAHandleThatIsNotOpenFails)
{
    const qlcs_host::CharSet closed;
    const char text[] = "abc";
    char dest[8] = "";
    unsigned code = 7;
    // Iterator is called on the class, so it works without an open set.
    _CSetStrIteratorRec it = qlcs_host::CharSet::Iterator(text);
    EXPECT_EQ(closed.Charlen(text), 0u);
    EXPECT_EQ(closed.Strchr(text, 'a'), nullptr);
    EXPECT_EQ(closed.Strrchr(text, 'a'), nullptr);
    EXPECT_EQ(closed.NextChar(it, code), QLCS_FAILED);
    EXPECT_EQ(closed.CurrChar(it, code), QLCS_FAILED);
    EXPECT_EQ(closed.Strncpy(dest, text, 4), QLCS_FAILED);
    EXPECT_EQ(closed.Charncat(dest, text, 1), QLCS_FAILED);
    std::string s;
    EXPECT_EQ(closed.Charcat(s, 'a'), QLCS_FAILED);
    EXPECT_EQ(s, "");
    // The failed calls must also leave their iterator, string and buffer as they were.
    EXPECT_EQ(it.position, 0u);
    EXPECT_STREQ(dest, "");
}

} // namespace
