// The plug-in's name table and our services library's converter table agree:
// the name table hands out only CharSetIds of the shared list, the services
// have a converter row for every id they can be given (and no row for an id
// nobody gives), and every LMBCS group selects a converter of its own.
// (qlconv's names are tied to the name table by its own tests.)
#include "plugin/name_table.h"
#include "services/charset_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

struct IdName {
    uint32_t id;
    const char *name;
};

#define QLCS_TEST_ID_ROW(name, value) {value, #name},
constexpr IdName kSharedIds[] = {QLCS_CHARSET_ID_LIST(QLCS_TEST_ID_ROW)};
#undef QLCS_TEST_ID_ROW

std::set<uint32_t> SharedIds()
{
    std::set<uint32_t> ids;
    for (const IdName &row : kSharedIds) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.name << " listed twice";
    }
    return ids;
}

std::set<uint32_t> NameTableIds()
{
    std::set<uint32_t> ids;
    for (const _CSetNameEntry &row : kNameTable) {
        ids.insert(row.charSetId);
    }
    return ids;
}

TEST(CharSetTables, NameTableIdsAreSharedIdsWithAServicesRow)
{
    const std::set<uint32_t> shared = SharedIds();
    for (const _CSetNameEntry &row : kNameTable) {
        EXPECT_TRUE(shared.count(row.charSetId)) << "key " << std::hex << row.key << ": id " << std::dec
                                                 << row.charSetId << " is not in QLCS_CHARSET_ID_LIST";
        const int slot = qlutil::SlotOf(row.charSetId, 0);
        ASSERT_GE(slot, 0) << "id " << row.charSetId << " has no services row";
        EXPECT_EQ(qlutil::RowAt(slot).charSetId, row.charSetId);
    }
}

TEST(CharSetTables, EveryServicesRowServesAnIdTheNameTableGives)
{
    const std::set<uint32_t> named = NameTableIds();
    const std::set<uint32_t> shared = SharedIds();
    for (int slot = 0; slot < qlutil::kSlotCount; ++slot) {
        const qlutil::CharSetRow &row = qlutil::RowAt(slot);
        EXPECT_TRUE(shared.count(row.charSetId)) << row.icuName;
        EXPECT_TRUE(named.count(row.charSetId)) << row.icuName << ": no name reaches id " << row.charSetId;
    }
    // Every shared id is named, but JIS X 0212, which the plug-in passes only
    // as the source of its own EUC-JP converter's code set 3 characters and
    // the services convert through their EUC-JP row.
    for (const IdName &id : kSharedIds) {
        if (id.id == QLCS_CHARSET_JIS_X0212) {
            EXPECT_FALSE(named.count(id.id));
            EXPECT_LT(qlutil::SlotOf(id.id, 0), 0);
        } else {
            EXPECT_TRUE(named.count(id.id)) << id.name << " has no name";
        }
    }
}

TEST(CharSetTables, EachLmbcsGroupSelectsAConverterOfItsOwn)
{
    const int defaultSlot = qlutil::SlotOf(QLCS_CHARSET_LMBCS, 0);
    ASSERT_GE(defaultSlot, 0);
    std::map<int, const char *> slots;
    for (const _CSetLmbcsGroup &group : kLmbcsGroups) {
        const int slot = qlutil::SlotOf(QLCS_CHARSET_LMBCS, group.group);
        ASSERT_GE(slot, 0) << group.name;
        EXPECT_EQ(qlutil::RowAt(slot).charSetId, uint32_t(QLCS_CHARSET_LMBCS)) << group.name;
        if (group.group == QLCS_CHARSET_UTF16) {
            // Unicode has no group converter: the default group writes it.
            EXPECT_EQ(slot, defaultSlot) << group.name;
            continue;
        }
        const auto [it, added] = slots.emplace(slot, group.name);
        EXPECT_TRUE(added) << group.name << " and " << it->second << " share " << qlutil::RowAt(slot).icuName;
    }
}

} // namespace
