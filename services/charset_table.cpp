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

#if U_IS_BIG_ENDIAN
constexpr const char *kUtf16PlatformOrder = "UTF-16BE";
#else
constexpr const char *kUtf16PlatformOrder = "UTF-16LE";
#endif

constexpr CharSetRow Set(uint32_t id, const char *name)
{
    return CharSetRow{id, name, false, nullptr, 0};
}
constexpr CharSetRow PcSet(uint32_t id, const char *name)
{
    return CharSetRow{id, name, true, nullptr, 0};
}
constexpr CharSetRow PcMicroSet(uint32_t id, const char *name)
{
    return CharSetRow{id, name, true, kMicroSignPatches, 1};
}

// clang-format off
constexpr CharSetRow kRows[] = {
    Set(1, "ibm-943_P15A-2003"),   // Shift-JIS with the Windows (NEC/IBM) extensions
    Set(2, "windows-936-2000"),    // GBK
    Set(3, "windows-950-2000"),    // Big5
    Set(4, "windows-949-2000"),    // KS C 5601 as Unified Hangul (cp949)
    Set(5, "windows-1250"), Set(6, "windows-1251"), Set(7, "windows-1252"),
    Set(8, "windows-1253"), Set(9, "windows-1254"), Set(10, "windows-1255"),
    Set(11, "windows-1256"), Set(12, "windows-1257"), Set(13, "windows-1258"),
    Set(14, "ISO-8859-1"), Set(15, "ISO-8859-2"), Set(16, "ISO-8859-3"),
    Set(17, "ISO-8859-4"), Set(18, "ISO-8859-5"), Set(19, "ISO-8859-6"),
    Set(20, "ISO-8859-7"), Set(21, "ISO-8859-8"), Set(22, "ISO-8859-9"),
    PcMicroSet(25, "ibm-437"), PcSet(26, "ibm-737"), PcSet(27, "ibm-775"),
    PcSet(28, "ibm-850"), PcSet(29, "ibm-851"),
    CharSetRow{30, "ibm-852", true, kCp852Patches, 1},
    PcSet(31, "ibm-855"), PcSet(32, "ibm-857"), PcMicroSet(33, "ibm-860"),
    PcMicroSet(34, "ibm-861"), PcMicroSet(35, "ibm-862"), PcMicroSet(36, "ibm-863"),
    PcSet(37, "ibm-864"), PcMicroSet(38, "ibm-865"), PcSet(39, "ibm-866"),
    PcSet(40, "ibm-869"),
    Set(41, "windows-874-2000"),   // Thai as Windows writes it (a superset of TIS-620)
    Set(46, "ibm-37"), Set(47, "ibm-1026"), Set(48, "ibm-500"), Set(49, "ibm-875"),
    Set(51, kUtf16PlatformOrder),
    Set(53, "UTF-8"),
    Set(66, "euc-jp-2007"),        // EUC-JP with JIS X 0212 in code set 3
    Set(73, "KOI8-R"),
    // LMBCS, one row per optimisation group; the first is the default group.
    Set(50, "LMBCS-1"), Set(50, "LMBCS-2"), Set(50, "LMBCS-3"), Set(50, "LMBCS-4"),
    Set(50, "LMBCS-5"), Set(50, "LMBCS-6"), Set(50, "LMBCS-8"), Set(50, "LMBCS-11"),
    Set(50, "LMBCS-16"), Set(50, "LMBCS-17"), Set(50, "LMBCS-18"), Set(50, "LMBCS-19"),
};
// clang-format on

constexpr int kRowCount = sizeof kRows / sizeof kRows[0];
constexpr uint32_t kIdLimit = 74; // every id of the table is below this

// The group values that the plug-in stores, in the order of the LMBCS rows.
constexpr uint32_t kLmbcsGroups[] = {28, 29, 10, 11, 6, 30, 9, 41, 1, 4, 3, 2};
constexpr int kLmbcsGroupCount = sizeof kLmbcsGroups / sizeof kLmbcsGroups[0];

struct SlotIndex {
    int8_t byId[kIdLimit];
    int8_t byLmbcsGroup[kIdLimit];
};

constexpr SlotIndex BuildSlotIndex()
{
    SlotIndex index{};
    int firstLmbcs = -1;
    for (uint32_t id = 0; id < kIdLimit; ++id) {
        index.byId[id] = -1;
        index.byLmbcsGroup[id] = -1;
    }
    for (int slot = 0; slot < kRowCount; ++slot) {
        if (kRows[slot].charSetId != kCharSetLmbcs)
            index.byId[kRows[slot].charSetId] = static_cast<int8_t>(slot);
        else if (firstLmbcs < 0)
            firstLmbcs = slot;
    }
    for (int group = 0; group < kLmbcsGroupCount; ++group)
        index.byLmbcsGroup[kLmbcsGroups[group]] = static_cast<int8_t>(firstLmbcs + group);
    index.byId[kCharSetLmbcs] = static_cast<int8_t>(firstLmbcs);
    return index;
}

constexpr SlotIndex kSlotIndex = BuildSlotIndex();

static_assert(kRowCount == kSlotCount, "kSlotCount counts the rows");
static_assert(kSlotIndex.byLmbcsGroup[28] >= 0 && kSlotIndex.byId[50] == kSlotIndex.byLmbcsGroup[28],
              "the default LMBCS slot is group 1 (cp850)");

} // namespace

const CharSetRow &RowAt(int slot)
{
    return kRows[slot];
}

int SlotOf(uint32_t charSetId, uint32_t lmbcsGroup)
{
    if (charSetId >= kIdLimit)
        return -1;
    if (charSetId == kCharSetLmbcs && lmbcsGroup < kIdLimit && kSlotIndex.byLmbcsGroup[lmbcsGroup] >= 0)
        return kSlotIndex.byLmbcsGroup[lmbcsGroup];
    return kSlotIndex.byId[charSetId];
}

} // namespace qlutil
