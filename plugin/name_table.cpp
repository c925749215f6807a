// The character-set name table and the LMBCS group table.
#include "name_table.h"

#include <string.h>

namespace {

// A key written as its characters; a three-character key ends in a zero byte.
constexpr uint32_t Key(const char (&text)[5])
{
    // The shifts put the first character in the top byte, so comparing keys as numbers orders them
    // like their text: "1250" packs to 0x31323530. NameKey must pack in the same order, or no
    // lookup would match. Going through uint8_t keeps a byte of 0x80 or above from sign-extending
    // over its neighbours.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}
// The literal's array size, terminator included, picks the overload: "437" is a char[4] and comes
// here, "1250" is a char[5].
constexpr uint32_t Key(const char (&text)[4])
{
    // The low byte stays zero, as in NameKey's three-character case, so "437" gives 0x34333700. A
    // name of four or more characters ends in a nonzero byte and can't produce such a key.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8);
}

} // namespace

// Sorted by key as an unsigned number; no two rows share a key.
// {key, CharSetId, minBytes, maxBytes}
const _CSetNameEntry kNameTable[kNameTableRows] = {
    {Key("1250"), QLCS_CHARSET_WINDOWS_1250, 1, 1},
    {Key("1251"), QLCS_CHARSET_WINDOWS_1251, 1, 1},
    {Key("1252"), QLCS_CHARSET_WINDOWS_1252, 1, 1},
    {Key("1253"), QLCS_CHARSET_WINDOWS_1253, 1, 1},
    {Key("1254"), QLCS_CHARSET_WINDOWS_1254, 1, 1},
    {Key("1255"), QLCS_CHARSET_WINDOWS_1255, 1, 1},
    {Key("1256"), QLCS_CHARSET_WINDOWS_1256, 1, 1},
    {Key("1257"), QLCS_CHARSET_WINDOWS_1257, 1, 1},
    {Key("1258"), QLCS_CHARSET_WINDOWS_1258, 1, 1},
    {Key("437"), QLCS_CHARSET_IBM_437, 1, 1},
    {Key("737"), QLCS_CHARSET_IBM_737, 1, 1},
    {Key("775"), QLCS_CHARSET_IBM_775, 1, 1},
    {Key("850"), QLCS_CHARSET_IBM_850, 1, 1},
    {Key("851"), QLCS_CHARSET_IBM_851, 1, 1},
    {Key("852"), QLCS_CHARSET_IBM_852, 1, 1},
    {Key("855"), QLCS_CHARSET_IBM_855, 1, 1},
    {Key("857"), QLCS_CHARSET_IBM_857, 1, 1},
    {Key("860"), QLCS_CHARSET_IBM_860, 1, 1},
    {Key("861"), QLCS_CHARSET_IBM_861, 1, 1},
    {Key("862"), QLCS_CHARSET_IBM_862, 1, 1},
    {Key("863"), QLCS_CHARSET_IBM_863, 1, 1},
    {Key("864"), QLCS_CHARSET_IBM_864, 1, 1},
    {Key("865"), QLCS_CHARSET_IBM_865, 1, 1},
    {Key("866"), QLCS_CHARSET_IBM_866, 1, 1},
    {Key("869"), QLCS_CHARSET_IBM_869, 1, 1},
    {Key("874"), QLCS_CHARSET_IBM_874, 1, 1},
    {Key("8859"), QLCS_CHARSET_WINDOWS_1252, 1, 1},
    {Key("89_1"), QLCS_CHARSET_ISO_8859_1, 1, 1},
    {Key("89_2"), QLCS_CHARSET_ISO_8859_2, 1, 1},
    {Key("89_3"), QLCS_CHARSET_ISO_8859_3, 1, 1},
    {Key("89_4"), QLCS_CHARSET_ISO_8859_4, 1, 1},
    {Key("89_5"), QLCS_CHARSET_ISO_8859_5, 1, 1},
    {Key("89_6"), QLCS_CHARSET_ISO_8859_6, 1, 1},
    {Key("89_7"), QLCS_CHARSET_ISO_8859_7, 1, 1},
    {Key("89_8"), QLCS_CHARSET_ISO_8859_8, 1, 1},
    {Key("89_9"), QLCS_CHARSET_ISO_8859_9, 1, 1},
    {Key("big5"), QLCS_CHARSET_BIG5, 1, 2},
    {Key("c026"), QLCS_CHARSET_EBCDIC_1026, 1, 1},
    {Key("c037"), QLCS_CHARSET_EBCDIC_037, 1, 1},
    {Key("c250"), QLCS_CHARSET_WINDOWS_1250, 1, 1},
    {Key("c251"), QLCS_CHARSET_WINDOWS_1251, 1, 1},
    {Key("c252"), QLCS_CHARSET_WINDOWS_1252, 1, 1},
    {Key("c253"), QLCS_CHARSET_WINDOWS_1253, 1, 1},
    {Key("c254"), QLCS_CHARSET_WINDOWS_1254, 1, 1},
    {Key("c255"), QLCS_CHARSET_WINDOWS_1255, 1, 1},
    {Key("c256"), QLCS_CHARSET_WINDOWS_1256, 1, 1},
    {Key("c257"), QLCS_CHARSET_WINDOWS_1257, 1, 1},
    {Key("c258"), QLCS_CHARSET_WINDOWS_1258, 1, 1},
    {Key("c437"), QLCS_CHARSET_IBM_437, 1, 1},
    {Key("c500"), QLCS_CHARSET_EBCDIC_500, 1, 1},
    {Key("c737"), QLCS_CHARSET_IBM_737, 1, 1},
    {Key("c775"), QLCS_CHARSET_IBM_775, 1, 1},
    {Key("c850"), QLCS_CHARSET_IBM_850, 1, 1},
    {Key("c851"), QLCS_CHARSET_IBM_851, 1, 1},
    {Key("c852"), QLCS_CHARSET_IBM_852, 1, 1},
    {Key("c855"), QLCS_CHARSET_IBM_855, 1, 1},
    {Key("c857"), QLCS_CHARSET_IBM_857, 1, 1},
    {Key("c860"), QLCS_CHARSET_IBM_860, 1, 1},
    {Key("c861"), QLCS_CHARSET_IBM_861, 1, 1},
    {Key("c862"), QLCS_CHARSET_IBM_862, 1, 1},
    {Key("c863"), QLCS_CHARSET_IBM_863, 1, 1},
    {Key("c864"), QLCS_CHARSET_IBM_864, 1, 1},
    {Key("c865"), QLCS_CHARSET_IBM_865, 1, 1},
    {Key("c866"), QLCS_CHARSET_IBM_866, 1, 1},
    {Key("c869"), QLCS_CHARSET_IBM_869, 1, 1},
    {Key("c874"), QLCS_CHARSET_IBM_874, 1, 1},
    {Key("c875"), QLCS_CHARSET_EBCDIC_875, 1, 1},
    {Key("ecjp"), QLCS_CHARSET_EUC_JP, 1, 3},
    {Key("gbk"), QLCS_CHARSET_GBK, 1, 2},
    {Key("ggb"), QLCS_CHARSET_GBK, 1, 2},
    {Key("i9_1"), QLCS_CHARSET_ISO_8859_1, 1, 1},
    {Key("i9_2"), QLCS_CHARSET_ISO_8859_2, 1, 1},
    {Key("i9_3"), QLCS_CHARSET_ISO_8859_3, 1, 1},
    {Key("i9_4"), QLCS_CHARSET_ISO_8859_4, 1, 1},
    {Key("i9_5"), QLCS_CHARSET_ISO_8859_5, 1, 1},
    {Key("i9_6"), QLCS_CHARSET_ISO_8859_6, 1, 1},
    {Key("i9_7"), QLCS_CHARSET_ISO_8859_7, 1, 1},
    {Key("i9_8"), QLCS_CHARSET_ISO_8859_8, 1, 1},
    {Key("i9_9"), QLCS_CHARSET_ISO_8859_9, 1, 1},
    {Key("k8-r"), QLCS_CHARSET_KOI8_R, 1, 1},
    {Key("ksc"), QLCS_CHARSET_KSC, 1, 2},
    {Key("l_11"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("l_16"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("l_17"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("l_18"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("l_19"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("l_20"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_1"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_2"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_3"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_4"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_5"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_6"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("ls_8"), QLCS_CHARSET_LMBCS, 1, 3},
    {Key("sjis"), QLCS_CHARSET_SHIFT_JIS, 1, 2},
    {Key("uode"), QLCS_CHARSET_UTF16, 1, 2},
    {Key("utf8"), QLCS_CHARSET_UTF8, 1, 6},
};

// The LMBCS names and their groups; each group is the CharSetId of the set
// whose code page the LMBCS group optimises for.
const _CSetLmbcsGroup kLmbcsGroups[kLmbcsGroupRows] = {
    {"lmbcs_1", QLCS_CHARSET_IBM_850},
    {"lmbcs_2", QLCS_CHARSET_IBM_851},
    {"lmbcs_3", QLCS_CHARSET_WINDOWS_1255},
    {"lmbcs_4", QLCS_CHARSET_WINDOWS_1256},
    {"lmbcs_5", QLCS_CHARSET_WINDOWS_1251},
    {"lmbcs_6", QLCS_CHARSET_IBM_852},
    {"lmbcs_8", QLCS_CHARSET_WINDOWS_1254},
    {"lmbcs_11", QLCS_CHARSET_IBM_874},
    {"lmbcs_16", QLCS_CHARSET_SHIFT_JIS},
    {"lmbcs_17", QLCS_CHARSET_KSC},
    {"lmbcs_18", QLCS_CHARSET_BIG5},
    {"lmbcs_19", QLCS_CHARSET_GBK},
    {"lmbcs_20", QLCS_CHARSET_UTF16},
};

// Squeezes a name into the four bytes the table is sorted by: the first character and the last
// three. Whatever lies between is dropped and case is kept, so different names can share a key,
// while "UTF8" doesn't match "utf8". The name must not be null, since strlen reads it at once.
uint32_t NameKey(const char *name)
{
    const size_t length = strlen(name);
    const auto byte = [name](size_t i) { return uint32_t(uint8_t(name[i])); };
    if (length >= 4) {
        // At length 4 these are simply the four characters. Longer names lose their middle:
        // "lmbcs_16" becomes "l_16", "lmbcs_1" becomes "ls_1" and "unicode" becomes "uode", which
        // is why the table holds such spellings.
        return (byte(0) << 24) | (byte(length - 3) << 16) | (byte(length - 2) << 8) | byte(length - 1);
    }
    if (length == 3) {
        return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8);
    }
    if (length == 2) {
        // The first character is used twice, so "gb" becomes "ggb" and finds the GBK row. A
        // three-character name "ggb" has the same key.
        return (byte(0) << 24) | (byte(0) << 16) | (byte(1) << 8);
    }
    // Empty and one-character names end here. Longer names start with a nonzero byte, so 0 can't
    // be a real key and callers may read it as "no key".
    return 0;
}

// Returns the CharSetId for a name, or 0 when the name is null, too short or not in the table. The
// two byte counts are written only on success, so a caller that reads them regardless must set
// them first, as MappingNew does.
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
    // Rows before lo have smaller keys and rows from hi on have keys at or above the searched one.
    // This holds only while the table stays sorted; a misplaced row could make itself or others
    // unfindable.
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (kNameTable[mid].key >= key) {
            // mid itself may be the match, so it stays a candidate; the range still shrinks
            // because mid is below hi.
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // A key above the last row's leaves lo at kNameTableRows, so the bound has to be tested before
    // the row is read.
    if (lo == kNameTableRows || kNameTable[lo].key != key) {
        return 0;
    }
    *minBytes = kNameTable[lo].minBytes;
    *maxBytes = kNameTable[lo].maxBytes;
    return kNameTable[lo].charSetId;
}

// Finds the group for an LMBCS name, first by its full spelling, then by its key. The name must
// not be null; MappingNew gets here only after LookupCharSet has resolved the same name to
// QLCS_CHARSET_LMBCS.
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
        // The thirteen listed names all have different keys, so at most one row can match. For
        // example, "lotus_16" has the key "l_16" and gets the Shift-JIS group of "lmbcs_16".
        if (NameKey(row.name) == key) {
            return row.group;
        }
    }
    // Each LMBCS key in kNameTable has its row in kLmbcsGroups, so only a name that LookupCharSet
    // doesn't resolve to LMBCS gets here. A new LMBCS row in one table needs its partner in the
    // other to keep that true.
    return 0;
}
