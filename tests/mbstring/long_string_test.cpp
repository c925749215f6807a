// Strings past what 16 bits can count: positions and lengths are full width.
#include <gtest/gtest.h>

#include "test_charsets.h"

#include <string>
#include <vector>

namespace {

using mbtest::TestCharSet;

constexpr size_t kLong = 70000;

std::vector<unsigned char> Repeated(const std::vector<unsigned char> &unit, size_t bytes)
{
    std::vector<unsigned char> text;
    while (text.size() + unit.size() <= bytes) {
        text.insert(text.end(), unit.begin(), unit.end());
    }
    text.push_back(0);
    return text;
}

TEST(LongStrings, CharlenCountsEveryCharacterOfA70000ByteString)
{
    const struct {
        const char *what;
        TestCharSet charSet;
        std::vector<unsigned char> unit;
    } cases[] = {
        {"UTF-8 ASCII", TestCharSet::Utf8(), {'a'}},
        {"UTF-8 two bytes", TestCharSet::Utf8(), {0xC3, 0xA9}},
        {"UTF-8 mixed", TestCharSet::Utf8(), {'a', 0xE3, 0x81, 0x82, 'b'}},
        {"Shift-JIS", TestCharSet::Sjis(), {0x82, 0xA0}},
    };
    for (const auto &c : cases) {
        TestCharSet charSet = c.charSet;
        auto text = Repeated(c.unit, kLong);
        const size_t units = (text.size() - 1) / c.unit.size();
        const size_t charsPerUnit = c.unit.size() == 5 ? 3 : 1;
        unsigned count = 0;
        EXPECT_EQ(QLCSCharlen(charSet.handle(), text.data(), &count), 0) << c.what;
        EXPECT_EQ(count, units * charsPerUnit) << c.what;
    }
}

TEST(LongStrings, StrncpyZeroFillsByTheFullSourceLength)
{
    // 69,999 "a", a two-byte character across the limit of 70,000, more text.
    // The source is longer than the limit: no zero-fill, so the byte where
    // the character would start stays as it was. (Held in 16 bits, the
    // length 70,003 would read as 4,467 and the fill would wrongly run.)
    TestCharSet utf8 = TestCharSet::Utf8();
    auto source = mbtest::CString(std::string(69999, 'a') + "\xC3\xA9" "bc");
    std::vector<unsigned char> dest(70010, 0xEE);
    EXPECT_EQ(QLCSStrncpy(utf8.handle(), dest.data(), source.data(), 70000), 0);
    EXPECT_EQ(dest[69998], 'a');
    EXPECT_EQ(dest[69999], 0xEE);

    // A source shorter than the limit is terminated and the rest zeroed.
    dest.assign(70010, 0xEE);
    EXPECT_EQ(QLCSStrncpy(utf8.handle(), dest.data(), source.data(), 70008), 0);
    EXPECT_EQ(dest[70002], 'c');
    EXPECT_EQ(dest[70003], 0);
    EXPECT_EQ(dest[70007], 0);
    EXPECT_EQ(dest[70008], 0xEE);
}

TEST(LongStrings, CharncpyReportsAtMost32767BytesButCopiesAll)
{
    TestCharSet utf8 = TestCharSet::Utf8();
    std::vector<unsigned char> source(40000, 'a');
    source.push_back(0);
    std::vector<unsigned char> dest(40001, 0xEE);
    EXPECT_EQ(QLCSCharncpy(utf8.handle(), dest.data(), source.data(), 40000), 32767);
    EXPECT_EQ(dest[39999], 'a');
    EXPECT_EQ(dest[40000], 0xEE);
    EXPECT_EQ(QLCSCharncpy(utf8.handle(), dest.data(), source.data(), 32767), 32767);
    EXPECT_EQ(QLCSCharncpy(utf8.handle(), dest.data(), source.data(), 32766), 32766);
}

} // namespace
