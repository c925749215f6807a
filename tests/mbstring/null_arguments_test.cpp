// The string functions given a null pointer where they need a string, a
// destination, an iterator or an out parameter, through the descriptor on
// instances that CharSetInit opened: each is refused with QLCS_FAILED, and
// nothing it was given is written (destination, out parameter, iterator).
#include <gtest/gtest.h>

#include "host_strings.h"
#include "text.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using mbtest::Host;

constexpr unsigned char M = 0xEE; // marker: a byte the function did not write
const char kBaseDir[] = QLCS_BUILD_DIR "/lib/";

// What a call may reach: a terminated text, a marked destination, an
// iterator over the text and out parameters holding markers.
struct Arguments {
    std::vector<unsigned char> text = mbtest::CString("A\xC3\xA9" "B");
    std::vector<unsigned char> dest = std::vector<unsigned char>(16, M);
    _CSetStrIteratorRec it = mbtest::Iterator(text.data(), 1);
    unsigned code = 0xC0DE;
    unsigned count = 0xC0DE;
    unsigned char marker = M;
    unsigned char *found = &marker;
};

struct NullCase {
    const char *what;
    std::function<short(const qlcs_host::Functions &, _CharSet *, Arguments &)> call;
};

const NullCase kNullCases[] = {
    {"strncpy, null source", [](auto &f, auto *h, Arguments &a) { return f.strncpyFn(h, a.dest.data(), nullptr, 8); }},
    {"strncpy, null destination", [](auto &f, auto *h, Arguments &a) { return f.strncpyFn(h, nullptr, a.text.data(), 8); }},
    {"strncat, null source", [](auto &f, auto *h, Arguments &a) { return f.strncatFn(h, a.dest.data(), nullptr, 8); }},
    {"strncat, null destination", [](auto &f, auto *h, Arguments &a) { return f.strncatFn(h, nullptr, a.text.data(), 8); }},
    {"charncpy, null source", [](auto &f, auto *h, Arguments &a) { return f.charncpy(h, a.dest.data(), nullptr, 2); }},
    {"charncpy, null destination", [](auto &f, auto *h, Arguments &a) { return f.charncpy(h, nullptr, a.text.data(), 2); }},
    {"charncat, null source", [](auto &f, auto *h, Arguments &a) { return f.charncat(h, a.dest.data(), nullptr, 2); }},
    {"charncat, null destination", [](auto &f, auto *h, Arguments &a) { return f.charncat(h, nullptr, a.text.data(), 2); }},
    {"charcat, null string", [](auto &f, auto *h, Arguments &) { return f.charcat(h, nullptr, 0x41); }},
    {"strchr, null string", [](auto &f, auto *h, Arguments &a) { return f.strchrFn(h, nullptr, 0x41, &a.found); }},
    {"strchr, null string and code 0", [](auto &f, auto *h, Arguments &a) { return f.strchrFn(h, nullptr, 0, &a.found); }},
    {"strchr, null result", [](auto &f, auto *h, Arguments &a) { return f.strchrFn(h, a.text.data(), 0x41, nullptr); }},
    {"strrchr, null string", [](auto &f, auto *h, Arguments &a) { return f.strrchrFn(h, nullptr, 0x41, &a.found); }},
    {"strrchr, null result", [](auto &f, auto *h, Arguments &a) { return f.strrchrFn(h, a.text.data(), 0x41, nullptr); }},
    {"charlen, null string", [](auto &f, auto *h, Arguments &a) { return f.charlen(h, nullptr, &a.count); }},
    {"charlen, null count", [](auto &f, auto *h, Arguments &a) { return f.charlen(h, a.text.data(), nullptr); }},
    {"nextchar, null iterator", [](auto &f, auto *h, Arguments &a) { return f.nextChar(h, nullptr, &a.code); }},
    {"nextchar, null iterator string",
     [](auto &f, auto *h, Arguments &a) {
         a.it.string = nullptr;
         return f.nextChar(h, &a.it, &a.code);
     }},
    {"nextchar, null code", [](auto &f, auto *h, Arguments &a) { return f.nextChar(h, &a.it, nullptr); }},
    {"currchar, null iterator", [](auto &f, auto *h, Arguments &a) { return f.currChar(h, nullptr, &a.code); }},
    {"currchar, null iterator string",
     [](auto &f, auto *h, Arguments &a) {
         a.it.string = nullptr;
         return f.currChar(h, &a.it, &a.code);
     }},
    {"currchar, null code", [](auto &f, auto *h, Arguments &a) { return f.currChar(h, &a.it, nullptr); }},
};

// UTF-8 by its table, Shift-JIS through the services, windows-1252 byte by byte.
class NullArguments : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { ASSERT_TRUE(Host::Get().loaded) << Host::Get().plugin.error(); }
};

TEST_P(NullArguments, AreRefusedAndNothingIsWritten)
{
    const qlcs_host::Functions &f = Host::Get().functions;
    qlcs_host::CharSet charSet(f, GetParam(), kBaseDir);
    ASSERT_TRUE(charSet.ok()) << GetParam() << ": CharSetInit " << charSet.status();
    for (const NullCase &c : kNullCases) {
        SCOPED_TRACE(c.what);
        Arguments a;
        const Arguments before = a;
        EXPECT_EQ(c.call(f, charSet.handle(), a), QLCS_FAILED);
        EXPECT_EQ(a.text, before.text);
        EXPECT_EQ(a.dest, before.dest);
        EXPECT_EQ(a.it.position, before.it.position);
        EXPECT_EQ(a.code, before.code);
        EXPECT_EQ(a.count, before.count);
        EXPECT_EQ(a.found, &a.marker);
        EXPECT_EQ(a.marker, M);
    }
    // The handle is as it was: the functions still work on it.
    auto text = mbtest::CString("ab");
    unsigned count = 0;
    EXPECT_EQ(f.charlen(charSet.handle(), text.data(), &count), 0);
    EXPECT_EQ(count, 2u);
}

INSTANTIATE_TEST_SUITE_P(RealInstances, NullArguments, ::testing::Values("utf8", "sjis", "1252"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string("cs_") + info.param;
                         });

} // namespace
