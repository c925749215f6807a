// What each function asks of the services: one IsLeadByte per character
// start it visits in multibyte mode (no caching, none skipped below 0x80),
// nothing at all in single-byte mode, and nothing for UTF-8.
#include <gtest/gtest.h>

#include "call_cases.h"
#include "test_charsets.h"

#include <string>
#include <vector>

namespace {

using mbtest::CString;
using mbtest::TestCharSet;

// The exported functions themselves, as the descriptor holds them.
mbtest::StringFunctions Direct()
{
    mbtest::StringFunctions f;
    f.strncpyFn = QLCSStrncpy;
    f.strncatFn = QLCSStrncat;
    f.strchrFn = QLCSStrchr;
    f.strrchrFn = QLCSStrrchr;
    f.nextChar = QLCSNextChar;
    f.currChar = QLCSCurrChar;
    f.charlen = QLCSCharlen;
    f.charncpy = QLCSCharncpy;
    f.charncat = QLCSCharncat;
    f.charcat = QLCSCharcat;
    return f;
}

TEST(ServicesCalls, ShiftJisAsksOncePerCharacterStartVisited)
{
    for (const mbtest::CallCase &c : mbtest::CallCases()) {
        TestCharSet sjis = TestCharSet::Sjis();
        auto text = mbtest::CallText();
        c.call(Direct(), sjis.handle(), text.data());
        EXPECT_EQ(sjis.services().bytesAsked, c.sjisBytesAsked) << c.what;
        for (uint32_t id : sjis.services().idsAsked) {
            EXPECT_EQ(id, QLCS_CHARSET_SHIFT_JIS) << c.what;
        }
    }
}

TEST(ServicesCalls, SingleByteModeAndUtf8NeverCallTheServices)
{
    for (const mbtest::CallCase &c : mbtest::CallCases()) {
        // maxBytes 1 with a Shift-JIS id: still single-byte mode.
        TestCharSet singleByte = TestCharSet::WithLeads(1, 1, QLCS_CHARSET_SHIFT_JIS, mbtest::SjisLead);
        auto text = mbtest::CallText();
        c.call(Direct(), singleByte.handle(), text.data());
        EXPECT_EQ(singleByte.services().calls(), 0u) << c.what;

        // UTF-8 has no services object at all: a call would crash.
        TestCharSet utf8 = TestCharSet::Utf8();
        text = mbtest::CallText();
        c.call(Direct(), utf8.handle(), text.data());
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
