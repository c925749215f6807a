// The name table and its lookup, against the table's own rules.
#include <gtest/gtest.h>

#include <string>

#include "plugin/name_table.h"

namespace {

// A name that yields the row's key: the key's characters themselves, a
// three-character key as three characters, and "ggb" as "gb".
std::string NameForKey(uint32_t key)
{
    // Takes the key's bytes from the highest down and skips zero bytes, so 0x6B736300 gives "ksc".
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((key >> shift) & 0xFF);
        if (c != 0) {
            name += c;
        }
    }
    // The key of a two-character name repeats its first character: "gb" has key 0x67676200, which
    // reads back as "ggb". Dropping one "g" restores a name that yields the same key.
    if (name.size() == 3 && name[0] == name[1]) {
        name.erase(0, 1);
    }
    return name;
}

TEST(NameTable, IsSortedWithoutDuplicatesAndNeverGivesIdZero)
{
    for (unsigned row = 0; row < kNameTableRows; ++row) {
        // LookupCharSet returns 0 for a name it does not find, so a row with that id could not be
        // told from a miss.
        EXPECT_NE(kNameTable[row].charSetId, 0u) << row;
        EXPECT_GE(kNameTable[row].minBytes, 1u);
        EXPECT_GE(kNameTable[row].maxBytes, kNameTable[row].minBytes);
        if (row > 0) {
            // Strictly less covers both order and uniqueness, since two equal keys in adjacent
            // rows fail it.
            EXPECT_LT(kNameTable[row - 1].key, kNameTable[row].key) << "rows " << row - 1 << " and " << row;
        }
    }
}

TEST(NameTable, EveryRowIsFoundByANameThatYieldsItsKey)
{
    for (unsigned row = 0; row < kNameTableRows; ++row) {
        const std::string name = NameForKey(kNameTable[row].key);
        // No row may have a minimum or maximum of 0, so a lookup that leaves these unwritten fails
        // the comparisons.
        uint16_t minBytes = 0, maxBytes = 0;
        EXPECT_EQ(LookupCharSet(name.c_str(), &minBytes, &maxBytes), kNameTable[row].charSetId) << name;
        EXPECT_EQ(minBytes, kNameTable[row].minBytes) << name;
        EXPECT_EQ(maxBytes, kNameTable[row].maxBytes) << name;
    }
}

struct LookupCase {
    const char *name;
    uint32_t charSetId;
    uint16_t minBytes;
    uint16_t maxBytes;
};

TEST(NameTable, LookupsOfNamesHostsUse)
{
    // Several names may share an id: "1252", "cp1252" and "8859" all give 7. "lxxxs_1" is found
    // because its first byte and last three, "l" and "s_1", are those of "lmbcs_1".
    const LookupCase cases[] = {
        {"sjis", 1, 1, 2},       {"utf8", 53, 1, 6},     {"eucjp", 66, 1, 3},   {"unicode", 51, 1, 2},
        {"1252", 7, 1, 1},       {"cp1252", 7, 1, 1},    {"8859", 7, 1, 1},     {"437", 25, 1, 1},
        {"cp437", 25, 1, 1},     {"gb", 2, 1, 2},        {"gbk", 2, 1, 2},      {"big5", 3, 1, 2},
        {"ksc", 4, 1, 2},        {"koi8-r", 73, 1, 1},   {"iso8859_1", 14, 1, 1}, {"8859_9", 22, 1, 1},
        {"cp037", 46, 1, 1},     {"cp500", 48, 1, 1},    {"cp875", 49, 1, 1},   {"cp1026", 47, 1, 1},
        {"lmbcs_1", 50, 1, 3},   {"lmbcs_2", 50, 1, 3},  {"lmbcs_3", 50, 1, 3}, {"lmbcs_4", 50, 1, 3},
        {"lmbcs_5", 50, 1, 3},   {"lmbcs_6", 50, 1, 3},  {"lmbcs_8", 50, 1, 3}, {"lmbcs_11", 50, 1, 3},
        {"lmbcs_16", 50, 1, 3},  {"lmbcs_17", 50, 1, 3}, {"lmbcs_18", 50, 1, 3}, {"lmbcs_19", 50, 1, 3},
        {"lmbcs_20", 50, 1, 3},  {"lxxxs_1", 50, 1, 3},
    };
    for (const LookupCase &c : cases) {
        uint16_t minBytes = 0, maxBytes = 0;
        EXPECT_EQ(LookupCharSet(c.name, &minBytes, &maxBytes), c.charSetId) << c.name;
        EXPECT_EQ(minBytes, c.minBytes) << c.name;
        EXPECT_EQ(maxBytes, c.maxBytes) << c.name;
    }
}

TEST(NameTable, NamesThatAreNotFoundWriteNothing)
{
    // Empty, one byte, above every row, between rows, case and punctuation
    // that are not folded, and the last row's neighbours.
    const char *const names[] = {"", "s", "zzzz", "c251x", "SJIS", "euc-jp", "UTF8", " sjis", "sjis ",
                                 "c000", "utf9", "0000", "ls_7", "l_12", "ab"};
    for (const char *name : names) {
        // The outputs start at 0xBEEF instead of 0, so a miss that cleared them would show as well
        // as one that stored widths.
        uint16_t minBytes = 0xBEEF, maxBytes = 0xBEEF;
        EXPECT_EQ(LookupCharSet(name, &minBytes, &maxBytes), 0u) << '"' << name << '"';
        EXPECT_EQ(minBytes, 0xBEEF) << name;
        EXPECT_EQ(maxBytes, 0xBEEF) << name;
    }
}

TEST(NameTable, KeysTakeTheFirstByteAndTheLastThree)
{
    // "cp1250" keeps "c" and "250", the middle "p1" having no effect, so it shares its key with
    // "c250".
    EXPECT_EQ(NameKey("cp1250"), NameKey("c250"));
    EXPECT_EQ(NameKey("lmbcs_11"), NameKey("l_11"));
    EXPECT_EQ(NameKey("iso8859_1"), NameKey("i9_1"));
    EXPECT_EQ(NameKey("gb"), 0x67676200u);
    EXPECT_EQ(NameKey("ksc"), 0x6B736300u);
    // One byte is too short for a key and gives 0, as the empty name does.
    EXPECT_EQ(NameKey("x"), 0u);
    EXPECT_EQ(NameKey(""), 0u);
}

TEST(LmbcsGroups, EachNameHasItsGroupAndLookAlikesShareTheKeysGroup)
{
    // The group follows from the key, so "l__20", reduced to "l" and "_20", gets group 51 like
    // "lmbcs_20".
    const struct {
        const char *name;
        uint32_t group;
    } cases[] = {
        {"lmbcs_1", 28}, {"lmbcs_2", 29}, {"lmbcs_3", 10}, {"lmbcs_4", 11}, {"lmbcs_5", 6},
        {"lmbcs_6", 30}, {"lmbcs_8", 9},  {"lmbcs_11", 41}, {"lmbcs_16", 1}, {"lmbcs_17", 4},
        {"lmbcs_18", 3}, {"lmbcs_19", 2}, {"lmbcs_20", 51}, {"lxxxs_1", 28}, {"l__20", 51},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LmbcsGroupOf(c.name), c.group) << c.name;
    }
}

} // namespace
