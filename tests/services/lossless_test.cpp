// Nothing is lost without a word: a character the target lacks becomes the
// target's replacement on both paths (the tables and ICU), default-ignorable
// characters included, and it does so through "MapString" too, so that
// qlconv's strict mode stops on it.
#include "services/iconv_peer.h"
#include "services/services_fixture.h"

#include "../services/qlutil_ext.h"
#include "../byterules/scalar_codec.h"

#include <qlcs/host.hpp>

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace services_test {
namespace {

constexpr uint32_t kShiftJis = 1, kGbk = 2, kBig5 = 3, kKsc = 4, kCp1252 = 7, kCp1255 = 10, kCp437 = 25,
                   kEbcdic037 = 46, kUtf16 = 51, kUtf8 = 53, kEucJp = 66, kKoi8R = 73;

// The default-ignorable characters people meet in text: zero-width space and
// joiners, word joiner, byte-order mark, a variation selector, soft hyphen,
// combining grapheme joiner, Mongolian vowel separator, Hangul fillers, and
// the left-to-right and right-to-left marks.
const uint32_t kIgnorables[] = {0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0xFE0F, 0x00AD,
                                0x034F, 0x180E, 0x115F, 0x3164, 0x200E, 0x200F};

// UTF-16 units as the services read and write them (id 51): in the
// machine's byte order.
Bytes Units(std::initializer_list<uint16_t> units)
{
    Bytes bytes;
    for (uint16_t unit : units) {
        const unsigned char *lying = reinterpret_cast<const unsigned char *>(&unit);
        bytes.insert(bytes.end(), lying, lying + sizeof unit);
    }
    return bytes;
}

std::string Utf8(uint32_t c)
{
    unsigned char bytes[4];
    return std::string(reinterpret_cast<const char *>(bytes), qlutil::codec::EncodeUtf8(c, bytes));
}

// Runs qlconv with the options on input as a user runs it; the exit status
// (-1 when it did not exit), and what it wrote to its standard output.
int RunQlconv(const std::string &options, const std::string &input, std::string *written)
{
    char path[] = "/tmp/qlcs-lossless-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return -1;
    }
    close(fd);
    const std::string command = std::string(QLCS_BUILD_DIR "/bin/qlconv ") + options + " > " + path + " 2>/dev/null";
    int status = -1;
    if (FILE *pipe = popen(command.c_str(), "w")) {
        fwrite(input.data(), 1, input.size(), pipe);
        status = pclose(pipe);
    }
    written->clear();
    if (FILE *file = fopen(path, "rb")) {
        char buffer[256];
        written->assign(buffer, fread(buffer, 1, sizeof buffer, file));
        fclose(file);
    }
    unlink(path);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One object on the tables, one on ICU alone, both selected to target.
struct BothPaths {
    explicit BothPaths(uint32_t target)
    {
        tables.Select(target);
        icu.Select(target);
        QlutilIcuOnlyOf(icu.get())(icu.get(), 1);
    }
    Services tables, icu;
};

// Each ignorable between two letters, into every kind of set: two-byte sets,
// EUC-JP, single-byte Latin, Cyrillic, Hebrew, IBM PC and EBCDIC. Where the
// set holds the character (the soft hyphen of cp1252, the marks of cp1255,
// the filler and soft hyphen of cp949) it is written as glibc iconv writes
// it; everywhere else it is the target's replacement, for each replacement a
// caller passes, on both paths.
TEST(NothingLost, IgnorablesTheTargetLacksAreReplaced)
{
    struct Target {
        uint32_t id;
        const char *iconvName;
    };
    const Target targets[] = {{kShiftJis, "CP932"}, {kEucJp, "EUC-JP"},  {kGbk, "GBK"},         {kBig5, "CP950"},
                              {kKsc, "CP949"},      {kCp1252, "CP1252"}, {kCp1255, "CP1255"},   {kKoi8R, "KOI8-R"},
                              {kCp437, "IBM437"},   {kEbcdic037, "IBM037"}};
    for (const Target &target : targets) {
        BothPaths paths(target.id);
        for (int replacement : {'?', '~'}) {
            const Bytes substituted = paths.tables.Convert(kUtf8, {'a', static_cast<unsigned char>(replacement), 'b'},
                                                           nullptr, 0, nullptr, replacement);
            ASSERT_EQ(substituted.size(), 3u) << target.iconvName;
            for (uint32_t c : kIgnorables) {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << c << " into " << target.iconvName
                                                << " with replacement " << char(replacement));
                // Appended in steps: GCC 12 at -O3 warns falsely (-Wrestrict)
                // on a chain of string additions.
                std::string text = "a";
                text += Utf8(c);
                text += 'b';
                const Bytes input = ToBytes(text);
                int tableStatus = 0, icuStatus = 0;
                const Bytes viaTables = paths.tables.Convert(kUtf8, input, &tableStatus, 0, nullptr, replacement);
                const Bytes viaIcu = paths.icu.Convert(kUtf8, input, &icuStatus, 0, nullptr, replacement);
                EXPECT_NE(tableStatus, 0);
                EXPECT_EQ(viaTables, viaIcu);
                const auto peer = IconvConvert("UTF-8", target.iconvName, input);
                EXPECT_EQ(viaTables, peer ? *peer : substituted);
            }
        }
    }
}

// The same characters read from a set that has them and written into one
// that has not: the soft hyphen of cp1252 and the marks of cp1255 into
// Shift-JIS, KOI8-R and EBCDIC.
TEST(NothingLost, IgnorablesReadFromOneSetAreReplacedInAnother)
{
    struct Row {
        uint32_t source;
        Bytes input;
        uint32_t target;
        Bytes expected;
    };
    const Row rows[] = {
        {kCp1252, {'a', 0xAD, 'b'}, kShiftJis, {'a', '?', 'b'}},
        {kCp1252, {'a', 0xAD, 'b'}, kKoi8R, {'a', '?', 'b'}},
        {kCp1252, {'a', 0xAD, 'b'}, kEbcdic037, {0x81, 0xCA, 0x82}}, // cp037 holds the soft hyphen
        {kCp1255, {'a', 0xFD, 0xFE, 'b'}, kShiftJis, {'a', '?', '?', 'b'}},
        {kCp1255, {'a', 0xFD, 0xFE, 'b'}, kKoi8R, {'a', '?', '?', 'b'}},
        {kCp1255, {'a', 0xFD, 'b'}, kEbcdic037, {0x81, 0x6F, 0x82}},
        {kUtf16, Units({'a', 0xFEFF, 'b'}), kEucJp, {'a', '?', 'b'}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "from " << row.source << " into " << row.target);
        BothPaths paths(row.target);
        EXPECT_EQ(paths.tables.Convert(row.source, row.input), row.expected);
        EXPECT_EQ(paths.icu.Convert(row.source, row.input), row.expected);
    }
}

// Through the plug-in as a host calls it: the replacement is in the output.
TEST(NothingLost, MapStringWritesTheReplacementOfAnIgnorable)
{
    static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    (void)held;
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    struct Row {
        const char *source, *target;
        std::string input, expected;
    };
    const Row rows[] = {
        {"utf8", "sjis", "a\u200Bb\uFEFFc", "a?b?c"},
        {"utf8", "koi8-r", "\u0416\u00AD\u0416", "\xF6?\xF6"},
        {"utf8", "gbk", "x\u2060y", "x?y"},
        {"1252", "big5", "soft\xADhyphen", "soft?hyphen"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.source << " to " << row.target);
        qlcs_host::CharSet source(plugin, row.source);
        ASSERT_TRUE(source.ok());
        qlcs_host::Mapping mapping(source, row.target);
        ASSERT_TRUE(mapping.ok()) << mapping.error();
        std::string output;
        EXPECT_TRUE(mapping.Convert(row.input, output).ok());
        EXPECT_EQ(output, row.expected);
    }
}

// qlconv run as a user runs it: strict mode stops on the ignorable (exit
// status 1) with the text before it written, and -c replaces it and counts
// it (exit status 0).
TEST(NothingLost, QlconvStopsOnAnIgnorableUnlessAskedToReplace)
{
    struct Row {
        const char *options;
        int exitStatus;
        const char *output;
    };
    const Row rows[] = {
        {"-f UTF-8 -t Shift_JIS", 1, "a"},
        {"-c -s -f UTF-8 -t Shift_JIS", 0, "a?b"},
        {"-f UTF-8 -t KOI8-R", 1, "a"},
        {"-f WINDOWS-1252 -t EUC-JP", 1, "a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.options);
        const std::string input = std::string(row.options).find("1252") != std::string::npos ? "a\xAD" "b"
                                                                                               : "a\u200B" "b";
        std::string written;
        EXPECT_EQ(RunQlconv(row.options, input, &written), row.exitStatus);
        EXPECT_EQ(written, row.output);
    }
}

} // namespace
} // namespace services_test

namespace services_test {
namespace {

constexpr uint32_t kLmbcs = 50;

// An object selected to LMBCS that writes the given group.
bool SelectLmbcsTarget(Services &services, uint32_t group)
{
    services.Select(kLmbcs);
    return QlutilLmbcsTargetGroupOf(services.get())(services.get(), group) != 0;
}

// Every LMBCS group as a target: a character of the group's own code page
// is written without a group byte (two bytes for the double-byte groups), é
// with group 1's byte unless the group is group 1, and both read back in
// that group. The group values are those the plug-in stores for "lmbcs_1"
// ... "lmbcs_19".
struct LmbcsGroupRow {
    uint32_t group;
    const char *own;
    Bytes ownBytes;
};
const LmbcsGroupRow kLmbcsGroupRows[] = {
    {28, "\u00E9", {0x82}},       // lmbcs_1, cp850
    {29, "\u03B1", {0xD6}},       // lmbcs_2, cp851
    {10, "\u05D0", {0xE0}},       // lmbcs_3, cp1255
    {11, "\u0627", {0xC7}},       // lmbcs_4, cp1256
    {6, "\u0416", {0xC6}},        // lmbcs_5, cp1251
    {30, "\u0159", {0xFD}},       // lmbcs_6, cp852
    {9, "\u011F", {0xF0}},        // lmbcs_8, cp1254
    {41, "\u0E01", {0xA1}},       // lmbcs_11, cp874
    {1, "\u65E5", {0x93, 0xFA}},  // lmbcs_16, Shift-JIS
    {4, "\uD55C", {0xC7, 0xD1}},  // lmbcs_17, KS C
    {3, "\u3105", {0xA3, 0x74}},  // lmbcs_18, Big5
    {2, "\u7B80", {0xBC, 0xF2}},  // lmbcs_19, GBK
};

TEST(LmbcsGroups, EachGroupWritesItselfAndReadsBack)
{
    for (const LmbcsGroupRow &row : kLmbcsGroupRows) {
        SCOPED_TRACE(testing::Message() << "group " << row.group);
        Services into, back;
        ASSERT_TRUE(SelectLmbcsTarget(into, row.group));
        back.Select(kUtf8, row.group);
        // Built as a string: GCC 12 at -O3 warns falsely (-Warray-bounds) on
        // inserts into a short vector.
        std::string expectedText = "caf";
        expectedText.append(row.ownBytes.begin(), row.ownBytes.end());
        if (row.group != 28) {
            expectedText += "\x01\x82";
        }
        const Bytes expected = ToBytes(expectedText);
        std::string text = "caf";
        text += row.own;
        if (row.group != 28) {
            text += "\u00E9";
        }
        int status = 0;
        const Bytes written = into.Convert(kUtf8, ToBytes(text), &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(back.Convert(kLmbcs, written), ToBytes(text));
    }
}

// LMBCS into LMBCS: lmbcsGroup holds the source's group, the target writes
// its own. The issue's text: caf, é and ä of group 1 into group 16.
TEST(LmbcsGroups, SourceAndTargetGroupsAreApart)
{
    struct Row {
        uint32_t sourceGroup, targetGroup;
        Bytes input, expected;
    };
    const Row rows[] = {
        {28, 1, {'c', 'a', 'f', 0x82, 0x84}, {'c', 'a', 'f', 0x01, 0x82, 0x01, 0x84}},
        {1, 28, {'c', 'a', 'f', 0x01, 0x82, 0x93, 0xFA}, {'c', 'a', 'f', 0x82, 0x10, 0x93, 0xFA}},
        {6, 29, {0xC6, 0x02, 0xD6}, {0x05, 0xC6, 0xD6}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "group " << row.sourceGroup << " into " << row.targetGroup);
        Services services;
        ASSERT_TRUE(SelectLmbcsTarget(services, row.targetGroup));
        services.get()->lmbcsGroup = row.sourceGroup;
        EXPECT_EQ(services.Convert(kLmbcs, row.input), row.expected);
    }
}

// A group that cannot be written is refused, and the object then converts
// nothing rather than write another group; SetCharSet starts afresh. An
// object that was never given a group writes the one in lmbcsGroup, as
// before.
TEST(LmbcsGroups, AGroupWithoutAConverterIsRefused)
{
    for (uint32_t group : {51u, 0u, 5u, 99u}) {
        SCOPED_TRACE(testing::Message() << "group " << group);
        Services services;
        EXPECT_FALSE(SelectLmbcsTarget(services, group));
        int status = 1;
        EXPECT_EQ(services.Convert(kUtf8, ToBytes("caf\u00E9"), &status), Bytes{});
        EXPECT_EQ(status, 0);
        services.Select(kLmbcs, 28);
        EXPECT_EQ(services.Convert(kUtf8, ToBytes("caf\u00E9"), &status), (Bytes{'c', 'a', 'f', 0x82}));
    }
    Services notLmbcs;
    notLmbcs.Select(kShiftJis);
    EXPECT_EQ(QlutilLmbcsTargetGroupOf(notLmbcs.get())(notLmbcs.get(), 1), 0);
    EXPECT_EQ(notLmbcs.Convert(kUtf8, ToBytes("\u65E5")), (Bytes{0x93, 0xFA}));
    Services unnamed;
    unnamed.Select(kLmbcs, 1);
    EXPECT_EQ(unnamed.Convert(kUtf8, ToBytes("\u65E5")), (Bytes{0x93, 0xFA}));
}

// LMBCS's Unicode group (0x14 and a UTF-16 unit, high byte first) can carry
// half a surrogate pair; alone it is no character and becomes the
// replacement, into LMBCS as into every other set. A whole pair passes.
TEST(LmbcsGroups, ALoneSurrogateOfTheUnicodeGroupIsReplaced)
{
    struct Row {
        uint32_t target;
        Bytes input, expected;
    };
    const Row rows[] = {
        {kLmbcs, {0x14, 0xD8, 0x58, 0x14, 0xDD}, {'?', '?'}}, // then a cut-off unit
        {kLmbcs, {0x14, 0xD8, 0x58, 'A'}, {'?', 'A'}},
        {kLmbcs, {'A', 0x14, 0xDC, 0x00}, {'A', '?'}},
        // (A unit whose low byte is 0 is written 0x14 0xF6 and its high byte.)
        {kLmbcs, {0x14, 0xD8, 0x58, 0x14, 0xDC, 0x00}, {0x14, 0xD8, 0x58, 0x14, 0xF6, 0xDC}},
        {kUtf8, {0x14, 0xD8, 0x58, 0x14, 0xDC, 0x00}, ToBytes("\U00026000")},
        {kUtf8, {0x14, 0xD8, 0x58, 'A'}, {'?', 'A'}},
        {kUtf16, {0x14, 0xDB, 0xFF}, Units({'?'})},
    };
    for (const Row &row : rows) {
        Services services;
        services.Select(row.target, 28);
        int status = 0;
        EXPECT_EQ(services.Convert(kLmbcs, row.input, &status), row.expected);
        EXPECT_NE(status, 0);
    }
}

} // namespace
} // namespace services_test

namespace services_test {
namespace {

// The plug-in's LMBCS names against the services' group rows: "lmbcs_N" as
// a source reads the unprefixed bytes of group N's own code page, so a name
// tied to the wrong group, or a group row to the wrong converter, shows.
// "lmbcs_20" (the Unicode group) reads as group 1.
TEST(LmbcsGroups, EachLmbcsNameReadsItsOwnGroup)
{
    static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    (void)held;
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    const char *const names[] = {"lmbcs_1",  "lmbcs_2",  "lmbcs_3",  "lmbcs_4",  "lmbcs_5",  "lmbcs_6",
                                 "lmbcs_8",  "lmbcs_11", "lmbcs_16", "lmbcs_17", "lmbcs_18", "lmbcs_19"};
    static_assert(sizeof names / sizeof names[0] == sizeof kLmbcsGroupRows / sizeof kLmbcsGroupRows[0]);
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        SCOPED_TRACE(names[i]);
        qlcs_host::CharSet source(plugin, names[i]);
        ASSERT_TRUE(source.ok());
        qlcs_host::Mapping toUtf8(source, "utf8");
        std::string output;
        const Bytes &own = kLmbcsGroupRows[i].ownBytes;
        EXPECT_TRUE(toUtf8.Convert(std::string(own.begin(), own.end()), output).ok());
        EXPECT_EQ(output, kLmbcsGroupRows[i].own);
    }
    qlcs_host::CharSet unicodeGroup(plugin, "lmbcs_20");
    qlcs_host::Mapping toUtf8(unicodeGroup, "utf8");
    std::string output;
    EXPECT_TRUE(toUtf8.Convert("\x82\x14\x65\xE5", output).ok());
    EXPECT_EQ(output, "\u00E9\u65E5");
}

} // namespace
} // namespace services_test

namespace services_test {
namespace {

// Japanese as people type it: the wave dash, minus sign, double vertical
// line, cent, pound and not signs, em dash, overline and yen sign go into
// Shift-JIS and EUC-JP (and ISO-2022-JP through EUC-JP) onto the cells
// glibc's CP932 and EUC-JP-MS write, through "MapString" and qlconv's
// strict mode; reading those cells is left as Windows reads them.
const uint32_t kTypedJapanese[] = {0x301C, 0x2212, 0x2016, 0x00A2, 0x00A3, 0x00AC, 0x2014, 0x203E, 0x00A5};

TEST(TypedJapanese, WrittenOntoThePeersCellsThroughMapString)
{
    static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    (void)held;
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    qlcs_host::CharSet utf8(plugin, "utf8");
    struct Target {
        const char *name, *iconvName;
    };
    for (const Target target : {Target{"sjis", "CP932"}, Target{"eucjp", "EUC-JP-MS"}}) {
        qlcs_host::Mapping mapping(utf8, target.name);
        ASSERT_TRUE(mapping.ok()) << mapping.error();
        std::string sentence;
        for (uint32_t c : kTypedJapanese) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << c << " into " << target.name);
            const auto peer = IconvConvert("UTF-8", target.iconvName, ToBytes(Utf8(c)));
            ASSERT_TRUE(peer.has_value());
            std::string output;
            EXPECT_TRUE(mapping.Convert(Utf8(c), output).ok());
            EXPECT_EQ(ToBytes(output), *peer);
            sentence += Utf8(c) + "\u65E5";
        }
        // In running text too, where the table path's kernels take groups.
        std::string output;
        EXPECT_TRUE(mapping.Convert(sentence, output).ok());
        EXPECT_EQ(ToBytes(output), IconvConvert("UTF-8", target.iconvName, ToBytes(sentence)).value_or(Bytes{}));
    }
    // EUC-JP also writes BROKEN BAR onto the JIS X 0212 cell it reads as it.
    qlcs_host::Mapping toEucJp(utf8, "eucjp");
    std::string output;
    EXPECT_TRUE(toEucJp.Convert("\u00A6", output).ok());
    EXPECT_EQ(output, "\x8F\xA2\xC3");
}

// Both paths write the same, and reading the cells stays as it was.
TEST(TypedJapanese, BothPathsAgreeAndReadingIsUnchanged)
{
    struct Row {
        uint32_t set;
        Bytes cell;
        uint32_t readAs;
    };
    const Row rows[] = {
        {kShiftJis, {0x81, 0x60}, 0xFF5E}, {kShiftJis, {0x81, 0x7C}, 0xFF0D}, {kShiftJis, {0x81, 0x61}, 0x2225},
        {kShiftJis, {0x81, 0x91}, 0xFFE0}, {kShiftJis, {0x81, 0x5C}, 0x2015}, {kShiftJis, {0x5C}, 0x005C},
        {kEucJp, {0xA1, 0xC1}, 0xFF5E},    {kEucJp, {0xA2, 0xCC}, 0xFFE2},    {kEucJp, {0x7E}, 0x007E},
    };
    for (const Row &row : rows) {
        Services back;
        back.Select(kUtf8);
        EXPECT_EQ(back.Convert(row.set, row.cell), ToBytes(Utf8(row.readAs)));
    }
    for (uint32_t set : {kShiftJis, kEucJp}) {
        BothPaths paths(set);
        for (uint32_t c : kTypedJapanese) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << c << " into " << set);
            const Bytes input = ToBytes("a" + Utf8(c) + "\u3042");
            const Bytes viaTables = paths.tables.Convert(kUtf8, input);
            EXPECT_EQ(viaTables, paths.icu.Convert(kUtf8, input));
            EXPECT_EQ(std::count(viaTables.begin(), viaTables.end(), '?'), 0);
        }
    }
}

// qlconv converts typed Japanese strictly, ISO-2022-JP included.
TEST(TypedJapanese, QlconvConvertsItStrictly)
{
    const std::string typed = "\u301C\u2212\u2016\u00A2\u00A3\u00AC\u2014";
    struct Row {
        const char *target;
        std::string expected;
    };
    const Row rows[] = {
        {"Shift_JIS", "\x81\x60\x81\x7C\x81\x61\x81\x91\x81\x92\x81\xCA\x81\x5C"},
        {"EUC-JP", "\xA1\xC1\xA1\xDD\xA1\xC2\xA1\xF1\xA1\xF2\xA2\xCC\xA1\xBD"},
        {"ISO-2022-JP", "\x1B$B!A!]!B!q!r\"L!=\x1B(B"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.target);
        std::string written;
        EXPECT_EQ(RunQlconv(std::string("-f UTF-8 -t ") + row.target, typed, &written), 0);
        EXPECT_EQ(written, row.expected);
    }
}

} // namespace
} // namespace services_test

namespace services_test {
namespace {

// Each "lmbcs_N" as a target writes what ICU's LMBCS-N writes, on text whose
// characters several groups hold: ideographs that the Japanese, Chinese and
// Korean groups share, kana, Hangul, Cyrillic and Latin letters.
TEST(LmbcsGroups, EachGroupWritesWhatIcuWrites)
{
    static void *const held = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW);
    (void)held;
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    const std::string text = "\u4E2D\u6587 \u65E5\u672C\u8A9E \u3042\u30A2 \uD55C\uAD6D\uC5B4 caf\u00E9 \u0416 \u7B80";
    for (const char *group : {"1", "2", "3", "4", "5", "6", "8", "11", "16", "17", "18", "19"}) {
        SCOPED_TRACE(testing::Message() << "lmbcs_" << group);
        char icuOutput[256];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length = ucnv_convert((std::string("LMBCS-") + group).c_str(), "UTF-8", icuOutput,
                                            sizeof icuOutput, text.data(), int32_t(text.size()), &error);
        ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);
        qlcs_host::CharSet utf8(plugin, "utf8");
        qlcs_host::Mapping mapping(utf8, (std::string("lmbcs_") + group).c_str());
        ASSERT_TRUE(mapping.ok()) << mapping.error();
        std::string output;
        EXPECT_TRUE(mapping.Convert(text, output).ok());
        EXPECT_EQ(output, std::string(icuOutput, size_t(length)));
    }
    // 中文 in the Chinese group: the Japanese group's byte before each.
    qlcs_host::CharSet utf8(plugin, "utf8");
    qlcs_host::Mapping chinese(utf8, "lmbcs_19");
    EXPECT_EQ(chinese.Convert("\u4E2D\u6587"), "\x10\x92\x86\x10\x95\xB6");
}

} // namespace
} // namespace services_test
