// The one function table: its key list is the descriptor's, and a load that
// lacks a function names it and changes nothing.
#include "host_fixture.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

using hosttest::HostTest;

// The function keys of the descriptor follow its six values.
constexpr int kValueEntries = 6;

// Walks the descriptor and the table's key list in step. The counter starts at 6, the first
// function, and moves on once for each key visited, so the first key listed is checked against
// entry 6, the second against entry 7.
TEST_F(HostTest, KeyListIsEveryFunctionOfTheDescriptorInItsOrder)
{
    const _CSetDescriptor *descriptor = plugin.descriptor();
    ASSERT_NE(descriptor, nullptr);
    std::vector<std::string> descriptorKeys;
    for (int i = kValueEntries; i < QLCS_DESCRIPTOR_ENTRIES; ++i) {
        descriptorKeys.push_back(descriptor->entries[i].key);
    }

    std::vector<std::string> listed;
    const qlcs_host::Functions &table = plugin.functions();
    int entry = kValueEntries;
    // The lambda is generic because the member pointers differ in type from function to function:
    // slot picks the field of the table, member the matching field of the entry's value.
    qlcs_host::Functions::ForEachEntry([&](const char *key, auto slot, auto member) {
        listed.push_back(key);
        // A failed ASSERT leaves only the lambda, not the test. It keeps a list longer than the
        // descriptor from reading past the entries; the extra key is already in listed and shows
        // up in the comparison below.
        ASSERT_LT(entry, QLCS_DESCRIPTOR_ENTRIES);
        EXPECT_EQ(table.*slot, descriptor->entries[entry].value.*member) << key;
        EXPECT_NE(table.*slot, nullptr) << key;
        ++entry;
    });
    // Also catches a list that is too short, which the checks inside the lambda cannot see.
    EXPECT_EQ(listed, descriptorKeys);
    EXPECT_TRUE(table.complete());
}

TEST_F(HostTest, LoadThatLacksAFunctionNamesItAndKeepsTheTable)
{
    struct Case {
        const char *key;
        bool renameKey; // false: the key stays, its value is null
    };
    const Case cases[] = {{"CharSetInit", true}, {"MapString", true}, {"charcat", false}, {"MapFree", false}};
    for (const Case &c : cases) {
        // A copy, so that the edits do not reach the descriptor of the loaded plug-in.
        _CSetDescriptor copy = *plugin.descriptor();
        for (_CSetDescEntry &e : copy.entries) {
            if (strcmp(e.key, c.key) == 0) {
                if (c.renameKey) {
                    e.key = "Renamed";
                } else {
                    e.value.integer = 0;
                }
            }
        }
        // Starts from a full table so that there is something to keep. With charcat nulled, a Load
        // that stored entries as it went would leave table.charcat null.
        qlcs_host::Functions table = plugin.functions();
        const char *missing = nullptr;
        EXPECT_FALSE(table.Load(&copy, &missing)) << c.key;
        EXPECT_STREQ(missing, c.key);
        EXPECT_EQ(table.mapString, plugin.functions().mapString) << "the table is kept";
        EXPECT_EQ(table.charcat, plugin.functions().charcat) << "the table is kept";
    }

    qlcs_host::Functions table;
    const char *missing = nullptr;
    // The cast gives the null pointer the descriptor type, since Load also takes a Plugin.
    EXPECT_FALSE(table.Load(static_cast<const _CSetDescriptor *>(nullptr), &missing));
    EXPECT_STREQ(missing, "CharSetInit");
    EXPECT_FALSE(table.complete());
    EXPECT_TRUE(table.Load(plugin.descriptor(), &missing));
    // The failed load above left a name here, so a successful one has to clear it.
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(table.complete());
}

} // namespace
