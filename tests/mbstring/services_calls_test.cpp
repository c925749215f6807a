// What each function asks of the services: one IsLeadByte per character
// start it visits in multibyte mode (no caching, none skipped below 0x80),
// nothing at all in single-byte mode, and nothing for UTF-8.
#include <gtest/gtest.h>

#include "test_charsets.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using mbtest::CString;
using mbtest::TestCharSet;

// "A", 0x82 0xA0, 0xB1, "A": four characters in Shift-JIS, five bytes.
const std::string kSjisText = "A\x82\xA0\xB1" "A";

struct CallCase {
    const char *what;
    std::function<void(_CharSet *, std::vector<unsigned char> &text)> call;
    std::vector<unsigned> sjisBytesAsked;
};

std::vector<CallCase> Cases()
{
    return {
        {"charlen", [](_CharSet *h, auto &t) { unsigned n; QLCSCharlen(h, t.data(), &n); }, {0x41, 0x82, 0xB1, 0x41}},
        {"strchr, found at the second character",
         [](_CharSet *h, auto &t) { unsigned char *r; QLCSStrchr(h, t.data(), 0x82A0, &r); }, {0x41, 0x82}},
        {"strchr, not found", [](_CharSet *h, auto &t) { unsigned char *r; QLCSStrchr(h, t.data(), 0x99, &r); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"strrchr", [](_CharSet *h, auto &t) { unsigned char *r; QLCSStrrchr(h, t.data(), 0x41, &r); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"strchr, code 0", [](_CharSet *h, auto &t) { unsigned char *r; QLCSStrchr(h, t.data(), 0, &r); }, {}},
        {"nextchar, whole walk",
         [](_CharSet *h, auto &t) {
             _CSetStrIteratorRec it = mbtest::Iterator(t.data(), 0);
             unsigned code;
             while (QLCSNextChar(h, &it, &code) > 0) {
             }
         },
         {0x41, 0x82, 0xB1, 0x41}},
        {"currchar", [](_CharSet *h, auto &t) { _CSetStrIteratorRec it = mbtest::Iterator(t.data(), 1); unsigned c; QLCSCurrChar(h, &it, &c); },
         {0x82}},
        {"strncpy, limit 3",
         [](_CharSet *h, auto &t) { unsigned char d[16]; QLCSStrncpy(h, d, t.data(), 3); }, {0x41, 0x82}},
        {"strncat, limit 100",
         [](_CharSet *h, auto &t) { unsigned char d[16] = {}; QLCSStrncat(h, d, t.data(), 100); },
         {0x41, 0x82, 0xB1, 0x41}},
        {"charncpy, 2 characters",
         [](_CharSet *h, auto &t) { unsigned char d[16]; QLCSCharncpy(h, d, t.data(), 2); }, {0x41, 0x82}},
        {"charncat, 3 characters",
         [](_CharSet *h, auto &t) { unsigned char d[16] = {}; QLCSCharncat(h, d, t.data(), 3); }, {0x41, 0x82, 0xB1}},
        {"charcat", [](_CharSet *h, auto &t) { QLCSCharcat(h, t.data(), 0x41); }, {}},
    };
}

TEST(ServicesCalls, ShiftJisAsksOncePerCharacterStartVisited)
{
    for (const CallCase &c : Cases()) {
        TestCharSet sjis = TestCharSet::Sjis();
        auto text = CString(kSjisText);
        text.resize(32, 0); // room for charcat
        c.call(sjis.handle(), text);
        EXPECT_EQ(sjis.services().bytesAsked, c.sjisBytesAsked) << c.what;
        for (uint32_t id : sjis.services().idsAsked) {
            EXPECT_EQ(id, kCharSetSjis) << c.what;
        }
    }
}

TEST(ServicesCalls, SingleByteModeAndUtf8NeverCallTheServices)
{
    for (const CallCase &c : Cases()) {
        // maxBytes 1 with a Shift-JIS id: still single-byte mode.
        TestCharSet singleByte = TestCharSet::WithLeads(1, 1, kCharSetSjis, mbtest::SjisLead);
        auto text = CString(kSjisText);
        text.resize(32, 0);
        c.call(singleByte.handle(), text);
        EXPECT_EQ(singleByte.services().calls(), 0u) << c.what;

        // UTF-8 has no services object at all: a call would crash.
        TestCharSet utf8 = TestCharSet::Utf8();
        auto utf8Text = CString("A\xC3\xA9" "B");
        utf8Text.resize(32, 0);
        c.call(utf8.handle(), utf8Text);
    }
}

TEST(ServicesCalls, AHandleWithoutAnInstanceFailsAndWritesNothing)
{
    _CSetHostRecord record{};
    _CharSet handle{};
    handle.hostRecord = &record;
    auto text = CString("abc");
    const auto before = text;
    unsigned char dest[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    unsigned char *found = dest;
    unsigned count = 7;
    _CSetStrIteratorRec it = mbtest::Iterator(text.data(), 0);
    EXPECT_EQ(QLCSStrncpy(&handle, dest, text.data(), 3), QLCS_FAILED);
    EXPECT_EQ(QLCSStrncat(&handle, dest, text.data(), 3), QLCS_FAILED);
    EXPECT_EQ(QLCSCharncpy(&handle, dest, text.data(), 3), QLCS_FAILED);
    EXPECT_EQ(QLCSCharncat(&handle, dest, text.data(), 3), QLCS_FAILED);
    EXPECT_EQ(QLCSCharcat(&handle, text.data(), 0x41), QLCS_FAILED);
    EXPECT_EQ(QLCSStrchr(&handle, text.data(), 0x41, &found), QLCS_FAILED);
    EXPECT_EQ(QLCSStrrchr(&handle, text.data(), 0x41, &found), QLCS_FAILED);
    EXPECT_EQ(QLCSCharlen(&handle, text.data(), &count), QLCS_FAILED);
    EXPECT_EQ(QLCSNextChar(&handle, &it, &count), QLCS_FAILED);
    EXPECT_EQ(QLCSCurrChar(&handle, &it, &count), QLCS_FAILED);
    EXPECT_EQ(QLCSCharlen(nullptr, text.data(), &count), QLCS_FAILED);
    EXPECT_EQ(dest[0], 0xEE);
    EXPECT_EQ(found, dest);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(it.position, 0u);
    EXPECT_EQ(text, before);
}

} // namespace
