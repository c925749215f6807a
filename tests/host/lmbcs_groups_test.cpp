// Each LMBCS name as a target writes its own group through "MapString", and
// reads back as the text it came from.
#include "host_fixture.h"

#include <string>

namespace {

using hosttest::Bytes;
using hosttest::HostTest;

struct GroupRow {
    const char *name;
    const char *text;  // UTF-8, holding characters of the group's code page
    std::string bytes; // what the group writes for it
};

// Unprefixed bytes are the group's own code page: one byte for the groups
// of single-byte code pages, a pair for the double-byte groups. The rest of
// a group's text (é in the Japanese group) carries its group byte.
const GroupRow kGroups[] = {
    {"lmbcs_1", "caf\u00E9", Bytes("caf\x82")},
    {"lmbcs_2", "\u03B1", Bytes("\xD6")},
    {"lmbcs_3", "\u05D0", Bytes("\xE0")},
    {"lmbcs_4", "\u0627", Bytes("\xC7")},
    {"lmbcs_5", "\u0416", Bytes("\xC6")},
    {"lmbcs_6", "\u0159", Bytes("\xFD")},
    {"lmbcs_8", "\u011F", Bytes("\xF0")},
    {"lmbcs_11", "\u0E01", Bytes("\xA1")},
    {"lmbcs_16", "\u65E5", Bytes("\x93\xFA")},
    {"lmbcs_17", "\uD55C", Bytes("\xC7\xD1")},
    {"lmbcs_18", "\u3105", Bytes("\xA3\x74")},
    {"lmbcs_19", "\u7B80", Bytes("\xBC\xF2")},
};

std::string Convert(qlcs_host::Plugin &plugin, const char *from, const char *to, const std::string &input,
                    std::string *error)
{
    qlcs_host::CharSet set(plugin, from);
    if (!set.ok()) {
        *error = set.error();
        return {};
    }
    qlcs_host::Mapping mapping(set, to);
    if (!mapping.ok()) {
        *error = mapping.error();
        return {};
    }
    std::string output = mapping.Convert(input);
    if (!mapping.failure().ok()) {
        *error = mapping.error();
    }
    return output;
}

TEST_F(HostTest, EveryLmbcsGroupWritesItselfAndReadsBack)
{
    for (const GroupRow &row : kGroups) {
        std::string error;
        const std::string written = Convert(plugin, "utf8", row.name, row.text, &error);
        EXPECT_EQ(error, "") << row.name;
        EXPECT_EQ(written, row.bytes) << row.name;
        const std::string read = Convert(plugin, row.name, "utf8", written, &error);
        EXPECT_EQ(error, "") << row.name;
        EXPECT_EQ(read, row.text) << row.name;
    }
}

// "caféä" into the Japanese group: é and ä are no characters of Shift-JIS,
// so each carries the group byte of cp850; read back in the same group it
// is the same text (it came out as "cafｄ" while every target wrote group 1).
TEST_F(HostTest, LatinLettersInTheJapaneseGroupReadBackAsThemselves)
{
    std::string error;
    const std::string written = Convert(plugin, "utf8", "lmbcs_16", "caf\u00E9\u00E4", &error);
    EXPECT_EQ(error, "");
    EXPECT_NE(written, Bytes("caf\x82\x84"));
    EXPECT_EQ(Convert(plugin, "lmbcs_16", "utf8", written, &error), "caf\u00E9\u00E4");
    EXPECT_EQ(error, "");
}

// The Unicode group has no converter of its own and reads as the default
// group; as a target it writes that group, so that its text reads back.
TEST_F(HostTest, TheUnicodeGroupWritesTheGroupItIsReadAs)
{
    std::string error;
    const std::string written = Convert(plugin, "utf8", "lmbcs_20", "caf\u00E9", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(written, Bytes("caf\x82"));
    EXPECT_EQ(Convert(plugin, "lmbcs_20", "utf8", written, &error), "caf\u00E9");
    EXPECT_EQ(error, "");
}

} // namespace
