// The name table and its lookup, against the table's own rules and its rows.
#include <gtest/gtest.h>

#include <string>

#include "plugin/name_table.h"

namespace {

// A name that yields the row's key: the key's characters themselves, a
// three-character key as three characters, and "ggb" as "gb".
std::string NameForKey(uint32_t key)
{
    // The key's bytes are read from the highest down and zero bytes are left out, so 0x6B736300
    // gives "ksc".
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((key >> shift) & 0xFF);
        if (c != 0) {
            name += c;
        }
    }
    // A two-character name has its first character doubled in the key, so dropping one copy tests
    // that form: "ggb" becomes "gb", and "775" becomes "75", which yields the same key. The size
    // test leaves four-character keys such as "8859" whole.
    if (name.size() == 3 && name[0] == name[1]) {
        name.erase(0, 1);
    }
    return name;
}

TEST(NameTable, IsSortedWithoutDuplicatesAndNeverGivesIdZero)
{
    for (unsigned row = 0; row < kNameTableRows; ++row) {
        // LookupCharSet answers 0 for a name it doesn't find, so a row with id 0 could not be told
        // from a miss.
        EXPECT_NE(kNameTable[row].charSetId, 0u) << row;
        EXPECT_GE(kNameTable[row].minBytes, 1u);
        EXPECT_GE(kNameTable[row].maxBytes, kNameTable[row].minBytes);
        if (row > 0) {
            // Strictly less, so this one comparison rules out both a wrong order and a repeated
            // key.
            EXPECT_LT(kNameTable[row - 1].key, kNameTable[row].key) << "rows " << row - 1 << " and " << row;
        }
    }
}

TEST(NameTable, EveryRowIsFoundByANameThatYieldsItsKey)
{
    for (unsigned row = 0; row < kNameTableRows; ++row) {
        const std::string name = NameForKey(kNameTable[row].key);
        // Both start at 0, which no row holds as its minBytes, so a lookup that forgot to write
        // them would fail the checks below.
        uint16_t minBytes = 0, maxBytes = 0;
        EXPECT_EQ(LookupCharSet(name.c_str(), &minBytes, &maxBytes), kNameTable[row].charSetId) << name;
        EXPECT_EQ(minBytes, kNameTable[row].minBytes) << name;
        EXPECT_EQ(maxBytes, kNameTable[row].maxBytes) << name;
    }
}

// The table is made from the registry of character sets; hosts and stored
// files rely on every row as it stands, in this order.
TEST(NameTable, HoldsItsNinetySevenRowsInOrder)
{
    // Several keys lead to one id: "1252", "8859" and "c252" all give 7. The rows stand in the
    // order of their key bytes, so "l_20" comes before "ls_1" because '_' sorts below 's'.
    const struct {
        const char *key; // a three-character key ends in a zero byte
        uint32_t charSetId;
        uint16_t minBytes;
        uint16_t maxBytes;
    } rows[] = {
        {"1250", 5, 1, 1}, {"1251", 6, 1, 1}, {"1252", 7, 1, 1}, {"1253", 8, 1, 1}, {"1254", 9, 1, 1},
        {"1255", 10, 1, 1}, {"1256", 11, 1, 1}, {"1257", 12, 1, 1}, {"1258", 13, 1, 1}, {"437", 25, 1, 1},
        {"737", 26, 1, 1}, {"775", 27, 1, 1}, {"850", 28, 1, 1}, {"851", 29, 1, 1}, {"852", 30, 1, 1},
        {"855", 31, 1, 1}, {"857", 32, 1, 1}, {"860", 33, 1, 1}, {"861", 34, 1, 1}, {"862", 35, 1, 1},
        {"863", 36, 1, 1}, {"864", 37, 1, 1}, {"865", 38, 1, 1}, {"866", 39, 1, 1}, {"869", 40, 1, 1},
        {"874", 41, 1, 1}, {"8859", 7, 1, 1}, {"89_1", 14, 1, 1}, {"89_2", 15, 1, 1}, {"89_3", 16, 1, 1},
        {"89_4", 17, 1, 1}, {"89_5", 18, 1, 1}, {"89_6", 19, 1, 1}, {"89_7", 20, 1, 1}, {"89_8", 21, 1, 1},
        {"89_9", 22, 1, 1}, {"big5", 3, 1, 2}, {"c026", 47, 1, 1}, {"c037", 46, 1, 1}, {"c250", 5, 1, 1},
        {"c251", 6, 1, 1}, {"c252", 7, 1, 1}, {"c253", 8, 1, 1}, {"c254", 9, 1, 1}, {"c255", 10, 1, 1},
        {"c256", 11, 1, 1}, {"c257", 12, 1, 1}, {"c258", 13, 1, 1}, {"c437", 25, 1, 1}, {"c500", 48, 1, 1},
        {"c737", 26, 1, 1}, {"c775", 27, 1, 1}, {"c850", 28, 1, 1}, {"c851", 29, 1, 1}, {"c852", 30, 1, 1},
        {"c855", 31, 1, 1}, {"c857", 32, 1, 1}, {"c860", 33, 1, 1}, {"c861", 34, 1, 1}, {"c862", 35, 1, 1},
        {"c863", 36, 1, 1}, {"c864", 37, 1, 1}, {"c865", 38, 1, 1}, {"c866", 39, 1, 1}, {"c869", 40, 1, 1},
        {"c874", 41, 1, 1}, {"c875", 49, 1, 1}, {"ecjp", 66, 1, 3}, {"gbk", 2, 1, 2}, {"ggb", 2, 1, 2},
        {"i9_1", 14, 1, 1}, {"i9_2", 15, 1, 1}, {"i9_3", 16, 1, 1}, {"i9_4", 17, 1, 1}, {"i9_5", 18, 1, 1},
        {"i9_6", 19, 1, 1}, {"i9_7", 20, 1, 1}, {"i9_8", 21, 1, 1}, {"i9_9", 22, 1, 1}, {"k8-r", 73, 1, 1},
        {"ksc", 4, 1, 2}, {"l_11", 50, 1, 3}, {"l_16", 50, 1, 3}, {"l_17", 50, 1, 3}, {"l_18", 50, 1, 3},
        {"l_19", 50, 1, 3}, {"l_20", 50, 1, 3}, {"ls_1", 50, 1, 3}, {"ls_2", 50, 1, 3}, {"ls_3", 50, 1, 3},
        {"ls_4", 50, 1, 3}, {"ls_5", 50, 1, 3}, {"ls_6", 50, 1, 3}, {"ls_8", 50, 1, 3}, {"sjis", 1, 1, 2},
        {"uode", 51, 1, 2}, {"utf8", 53, 1, 6},
    };
    // ASSERT, because the loop below runs to kNameTableRows and would read past the end of rows if
    // the table had more.
    ASSERT_EQ(sizeof rows / sizeof rows[0], size_t(kNameTableRows));
    for (unsigned row = 0; row < kNameTableRows; ++row) {
        // Packs the characters with the first in the highest byte: "1250" gives 0x31323530 and
        // "437" gives 0x34333700.
        uint32_t key = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast to uint8_t keeps a char with its top bit set from being sign-extended over
            // the bytes already packed.
            key = (key << 8) | uint8_t(rows[row].key[i]); // a three-character key's NUL is its fourth byte
            if (rows[row].key[i] == '\0') {
                // Moves a key that ended early up to the top of the word. For three characters the
                // NUL is reached at i = 3 and the shift is 0; a two-character key would end at i =
                // 2 and move up by 8. The break keeps the loop from reading beyond the NUL.
                key <<= 8 * (3 - i);
                break;
            }
        }
        EXPECT_EQ(kNameTable[row].key, key) << "row " << row << ", " << rows[row].key;
        EXPECT_EQ(kNameTable[row].charSetId, rows[row].charSetId) << rows[row].key;
        EXPECT_EQ(kNameTable[row].minBytes, rows[row].minBytes) << rows[row].key;
        EXPECT_EQ(kNameTable[row].maxBytes, rows[row].maxBytes) << rows[row].key;
    }
    // These rows go by the number in the name, so lmbcs_8 comes before lmbcs_11, unlike the name
    // table's order by key bytes.
    const char *const lmbcsNames[] = {"lmbcs_1", "lmbcs_2", "lmbcs_3", "lmbcs_4", "lmbcs_5", "lmbcs_6", "lmbcs_8",
                                      "lmbcs_11", "lmbcs_16", "lmbcs_17", "lmbcs_18", "lmbcs_19", "lmbcs_20"};
    for (unsigned row = 0; row < kLmbcsGroupRows; ++row) {
        EXPECT_STREQ(kLmbcsGroups[row].name, lmbcsNames[row]) << "LMBCS row " << row;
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
    // Most of these names reach their row through the first byte and the last three: "eucjp"
    // becomes "ecjp", "unicode" becomes "uode" and "koi8-r" becomes "k8-r". What lies between is
    // ignored, so "lxxxs_1" lands on "ls_1" just as "lmbcs_1" does.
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
        // 0xBEEF stands in no row, so finding it afterwards shows that a miss leaves the caller's
        // variables alone.
        uint16_t minBytes = 0xBEEF, maxBytes = 0xBEEF;
        EXPECT_EQ(LookupCharSet(name, &minBytes, &maxBytes), 0u) << '"' << name << '"';
        EXPECT_EQ(minBytes, 0xBEEF) << name;
        EXPECT_EQ(maxBytes, 0xBEEF) << name;
    }
}

TEST(NameTable, KeysTakeTheFirstByteAndTheLastThree)
{
    EXPECT_EQ(NameKey("cp1250"), NameKey("c250"));
    EXPECT_EQ(NameKey("lmbcs_11"), NameKey("l_11"));
    EXPECT_EQ(NameKey("iso8859_1"), NameKey("i9_1"));
    EXPECT_EQ(NameKey("gb"), 0x67676200u);
    EXPECT_EQ(NameKey("ksc"), 0x6B736300u);
    // A name of fewer than two bytes gets key 0. That matches no row, since the rows ascend from
    // 0x31323530, the key of "1250".
    EXPECT_EQ(NameKey("x"), 0u);
    EXPECT_EQ(NameKey(""), 0u);
}

TEST(LmbcsGroups, EachNameHasItsGroupAndLookAlikesShareTheKeysGroup)
{
    // The lmbcs names all look up to id 50, so only the group tells them apart. The group numbers
    // are themselves ids of the name table: lmbcs_3 has 10, the id of "1255", and lmbcs_20 has 51,
    // the id of "unicode". A look-alike gets the group of the name whose key it shares, as "l__20"
    // and "lmbcs_20" both give "l_20".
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
