// qlutil: the converter table. ICU's canonical converter names are used
// where an alias has moved between ICU releases (Shift_JIS, EUC-JP, GBK, Big5),
// so that an ICU upgrade does not silently change what an id means.
#include "charset_table.h"

#include <unicode/platform.h>

namespace qlutil {
namespace {

// cp852 defines 0xAA as NOT SIGN; ICU's ibm-852 table leaves it out.
constexpr BytePatch kCp852Patches[] = {{0xAA, 0x00AC}};
// ICU reads 0xE6 of these code pages as GREEK SMALL LETTER MU and has no way
// to write MICRO SIGN, the character the other tables give 0xE6; text with a
// micro sign keeps it instead of losing it to the replacement.
constexpr BytePatch kMicroSignPatches[] = {{0xE6, 0x00B5}};

// Characters that text typed on macOS, Linux and the web carries where
// Windows' Japanese tables have the full-width forms (U+FF5E, U+FF0D,
// U+2225, U+FFE0-U+FFE2, U+2015), and the JIS X 0201 yen sign and overline:
// every peer (glibc iconv, Python's codecs, nkf) writes them onto these
// cells. Reading keeps the Windows code page's reading of each cell.
constexpr OneWayCell kShiftJisOneWay[] = {
    {0x00A2, 2, {0x81, 0x91}}, {0x00A3, 2, {0x81, 0x92}}, {0x00A5, 1, {0x5C}},      {0x00AC, 2, {0x81, 0xCA}},
    {0x2014, 2, {0x81, 0x5C}}, {0x2016, 2, {0x81, 0x61}}, {0x203E, 1, {0x7E}},      {0x2212, 2, {0x81, 0x7C}},
    {0x301C, 2, {0x81, 0x60}},
};
constexpr OneWayCell kEucJpOneWay[] = {
    {0x00A2, 2, {0xA1, 0xF1}}, {0x00A3, 2, {0xA1, 0xF2}}, {0x00A5, 1, {0x5C}},      {0x00AC, 2, {0xA2, 0xCC}},
    {0x2014, 2, {0xA1, 0xBD}}, {0x2016, 2, {0xA1, 0xC2}}, {0x203E, 1, {0x7E}},      {0x2212, 2, {0xA1, 0xDD}},
    {0x301C, 2, {0xA1, 0xC1}},
    // ICU reads JIS X 0212 0x2243 as BROKEN BAR but writes it nowhere.
    {0x00A6, 3, {0x8F, 0xA2, 0xC3}},
};

#if U_IS_BIG_ENDIAN
constexpr const char *kUtf16PlatformOrder = "UTF-16BE";
#else
constexpr const char *kUtf16PlatformOrder = "UTF-16LE";
#endif

constexpr CharSetRow Set(uint32_t id, const char *name)
{
    return CharSetRow{id, name, 0, false, nullptr, 0, nullptr, 0};
}
constexpr CharSetRow PcSet(uint32_t id, const char *name)
{
    return CharSetRow{id, name, 0, true, nullptr, 0, nullptr, 0};
}
constexpr CharSetRow PcMicroSet(uint32_t id, const char *name)
{
    return CharSetRow{id, name, 0, true, kMicroSignPatches, 1, nullptr, 0};
}
// An LMBCS optimisation group: the group value the plug-in stores, and ICU's
// converter for it.
constexpr CharSetRow LmbcsGroup(uint32_t group, const char *name)
{
    return CharSetRow{QLCS_CHARSET_LMBCS, name, group, false, nullptr, 0, nullptr, 0};
}
template <size_t N>
constexpr CharSetRow WithOneWay(CharSetRow row, const OneWayCell (&cells)[N])
{
    row.oneWay = cells;
    row.oneWayCount = static_cast<uint8_t>(N);
    return row;
}

// clang-format off
constexpr CharSetRow kRows[] = {
    // Shift-JIS with the Windows (NEC/IBM) extensions; IBM's table swaps the
    // three controls as the IBM PC code pages do (none is ever a trail byte).
    WithOneWay(PcSet(QLCS_CHARSET_SHIFT_JIS, "ibm-943_P15A-2003"), kShiftJisOneWay),
    Set(QLCS_CHARSET_GBK, "windows-936-2000"),
    Set(QLCS_CHARSET_BIG5, "windows-950-2000"),
    Set(QLCS_CHARSET_KSC, "windows-949-2000"), // KS C 5601 as Unified Hangul (cp949)
    Set(QLCS_CHARSET_WINDOWS_1250, "windows-1250"),
    Set(QLCS_CHARSET_WINDOWS_1251, "windows-1251"),
    Set(QLCS_CHARSET_WINDOWS_1252, "windows-1252"),
    Set(QLCS_CHARSET_WINDOWS_1253, "windows-1253"),
    Set(QLCS_CHARSET_WINDOWS_1254, "windows-1254"),
    Set(QLCS_CHARSET_WINDOWS_1255, "windows-1255"),
    Set(QLCS_CHARSET_WINDOWS_1256, "windows-1256"),
    Set(QLCS_CHARSET_WINDOWS_1257, "windows-1257"),
    Set(QLCS_CHARSET_WINDOWS_1258, "windows-1258"),
    Set(QLCS_CHARSET_ISO_8859_1, "ISO-8859-1"),
    Set(QLCS_CHARSET_ISO_8859_2, "ISO-8859-2"),
    Set(QLCS_CHARSET_ISO_8859_3, "ISO-8859-3"),
    Set(QLCS_CHARSET_ISO_8859_4, "ISO-8859-4"),
    Set(QLCS_CHARSET_ISO_8859_5, "ISO-8859-5"),
    Set(QLCS_CHARSET_ISO_8859_6, "ISO-8859-6"),
    Set(QLCS_CHARSET_ISO_8859_7, "ISO-8859-7"),
    Set(QLCS_CHARSET_ISO_8859_8, "ISO-8859-8"),
    Set(QLCS_CHARSET_ISO_8859_9, "ISO-8859-9"),
    PcMicroSet(QLCS_CHARSET_IBM_437, "ibm-437"),
    PcSet(QLCS_CHARSET_IBM_737, "ibm-737"),
    PcSet(QLCS_CHARSET_IBM_775, "ibm-775"),
    PcSet(QLCS_CHARSET_IBM_850, "ibm-850"),
    PcSet(QLCS_CHARSET_IBM_851, "ibm-851"),
    CharSetRow{QLCS_CHARSET_IBM_852, "ibm-852", 0, true, kCp852Patches, 1, nullptr, 0},
    PcSet(QLCS_CHARSET_IBM_855, "ibm-855"),
    PcSet(QLCS_CHARSET_IBM_857, "ibm-857"),
    PcMicroSet(QLCS_CHARSET_IBM_860, "ibm-860"),
    PcMicroSet(QLCS_CHARSET_IBM_861, "ibm-861"),
    PcMicroSet(QLCS_CHARSET_IBM_862, "ibm-862"),
    PcMicroSet(QLCS_CHARSET_IBM_863, "ibm-863"),
    PcSet(QLCS_CHARSET_IBM_864, "ibm-864"),
    PcMicroSet(QLCS_CHARSET_IBM_865, "ibm-865"),
    PcSet(QLCS_CHARSET_IBM_866, "ibm-866"),
    PcSet(QLCS_CHARSET_IBM_869, "ibm-869"),
    Set(QLCS_CHARSET_IBM_874, "windows-874-2000"), // Thai as Windows writes it (a superset of TIS-620)
    Set(QLCS_CHARSET_EBCDIC_037, "ibm-37"),
    Set(QLCS_CHARSET_EBCDIC_1026, "ibm-1026"),
    Set(QLCS_CHARSET_EBCDIC_500, "ibm-500"),
    Set(QLCS_CHARSET_EBCDIC_875, "ibm-875"),
    Set(QLCS_CHARSET_UTF16, kUtf16PlatformOrder),
    Set(QLCS_CHARSET_UTF8, "UTF-8"),
    WithOneWay(Set(QLCS_CHARSET_EUC_JP, "euc-jp-2007"), kEucJpOneWay), // EUC-JP with JIS X 0212 in code set 3
    Set(QLCS_CHARSET_KOI8_R, "KOI8-R"),
    // LMBCS, one row per optimisation group; the first is the default group.
    // Each ICU converter writes the characters of its group's code page
    // without a group byte (two bytes for the double-byte groups).
    LmbcsGroup(QLCS_CHARSET_IBM_850, "LMBCS-1"),
    LmbcsGroup(QLCS_CHARSET_IBM_851, "LMBCS-2"),
    LmbcsGroup(QLCS_CHARSET_WINDOWS_1255, "LMBCS-3"),
    LmbcsGroup(QLCS_CHARSET_WINDOWS_1256, "LMBCS-4"),
    LmbcsGroup(QLCS_CHARSET_WINDOWS_1251, "LMBCS-5"),
    LmbcsGroup(QLCS_CHARSET_IBM_852, "LMBCS-6"),
    LmbcsGroup(QLCS_CHARSET_WINDOWS_1254, "LMBCS-8"),
    LmbcsGroup(QLCS_CHARSET_IBM_874, "LMBCS-11"),
    LmbcsGroup(QLCS_CHARSET_SHIFT_JIS, "LMBCS-16"),
    LmbcsGroup(QLCS_CHARSET_KSC, "LMBCS-17"),
    LmbcsGroup(QLCS_CHARSET_BIG5, "LMBCS-18"),
    LmbcsGroup(QLCS_CHARSET_GBK, "LMBCS-19"),
};
// clang-format on

constexpr int kRowCount = sizeof kRows / sizeof kRows[0];
constexpr uint32_t kIdLimit = 74; // every id of the table is below this
// LmbcsTargetId(slot) is kLmbcsTargetBase + slot.
constexpr uint32_t kLmbcsTargetBase = 0x100;

struct SlotIndex {
    int8_t byId[kIdLimit];
    int8_t byLmbcsGroup[kIdLimit];
};

constexpr SlotIndex BuildSlotIndex()
{
    SlotIndex index{};
    for (uint32_t id = 0; id < kIdLimit; ++id) {
        index.byId[id] = -1;
        index.byLmbcsGroup[id] = -1;
    }
    for (int slot = kRowCount - 1; slot >= 0; --slot) {
        const CharSetRow &row = kRows[slot];
        if (row.charSetId != QLCS_CHARSET_LMBCS) {
            index.byId[row.charSetId] = static_cast<int8_t>(slot);
        } else {
            index.byLmbcsGroup[row.lmbcsGroup] = static_cast<int8_t>(slot);
            index.byId[QLCS_CHARSET_LMBCS] = static_cast<int8_t>(slot); // ends at the first LMBCS row
        }
    }
    return index;
}

constexpr bool GroupsAreDistinct()
{
    for (int a = 0; a < kRowCount; ++a) {
        for (int b = a + 1; b < kRowCount; ++b) {
            if (kRows[a].charSetId == QLCS_CHARSET_LMBCS && kRows[b].charSetId == QLCS_CHARSET_LMBCS &&
                kRows[a].lmbcsGroup == kRows[b].lmbcsGroup) {
                return false;
            }
        }
    }
    return true;
}

constexpr SlotIndex kSlotIndex = BuildSlotIndex();

static_assert(kRowCount == kSlotCount, "kSlotCount counts the rows");
static_assert(GroupsAreDistinct(), "one LMBCS row per group");
static_assert(kSlotIndex.byLmbcsGroup[QLCS_CHARSET_IBM_850] >= 0 &&
                  kSlotIndex.byId[QLCS_CHARSET_LMBCS] == kSlotIndex.byLmbcsGroup[QLCS_CHARSET_IBM_850],
              "the default LMBCS slot is group 1 (cp850)");

} // namespace

const CharSetRow &RowAt(int slot)
{
    return kRows[slot];
}

int SlotOf(uint32_t charSetId, uint32_t lmbcsGroup)
{
    if (IsLmbcsTargetId(charSetId)) {
        return static_cast<int>(charSetId - kLmbcsTargetBase);
    }
    if (charSetId >= kIdLimit) {
        return -1;
    }
    if (charSetId == QLCS_CHARSET_LMBCS && LmbcsSlotOf(lmbcsGroup) >= 0) {
        return LmbcsSlotOf(lmbcsGroup);
    }
    return kSlotIndex.byId[charSetId];
}

int LmbcsSlotOf(uint32_t lmbcsGroup)
{
    return lmbcsGroup < kIdLimit ? kSlotIndex.byLmbcsGroup[lmbcsGroup] : -1;
}

uint32_t LmbcsTargetId(int lmbcsSlot)
{
    return kLmbcsTargetBase + static_cast<uint32_t>(lmbcsSlot);
}

bool IsLmbcsTargetId(uint32_t charSetId)
{
    return charSetId >= kLmbcsTargetBase && charSetId < kLmbcsTargetBase + kSlotCount &&
           kRows[charSetId - kLmbcsTargetBase].charSetId == QLCS_CHARSET_LMBCS;
}

} // namespace qlutil
