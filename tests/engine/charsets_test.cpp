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
        {"UTF-8", "US-ASCII", keep, OpenError::None, Subject::None}, // written through ICU
        {"US-ASCII", "UTF-16LE", dos, OpenError::Unsupported, Subject::LineEnd},
        {"UTF-8", "IBM037", dos, OpenError::Unsupported, Subject::LineEnd},
        {"UTF-8", "UTF-8", translit, OpenError::None, Subject::None},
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

namespace {

// Feeds every piece in turn (the last with `last`), switching the source
// to `switchTo` before piece `at`; the output, and the fault if one stops it.
struct Switched {
    std::string output;
    bool switched = false;
    const qlcs_engine::Fault *fault = nullptr;
};

Switched FeedSwitching(qlcs_engine::Converter &converter, const std::vector<std::string> &pieces, size_t at,
                       const char *switchTo)
{
    Switched got;
    char room[256];
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i == at) {
            got.switched = converter.SwitchSource(switchTo);
        }
        size_t taken = 0;
        for (;;) {
            const qlcs_engine::Result r = converter.Feed(pieces[i].data() + taken, pieces[i].size() - taken, room,
                                                         sizeof room, i + 1 == pieces.size());
            taken += r.consumed;
            got.output.append(room, r.written);
            if (r.status == qlcs_engine::Status::Fault) {
                got.fault = converter.fault();
                return got;
            }
            if (r.status != qlcs_engine::Status::OutputFull) {
                break;
            }
        }
    }
    return got;
}

} // namespace

// After an ASCII start, the rest read as another source in the same
// conversion: a CR before the change meets its LF after it, and a fault
// after it has its place in the whole input.
TEST(SwitchSource, ReadsOnAsTheNewSourceWithOffsetsAndLinesKept)
{
    qlcs_engine::Options dos;
    dos.lineEnd = qlcs_engine::LineEnd::Dos;
    struct Case {
        const char *to;
        const qlcs_engine::Options &options;
        std::vector<std::string> pieces;
        const char *switchTo;
        std::string output;
        int faultOffset; // -1: none
        uint64_t faultLine;
    };
    const Case cases[] = {
        {"UTF-8", dos, {"ab\r", "\n\x82\xa0\n"}, "Shift_JIS", "ab\r\n\xe3\x81\x82\r\n", -1, 0},
        {"UTF-8", qlcs_engine::Options(), {"one\ntwo ", "\x82\xa0\x82"}, "Shift_JIS", "one\ntwo \xe3\x81\x82", 10, 2},
        {"UTF-8", qlcs_engine::Options(), {"a\n", "\x1b$B$\"\x1b(B\n\x80"}, "ISO-2022-JP", "a\n\xe3\x81\x82\n", 11, 3},
        {"EUC-JP", qlcs_engine::Options(), {"x", "\xa4\xa2"}, "EUC-JP", "x\xa4\xa2", -1, 0},
    };
    ASSERT_TRUE(SharedPlugin().ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.switchTo) + " into " + c.to);
        qlcs_engine::Converter converter(SharedPlugin(), "UTF-8", c.to, c.options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        const Switched got = FeedSwitching(converter, c.pieces, 1, c.switchTo);
        EXPECT_TRUE(got.switched) << converter.error();
        EXPECT_EQ(got.output, c.output);
        ASSERT_EQ(got.fault != nullptr, c.faultOffset >= 0) << (got.fault ? got.fault->message : "");
        if (got.fault != nullptr) {
            EXPECT_EQ(got.fault->offset, uint64_t(c.faultOffset)) << got.fault->message;
            EXPECT_EQ(got.fault->line, c.faultLine) << got.fault->message;
        }
    }
}

// Where the bytes so far may not read the same in the new source, or it
// cannot take over, the change is refused and the conversion goes on.
TEST(SwitchSource, RefusedWhereTheTextSoFarMayNotReadTheSame)
{
    struct Case {
        const char *from;
        std::vector<std::string> pieces;
        const char *switchTo;
        std::string output;
    };
    const Case cases[] = {
        {"UTF-8", {"\xc3\xa9", "z"}, "Shift_JIS", "\xc3\xa9z"}, // a character above ASCII already read
        {"UTF-8", {"ab", "cd"}, "UTF-16LE", "abcd"},            // ASCII is not ASCII there
        {"UTF-8", {"ab", "cd"}, "IBM037", "abcd"},
        {"UTF-8", {"ab", "cd"}, "no-such-set", "abcd"},
        {"Shift_JIS", {"ab", "cd"}, "EUC-JP", "abcd"}, // only a UTF-8 or ASCII start changes
        {"UTF-8", {"ab"}, "Shift_JIS", "ab"},          // after the last piece
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.switchTo);
        qlcs_engine::Converter converter(SharedPlugin(), c.from, "UTF-8");
        ASSERT_TRUE(converter.ok()) << converter.error();
        const Switched got = FeedSwitching(converter, c.pieces, 1, c.switchTo);
        // A single piece was the last: the change comes after it.
        EXPECT_FALSE(c.pieces.size() > 1 ? got.switched : converter.SwitchSource(c.switchTo));
        EXPECT_NE(converter.error().find("cannot read on as"), std::string::npos) << converter.error();
        EXPECT_EQ(got.output, c.output);
        EXPECT_EQ(got.fault, nullptr);
    }
}

// The same change through the C interface.
TEST(SwitchSource, ThroughTheCInterface)
{
    qlcs_engine_options options;
    qlcs_engine_options_init(&options);
    options.plugin_path = QLCS_PLUGIN_PATH;
    qlcs_engine_converter *converter = nullptr;
    ASSERT_EQ(qlcs_engine_open("UTF-8", "UTF-8", &options, &converter, nullptr), QLCS_OPEN_OK);
    char room[16];
    char *out = room;
    size_t outLeft = sizeof room;
    const auto feed = [&](const char *text, int last) {
        const char *in = text;
        size_t inLeft = strlen(text);
        return qlcs_engine_feed(converter, &in, &inLeft, &out, &outLeft, last);
    };
    EXPECT_EQ(feed("ab", 0), QLCS_STATUS_INPUT_EMPTY);
    EXPECT_EQ(qlcs_engine_switch_source(converter, "UTF-16BE"), QLCS_STATUS_FAILED);
    EXPECT_EQ(qlcs_engine_switch_source(converter, "Shift_JIS"), QLCS_STATUS_INPUT_EMPTY);
    EXPECT_EQ(feed("\x82\xa0", 1), QLCS_STATUS_INPUT_EMPTY);
    EXPECT_EQ(std::string(room, out), "ab\xe3\x81\x82");
    qlcs_engine_close(converter);
    EXPECT_EQ(qlcs_engine_switch_source(nullptr, "Shift_JIS"), QLCS_STATUS_FAILED);
}
