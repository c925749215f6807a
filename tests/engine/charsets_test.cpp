// The public names (<qlcs/charsets.hpp>) and the opening's own check, used
// through the public headers alone, as an embedder and qlconv use them.
#include <qlcs/charsets.hpp>
#include <qlcs/engine.h>
#include <qlcs/engine.hpp>

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

using qlcs_engine::CharSetInfo;
using qlcs_engine::OpenCheck;
using qlcs_engine::OpenError;

qlcs_host::Plugin &SharedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

// What the check refuses, a Converter refuses the same way, and only that.
TEST(CheckOpen, RefusesWhatOpeningRefusesWithItsKindAndMessage)
{
    using Subject = OpenCheck::Subject;
    qlcs_engine::Options keep, dos, translit, stray, longOne;
    dos.lineEnd = qlcs_engine::LineEnd::Dos;
    translit.policy = qlcs_engine::Policy::Translit;
    stray.replacement = "?"; // a replacement without replacing
    longOne.policy = qlcs_engine::Policy::Replace;
    longOne.replacement = std::string(17, '?');
    struct Case {
        const char *from, *to;
        const qlcs_engine::Options &options;
        OpenError error;
        Subject subject;
    };
    const Case cases[] = {
        {"Shift_JIS", "UTF-8", keep, OpenError::None, Subject::None},
        {"UTF-8", "EUC-JP", dos, OpenError::None, Subject::None},
        {"no-such-set", "also-none", keep, OpenError::UnknownName, Subject::Source}, // the source first
        {"UTF-8", "sjiss", keep, OpenError::UnknownName, Subject::Target},
        {"UTF-8", "US-ASCII", keep, OpenError::NoSuchPair, Subject::Target},
        {"US-ASCII", "UTF-16LE", dos, OpenError::Unsupported, Subject::LineEnd},
        {"UTF-8", "IBM037", dos, OpenError::Unsupported, Subject::LineEnd},
        {"UTF-8", "UTF-8", translit, OpenError::Unsupported, Subject::Options},
        {"UTF-8", "UTF-8", stray, OpenError::BadArgument, Subject::Options},
        {"UTF-8", "UTF-8", longOne, OpenError::BadArgument, Subject::Options},
    };
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    for (const Case &c : cases) {
        const OpenCheck check = qlcs_engine::CheckOpen(c.from, c.to, c.options);
        EXPECT_EQ(int(check.error), int(c.error)) << c.from << " " << c.to << ": " << check.message;
        EXPECT_EQ(int(check.subject), int(c.subject)) << c.from << " " << c.to;
        EXPECT_EQ(check.ok(), check.message.empty()) << c.from << " " << c.to;
        const qlcs_engine::Converter converter(SharedPlugin(), c.from, c.to, c.options);
        EXPECT_EQ(converter.ok(), check.ok()) << c.from << " " << c.to;
        if (!check.ok()) {
            EXPECT_EQ(int(converter.openError()), int(check.error)) << c.from << " " << c.to;
            EXPECT_EQ(converter.error(), check.message);
        }
    }
    // A source still to be told: the target and the options alone.
    EXPECT_TRUE(qlcs_engine::CheckOpen(nullptr, "UTF-8", dos).ok());
    EXPECT_EQ(int(qlcs_engine::CheckOpen(nullptr, "UTF-16", dos).subject), int(Subject::LineEnd));
    EXPECT_EQ(int(qlcs_engine::CheckOpen(nullptr, nullptr).error), int(OpenError::BadArgument));
}

// A set as a user counts it, whatever the plug-in's table says, and what a
// target can be asked to do.
TEST(FindCharSet, DescribesTheSetOfAnySpelling)
{
    struct Case {
        const char *typed, *canonical, *around;
        unsigned minBytes, maxBytes, unitBytes;
        bool writable, lineEndsRewritable, alwaysMarks, lmbcs;
    };
    const Case cases[] = {
        {"utf-8", "utf8", nullptr, 1, 4, 1, true, true, false, false},
        {"Shift_JIS", "sjis", nullptr, 1, 2, 1, true, true, false, false},
        {"utf16le", "UTF-16LE", "unicode", 2, 4, 2, true, false, false, false},
        {"UTF-16", "UTF-16", "unicode", 2, 4, 2, true, false, true, false},
        {"ascii", "US-ASCII", "utf8", 1, 1, 1, false, true, false, false},
        {"csISO2022JP", "ISO-2022-JP", "eucjp", 1, 3, 1, true, true, false, false},
        {"lmbcs_1", "lmbcs_1", nullptr, 1, 3, 1, true, false, false, true},
    };
    for (const Case &c : cases) {
        CharSetInfo set;
        ASSERT_TRUE(qlcs_engine::FindCharSet(c.typed, &set)) << c.typed;
        EXPECT_STREQ(set.canonical, c.canonical) << c.typed;
        EXPECT_STREQ(set.name, c.canonical) << c.typed;
        EXPECT_STREQ(set.around != nullptr ? set.around : "(none)", c.around != nullptr ? c.around : "(none)")
            << c.typed;
        EXPECT_EQ(set.minBytes, c.minBytes) << c.typed;
        EXPECT_EQ(set.maxBytes, c.maxBytes) << c.typed;
        EXPECT_EQ(set.unitBytes, c.unitBytes) << c.typed;
        EXPECT_TRUE(set.readable) << c.typed;
        EXPECT_EQ(set.writable, c.writable) << c.typed;
        EXPECT_EQ(set.lineEndsRewritable, c.lineEndsRewritable) << c.typed;
        EXPECT_EQ(set.alwaysMarks, c.alwaysMarks) << c.typed;
        EXPECT_EQ(set.lmbcsGroup != 0, c.lmbcs) << c.typed;
    }
    CharSetInfo set;
    EXPECT_FALSE(qlcs_engine::FindCharSet("sjiss", &set));
    EXPECT_FALSE(qlcs_engine::FindCharSet(nullptr, &set));
    // The suggestions, in C as in C++; none for a name far from all.
    const std::string nearest = qlcs_engine::NearestNames("sjiss");
    EXPECT_EQ(nearest.find("Shift_JIS"), 0u) << nearest;
    char names[64];
    ASSERT_EQ(qlcs_engine_nearest_names("sjiss", names, sizeof names), nearest.size() + 1);
    EXPECT_EQ(names, nearest);
    EXPECT_EQ(qlcs_engine_nearest_names("sjiss", names, 2), nearest.size() + 1); // the room it needs
    EXPECT_EQ(qlcs_engine_nearest_names(std::string(100, 'x').c_str(), names, sizeof names), 0u);
    EXPECT_EQ(qlcs_engine_nearest_names(nullptr, names, sizeof names), 0u);
}

// The list: the plug-in's names, then the others; each name resolves to
// its set; the C list is the same one, field by field.
TEST(CharSetAt, ListsEveryNameAsResolutionSeesIt)
{
    CharSetInfo set;
    size_t count = 0;
    bool aliases = false;
    for (; qlcs_engine::CharSetAt(count, &set); ++count) {
        EXPECT_TRUE(!aliases || set.alias) << set.name << ": a plug-in name after the other names";
        aliases = aliases || set.alias;
        CharSetInfo found;
        ASSERT_TRUE(qlcs_engine::FindCharSet(set.name, &found)) << set.name;
        EXPECT_STREQ(found.canonical, set.canonical) << set.name;
        EXPECT_EQ(found.charSetId, set.charSetId) << set.name;
        EXPECT_EQ(found.writable, set.writable) << set.name;
        qlcs_engine_charset_info info;
        ASSERT_EQ(qlcs_engine_charset(count, &info), 1);
        EXPECT_STREQ(info.name, set.name);
        EXPECT_STREQ(info.canonical, set.canonical);
        EXPECT_EQ(info.is_alias != 0, set.alias) << set.name;
        EXPECT_EQ(info.min_bytes, set.minBytes) << set.name;
        EXPECT_EQ(info.max_bytes, set.maxBytes) << set.name;
        EXPECT_EQ(info.writable != 0, set.writable) << set.name;
        EXPECT_EQ(info.line_ends_rewritable != 0, set.lineEndsRewritable) << set.name;
    }
    EXPECT_TRUE(aliases);
    EXPECT_GT(count, 20u);
    qlcs_engine_charset_info info;
    EXPECT_EQ(qlcs_engine_charset(count, &info), 0);
    EXPECT_FALSE(qlcs_engine::CharSetAt(count, nullptr));
}

TEST(HexBytes, ShowsAtMostSoManyPairs)
{
    const uint8_t bytes[] = {0xE3, 0x81, 0x82, 0x00, 0x7F};
    EXPECT_EQ(qlcs_engine::HexBytes(bytes, 2), "E3 81");
    EXPECT_EQ(qlcs_engine::HexBytes(bytes, 5, 3), "E3 81 82 ...");
    EXPECT_EQ(qlcs_engine::HexBytes(bytes, 0), "");
}

} // namespace
