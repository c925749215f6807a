// qlutil: the converter table, made from the registry of character sets
// (charsets/registry.h) at compile time. ICU's canonical converter names are used
// where an alias has moved between ICU releases (Shift_JIS, EUC-JP, GBK, Big5),
// so that an ICU upgrade does not silently change what an id means.
#include "charset_table.h"

#include "charsets/registry.h"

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

// The services' row of a registry row: its ICU converter and what is done
// around it.
constexpr CharSetRow RowOf(const qlcs_charsets::CharSet &set)
{
    using qlcs_charsets::IcuFix;
    CharSetRow row{set.charSetId, set.icuName, set.lmbcsGroup, false, nullptr, 0, nullptr, 0};
    switch (set.icuFix) {
    case IcuFix::None:
        break;
    case IcuFix::PcControls:
        row.rotatedControls = true;
        break;
    case IcuFix::PcControlsMicroSign:
        row.rotatedControls = true;
        row.patches = kMicroSignPatches;
        row.patchCount = 1;
        break;
    case IcuFix::PcControlsCp852:
        row.rotatedControls = true;
        row.patches = kCp852Patches;
        row.patchCount = 1;
        break;
    case IcuFix::ShiftJisOneWay:
        row.rotatedControls = true;
        row.oneWay = kShiftJisOneWay;
        row.oneWayCount = sizeof kShiftJisOneWay / sizeof kShiftJisOneWay[0];
        break;
    case IcuFix::EucJpOneWay:
        row.oneWay = kEucJpOneWay;
        row.oneWayCount = sizeof kEucJpOneWay / sizeof kEucJpOneWay[0];
        break;
    }
    return row;
}

// A registry row has a services row when the plug-in hands its id to the
// services and an ICU converter of its own stands behind it (the UTF-16
// LMBCS group has none: the default group writes it).
constexpr bool Served(const qlcs_charsets::CharSet &set)
{
    return set.charSetId != 0 && set.icuName != nullptr;
}

constexpr int ServedCount()
{
    int count = 0;
    for (const qlcs_charsets::CharSet &set : qlcs_charsets::kCharSets) {
        count += Served(set) ? 1 : 0;
    }
    return count;
}

struct Rows {
    CharSetRow rows[kSlotCount];
};

// The rows in registry order, so the first LMBCS row is the default group.
constexpr Rows BuildRows()
{
    Rows rows{};
    int count = 0;
    for (const qlcs_charsets::CharSet &set : qlcs_charsets::kCharSets) {
        if (Served(set) && count < kSlotCount) {
            rows.rows[count++] = RowOf(set);
        }
    }
    return rows;
}

constexpr Rows kBuiltRows = BuildRows();
constexpr const CharSetRow (&kRows)[kSlotCount] = kBuiltRows.rows;

static_assert(ServedCount() == kSlotCount, "kSlotCount counts the registry rows the services serve");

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

constexpr bool IdsAreBelowTheLimit()
{
    for (const CharSetRow &row : kRows) {
        if (row.charSetId >= kIdLimit || row.lmbcsGroup >= kIdLimit) {
            return false;
        }
    }
    return true;
}

static_assert(kRowCount == kSlotCount, "kSlotCount counts the rows");
static_assert(IdsAreBelowTheLimit(), "kIdLimit is above every id and group");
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
