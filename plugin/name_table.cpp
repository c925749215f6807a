// The character-set name table and the LMBCS group table, both made from
// the registry of character sets (charsets/registry.h) at compile time.
#include "name_table.h"

#include "charsets/registry.h"

#include <string.h>

namespace {

using qlcs_charsets::kCharSets;

// The name table, made from the plug-in names of the registry's rows.
struct NameTable {
    _CSetNameEntry rows[kNameTableRows];
};

constexpr NameTable BuildNameTable()
{
    NameTable table{};
    unsigned count = 0;
    for (const qlcs_charsets::CharSet &set : kCharSets) {
        for (const char *name : set.pluginNames) {
            if (name != nullptr && count < kNameTableRows) {
                table.rows[count++] = {qlcs_charsets::NameKey(name), set.charSetId, set.minBytes, set.maxBytes};
            }
        }
    }
    // Insertion sort by key, as an unsigned number.
    for (unsigned i = 1; i < kNameTableRows; ++i) {
        const _CSetNameEntry row = table.rows[i];
        unsigned j = i;
        for (; j > 0 && table.rows[j - 1].key > row.key; --j) {
            table.rows[j] = table.rows[j - 1];
        }
        table.rows[j] = row;
    }
    return table;
}

constexpr bool IsStrictlySortedWithoutIdZero(const NameTable &table)
{
    for (unsigned i = 0; i < kNameTableRows; ++i) {
        if (table.rows[i].key == 0 || table.rows[i].charSetId == 0 ||
            (i > 0 && table.rows[i - 1].key >= table.rows[i].key)) {
            return false;
        }
    }
    return true;
}

constexpr NameTable kBuilt = BuildNameTable();

static_assert(qlcs_charsets::PluginNameCount() == kNameTableRows, "kNameTableRows counts the plug-in's names");
static_assert(IsStrictlySortedWithoutIdZero(kBuilt), "every plug-in name has a key of its own and an id");

// The LMBCS groups, made from the registry's LMBCS rows in their order.
struct LmbcsTable {
    _CSetLmbcsGroup rows[kLmbcsGroupRows];
};

constexpr unsigned LmbcsRowCount()
{
    unsigned count = 0;
    for (const qlcs_charsets::CharSet &set : kCharSets) {
        count += set.charSetId == QLCS_CHARSET_LMBCS ? 1 : 0;
    }
    return count;
}

constexpr LmbcsTable BuildLmbcsTable()
{
    LmbcsTable table{};
    unsigned count = 0;
    for (const qlcs_charsets::CharSet &set : kCharSets) {
        if (set.charSetId == QLCS_CHARSET_LMBCS && count < kLmbcsGroupRows) {
            table.rows[count++] = {set.pluginNames[0], set.lmbcsGroup};
        }
    }
    return table;
}

constexpr LmbcsTable kBuiltGroups = BuildLmbcsTable();

static_assert(LmbcsRowCount() == kLmbcsGroupRows, "kLmbcsGroupRows counts the LMBCS rows");

} // namespace

// Sorted by key as an unsigned number; no two rows share a key.
const _CSetNameEntry (&kNameTable)[kNameTableRows] = kBuilt.rows;

// The LMBCS names and their groups; each group is the CharSetId of the set
// whose code page the LMBCS group optimises for.
const _CSetLmbcsGroup (&kLmbcsGroups)[kLmbcsGroupRows] = kBuiltGroups.rows;

uint32_t NameKey(const char *name)
{
    return qlcs_charsets::NameKey(name);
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
