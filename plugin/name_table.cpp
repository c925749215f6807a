// The character-set name table and the LMBCS group table.
#include "name_table.h"

#include <string.h>

namespace {

// A key written as its characters; a three-character key ends in a zero byte.
constexpr uint32_t Key(const char (&text)[5])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}
constexpr uint32_t Key(const char (&text)[4])
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8);
}

} // namespace

// Sorted by key as an unsigned number; no two rows share a key.
// {key, CharSetId, minBytes, maxBytes}
const _CSetNameEntry kNameTable[kNameTableRows] = {
    {Key("1250"),  5, 1, 1},
    {Key("1251"),  6, 1, 1},
    {Key("1252"),  7, 1, 1},
    {Key("1253"),  8, 1, 1},
    {Key("1254"),  9, 1, 1},
    {Key("1255"), 10, 1, 1},
    {Key("1256"), 11, 1, 1},
    {Key("1257"), 12, 1, 1},
    {Key("1258"), 13, 1, 1},
    {Key("437"), 25, 1, 1},
    {Key("737"), 26, 1, 1},
    {Key("775"), 27, 1, 1},
    {Key("850"), 28, 1, 1},
    {Key("851"), 29, 1, 1},
    {Key("852"), 30, 1, 1},
    {Key("855"), 31, 1, 1},
    {Key("857"), 32, 1, 1},
    {Key("860"), 33, 1, 1},
    {Key("861"), 34, 1, 1},
    {Key("862"), 35, 1, 1},
    {Key("863"), 36, 1, 1},
    {Key("864"), 37, 1, 1},
    {Key("865"), 38, 1, 1},
    {Key("866"), 39, 1, 1},
    {Key("869"), 40, 1, 1},
    {Key("874"), 41, 1, 1},
    {Key("8859"),  7, 1, 1},
    {Key("89_1"), 14, 1, 1},
    {Key("89_2"), 15, 1, 1},
    {Key("89_3"), 16, 1, 1},
    {Key("89_4"), 17, 1, 1},
    {Key("89_5"), 18, 1, 1},
    {Key("89_6"), 19, 1, 1},
    {Key("89_7"), 20, 1, 1},
    {Key("89_8"), 21, 1, 1},
    {Key("89_9"), 22, 1, 1},
    {Key("big5"),  3, 1, 2},
    {Key("c026"), 47, 1, 1},
    {Key("c037"), 46, 1, 1},
    {Key("c250"),  5, 1, 1},
    {Key("c251"),  6, 1, 1},
    {Key("c252"),  7, 1, 1},
    {Key("c253"),  8, 1, 1},
    {Key("c254"),  9, 1, 1},
    {Key("c255"), 10, 1, 1},
    {Key("c256"), 11, 1, 1},
    {Key("c257"), 12, 1, 1},
    {Key("c258"), 13, 1, 1},
    {Key("c437"), 25, 1, 1},
    {Key("c500"), 48, 1, 1},
    {Key("c737"), 26, 1, 1},
    {Key("c775"), 27, 1, 1},
    {Key("c850"), 28, 1, 1},
    {Key("c851"), 29, 1, 1},
    {Key("c852"), 30, 1, 1},
    {Key("c855"), 31, 1, 1},
    {Key("c857"), 32, 1, 1},
    {Key("c860"), 33, 1, 1},
    {Key("c861"), 34, 1, 1},
    {Key("c862"), 35, 1, 1},
    {Key("c863"), 36, 1, 1},
    {Key("c864"), 37, 1, 1},
    {Key("c865"), 38, 1, 1},
    {Key("c866"), 39, 1, 1},
    {Key("c869"), 40, 1, 1},
    {Key("c874"), 41, 1, 1},
    {Key("c875"), 49, 1, 1},
    {Key("ecjp"), 66, 1, 3},
    {Key("gbk"),  2, 1, 2},
    {Key("ggb"),  2, 1, 2},
    {Key("i9_1"), 14, 1, 1},
    {Key("i9_2"), 15, 1, 1},
    {Key("i9_3"), 16, 1, 1},
    {Key("i9_4"), 17, 1, 1},
    {Key("i9_5"), 18, 1, 1},
    {Key("i9_6"), 19, 1, 1},
    {Key("i9_7"), 20, 1, 1},
    {Key("i9_8"), 21, 1, 1},
    {Key("i9_9"), 22, 1, 1},
    {Key("k8-r"), 73, 1, 1},
    {Key("ksc"),  4, 1, 2},
    {Key("l_11"), 50, 1, 3},
    {Key("l_16"), 50, 1, 3},
    {Key("l_17"), 50, 1, 3},
    {Key("l_18"), 50, 1, 3},
    {Key("l_19"), 50, 1, 3},
    {Key("l_20"), 50, 1, 3},
    {Key("ls_1"), 50, 1, 3},
    {Key("ls_2"), 50, 1, 3},
    {Key("ls_3"), 50, 1, 3},
    {Key("ls_4"), 50, 1, 3},
    {Key("ls_5"), 50, 1, 3},
    {Key("ls_6"), 50, 1, 3},
    {Key("ls_8"), 50, 1, 3},
    {Key("sjis"),  1, 1, 2},
    {Key("uode"), 51, 1, 2},
    {Key("utf8"), 53, 1, 6},
};

// The LMBCS names and their groups; each group is the CharSetId of the set
// whose code page the LMBCS group optimises for.
const _CSetLmbcsGroup kLmbcsGroups[kLmbcsGroupRows] = {
    {"lmbcs_1", 28},  // 850
    {"lmbcs_2", 29},  // 851
    {"lmbcs_3", 10},  // 1255
    {"lmbcs_4", 11},  // 1256
    {"lmbcs_5", 6},   // 1251
    {"lmbcs_6", 30},  // 852
    {"lmbcs_8", 9},   // 1254
    {"lmbcs_11", 41}, // 874
    {"lmbcs_16", 1},  // sjis
    {"lmbcs_17", 4},  // ksc
    {"lmbcs_18", 3},  // big5
    {"lmbcs_19", 2},  // gbk
    {"lmbcs_20", 51}, // unicode
};

uint32_t NameKey(const char *name)
{
    const size_t length = strlen(name);
    const auto byte = [name](size_t i) { return uint32_t(uint8_t(name[i])); };
    if (length >= 4) {
        return (byte(0) << 24) | (byte(length - 3) << 16) | (byte(length - 2) << 8) | byte(length - 1);
    }
    if (length == 3) {
        return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8);
    }
    if (length == 2) {
        return (byte(0) << 24) | (byte(0) << 16) | (byte(1) << 8);
    }
    return 0;
}

uint32_t LookupCharSet(const char *name, uint16_t *minBytes, uint16_t *maxBytes)
{
    if (name == nullptr) {
        return 0;
    }
    const uint32_t key = NameKey(name);
    if (key == 0) {
        return 0;
    }
    // Lower-bound bisection: the first row whose key is not below the searched key.
    unsigned lo = 0;
    unsigned hi = kNameTableRows;
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (kNameTable[mid].key >= key) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo == kNameTableRows || kNameTable[lo].key != key) {
        return 0;
    }
    *minBytes = kNameTable[lo].minBytes;
    *maxBytes = kNameTable[lo].maxBytes;
    return kNameTable[lo].charSetId;
}

uint32_t LmbcsGroupOf(const char *name)
{
    for (const _CSetLmbcsGroup &row : kLmbcsGroups) {
        if (strcmp(row.name, name) == 0) {
            return row.group;
        }
    }
    // Any other name that reaches CharSetId 50 shares its key with exactly
    // one LMBCS name (e.g. "lxxxs_1" and "lmbcs_1"); it takes that name's group.
    const uint32_t key = NameKey(name);
    for (const _CSetLmbcsGroup &row : kLmbcsGroups) {
        if (NameKey(row.name) == key) {
            return row.group;
        }
    }
    return 0;
}
