// The string functions as a host reaches them: through the descriptor, on
// instances that CharSetInit opened, with our ICU services for every set but
// UTF-8.
#include <gtest/gtest.h>

#include "host_strings.h"
#include "text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mbtest::CString;
using mbtest::Host;

constexpr unsigned char M = 0xEE; // marker: a byte the function did not write
const char kBaseDir[] = QLCS_BUILD_DIR "/lib/";
constexpr long kNotFound = -1;

struct Step {
    short result;
    unsigned code;
};

struct Search {
    unsigned code;
    long first;
    long last;
};

// One character set, one sample text and what each function must make of it.
struct CharSetCase {
    const char *name;
    std::string text;
    std::vector<Step> walk;       // "nextchar" from position 0 until it returns 0
    unsigned charlen;
    std::vector<Search> searches; // "strchr" and "strrchr"
    unsigned strncpyLimit;
    std::vector<unsigned char> strncpyDest; // first 8 bytes of a marked destination
    unsigned charncpyCount;
    short charncpyResult;
    uint32_t charcatCode;
    std::vector<unsigned char> charcatAppended;
};

const CharSetCase kCases[] = {
    {"utf8", "A\xC3\xA9\xE3\x81\x82" "B",
     {{1, 0x41}, {2, 0xC3A9}, {3, 0xE38182}, {1, 0x42}, {0, 0}},
     4,
     {{0xE38182, 3, 3}, {0x81, kNotFound, kNotFound}, {0x42, 6, 6}, {0, 7, 7}},
     5, {'A', 0xC3, 0xA9, M, M, M, M, M},
     3, 6,
     0xE38182, {0xE3, 0x81, 0x82}},
    // "A", あ, ア (its trail byte is "A"), half-width ｱ.
    {"sjis", "A\x82\xA0\x83\x41\xB1",
     {{1, 0x41}, {2, 0x82A0}, {2, 0x8341}, {1, 0xB1}, {0, 0}},
     4,
     {{0x41, 0, 0}, {0x8341, 3, 3}, {0xA0, kNotFound, kNotFound}, {0xB1, 5, 5}},
     4, {'A', 0x82, 0xA0, M, M, M, M, M},
     2, 3,
     0x82A0, {0x82, 0xA0}},
    // "A", あ, half-width ｱ (0x8E 0xB1), then the JIS X 0212 character
    // 0x8F 0xB0 0xA1, which is stepped as 0x8F 0xB0 and a lead byte 0xA1 that
    // the terminator cuts short.
    {"eucjp", "A\xA4\xA2\x8E\xB1\x8F\xB0\xA1",
     {{1, 0x41}, {2, 0xA4A2}, {2, 0x8EB1}, {2, 0x8FB0}, {-2, 0xA1}, {0, 0}},
     5,
     {{0xA4A2, 1, 1}, {0x8EB1, 3, 3}, {0xA1, kNotFound, kNotFound}, {0xB1, kNotFound, kNotFound}},
     4, {'A', 0xA4, 0xA2, M, M, M, M, M},
     3, 5,
     0x8FB0A1, {0x8F, 0xB0, 0xA1}},
    // One byte per character, whatever the bytes.
    {"1252", "A\xC3\xA9" "B",
     {{1, 0x41}, {1, 0xC3}, {1, 0xA9}, {1, 0x42}, {0, 0xFFFFFFFF}},
     4,
     {{0xA9, 2, 2}, {0xC3, 1, 1}, {0xC3A9, 2, 2}, {0x141, 0, 0}, {0x100, 4, 4}},
     2, {'A', 0xC3, M, M, M, M, M, M},
     3, 3,
     0x1E9, {0xE9}},
};

class DescriptorStrings : public ::testing::TestWithParam<CharSetCase> {
protected:
    void SetUp() override { ASSERT_TRUE(Host::Get().loaded) << Host::Get().plugin.error(); }
    const mbtest::StringFunctions &fn() const { return Host::Get().functions; }
};

TEST_P(DescriptorStrings, WalkAndCount)
{
    const CharSetCase &c = GetParam();
    qlcs_host::CharSet charSet(Host::Get().functions, c.name, kBaseDir);
    ASSERT_TRUE(charSet.ok()) << c.name << ": CharSetInit " << charSet.status();
    auto text = CString(c.text);

    _CSetStrIteratorRec it = mbtest::Iterator(text.data(), 0);
    uint32_t position = 0;
    for (size_t i = 0; i < c.walk.size(); ++i) {
        unsigned current = 0xFFFFFFFF;
        const short currentResult = fn().currChar(charSet.handle(), &it, &current);
        EXPECT_EQ(it.position, position);
        unsigned code = 0xFFFFFFFF;
        EXPECT_EQ(fn().nextChar(charSet.handle(), &it, &code), c.walk[i].result) << "step " << i;
        EXPECT_EQ(code, c.walk[i].code) << "step " << i;
        // "currchar" saw the same character without moving; at the end it
        // reports 0 with the code 0 in both modes.
        EXPECT_EQ(currentResult, c.walk[i].result) << "step " << i;
        EXPECT_EQ(current, c.walk[i].result == 0 ? 0 : c.walk[i].code) << "step " << i;
        position = it.position;
    }
    EXPECT_EQ(it.position, c.text.size());

    unsigned count = 0;
    EXPECT_EQ(fn().charlen(charSet.handle(), text.data(), &count), 0);
    EXPECT_EQ(count, c.charlen);
}

TEST_P(DescriptorStrings, SearchByCode)
{
    const CharSetCase &c = GetParam();
    qlcs_host::CharSet charSet(Host::Get().functions, c.name, kBaseDir);
    ASSERT_TRUE(charSet.ok()) << c.name << ": CharSetInit " << charSet.status();
    auto text = CString(c.text);
    for (const Search &s : c.searches) {
        unsigned char *found = nullptr;
        EXPECT_EQ(fn().strchrFn(charSet.handle(), text.data(), s.code, &found), 0);
        EXPECT_EQ(found == nullptr ? kNotFound : found - text.data(), s.first) << std::hex << s.code;
        EXPECT_EQ(fn().strrchrFn(charSet.handle(), text.data(), s.code, &found), 0);
        EXPECT_EQ(found == nullptr ? kNotFound : found - text.data(), s.last) << std::hex << s.code;
    }
}

TEST_P(DescriptorStrings, CopyAndAppend)
{
    const CharSetCase &c = GetParam();
    qlcs_host::CharSet charSet(Host::Get().functions, c.name, kBaseDir);
    ASSERT_TRUE(charSet.ok()) << c.name << ": CharSetInit " << charSet.status();
    auto text = CString(c.text);

    std::vector<unsigned char> dest(8, M);
    EXPECT_EQ(fn().strncpyFn(charSet.handle(), dest.data(), text.data(), c.strncpyLimit), 0);
    EXPECT_EQ(dest, c.strncpyDest);

    // strncat takes what strncpy took, and terminates it.
    std::vector<unsigned char> appended = {'x', 0, M, M, M, M, M, M};
    EXPECT_EQ(fn().strncatFn(charSet.handle(), appended.data(), text.data(), c.strncpyLimit), 0);
    const size_t kept = std::find(c.strncpyDest.begin(), c.strncpyDest.end(), M) - c.strncpyDest.begin();
    std::vector<unsigned char> expected = {'x'};
    expected.insert(expected.end(), c.strncpyDest.begin(), c.strncpyDest.begin() + kept);
    expected.push_back(0);
    expected.resize(8, M);
    EXPECT_EQ(appended, expected);

    dest.assign(8, M);
    EXPECT_EQ(fn().charncpy(charSet.handle(), dest.data(), text.data(), c.charncpyCount), c.charncpyResult);
    EXPECT_TRUE(std::equal(text.begin(), text.begin() + c.charncpyResult, dest.begin()));
    EXPECT_EQ(dest[c.charncpyResult], M) << "no terminator";

    appended = {'x', 0, M, M, M, M, M, M};
    EXPECT_EQ(fn().charncat(charSet.handle(), appended.data(), text.data(), c.charncpyCount), 0);
    expected = {'x'};
    expected.insert(expected.end(), text.begin(), text.begin() + c.charncpyResult);
    expected.push_back(0);
    expected.resize(8, M);
    EXPECT_EQ(appended, expected);

    appended = {'x', 0, M, M, M, M, M, M};
    EXPECT_EQ(fn().charcat(charSet.handle(), appended.data(), c.charcatCode), 0);
    expected = {'x'};
    expected.insert(expected.end(), c.charcatAppended.begin(), c.charcatAppended.end());
    expected.push_back(0);
    expected.resize(8, M);
    EXPECT_EQ(appended, expected);
}

INSTANTIATE_TEST_SUITE_P(RealInstances, DescriptorStrings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CharSetCase> &info) {
                             return std::string("cs_") + info.param.name;
                         });

} // namespace
