// Moves and lifetimes: every object keeps alive what it uses, so temporaries,
// containers and any order of destruction are safe (run under ASan and
// valgrind too).
#include "host_fixture.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using hosttest::Bytes;
using hosttest::HostTest;

// Checks ownership by destroying objects in awkward orders and then converting with what is left.
// A set holds on to the plug-in's code and a mapping to the set's handle, so the plug-in objects
// can go first and the rest must go on working. Moves hand over that hold and leave the source
// empty. A handle carries one mapping target at a time, shared by its users until the last one
// lets go.
const std::string kSjis = Bytes("A\x83\x65\x83\x58\x83\x67"); // "Aテスト"
// Four characters in 10 bytes: one byte for A and three for each kana. The Charlen checks expect
// 4, the count of characters.
const std::string kUtf8 = "Aテスト";

// RTLD_NOLOAD gives a handle only if the library is already in the process. That handle counts as
// one more reference, so it is closed again; otherwise the check itself would keep the plug-in
// loaded.
bool PluginLoaded()
{
    void *library = dlopen(QLCS_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return false;
    }
    dlclose(library);
    return true;
}

qlcs_host::Functions TableOf(const qlcs_host::Plugin &plugin)
{
    qlcs_host::Functions table;
    table.Load(plugin);
    return table;
}

// A plain TEST, since the HostTest fixture's own Plugin would keep the library loaded and both
// checks that it is absent would fail.
TEST(HostLifetime, TemporaryTableOrPluginIsKeptByTheCharSet)
{
    hosttest::HoldServices();
    ASSERT_FALSE(PluginLoaded()) << "nothing else in this test program holds the plug-in";
    {
        // On the heap so that it can be destroyed in mid-scope, ahead of the sets made from it.
        auto plugin = std::make_unique<qlcs_host::Plugin>(QLCS_PLUGIN_PATH);
        ASSERT_TRUE(plugin->ok()) << plugin->error();
        // The table is a temporary that dies at the end of the declaration,
        // and the plug-in object goes right after.
        qlcs_host::CharSet fromTable(TableOf(*plugin), "sjis", hosttest::PluginDirectory().c_str());
        qlcs_host::CharSet fromTemporary(qlcs_host::Plugin(QLCS_PLUGIN_PATH), "utf8");
        plugin.reset();
        ASSERT_TRUE(fromTable.ok()) << fromTable.error();
        ASSERT_TRUE(fromTemporary.ok()) << fromTemporary.error();
        EXPECT_TRUE(PluginLoaded());

        qlcs_host::Mapping toUtf8(fromTable, "utf8");
        EXPECT_EQ(toUtf8.Convert(kSjis), kUtf8) << toUtf8.error();
        EXPECT_EQ(fromTemporary.Charlen(kUtf8), 4u);
    }
    EXPECT_FALSE(PluginLoaded()) << "the last object made from the plug-in unloads it";
}

TEST_F(HostTest, MappingOutlivesTheCharSetObjectItWasMadeOn)
{
    qlcs_host::Mapping mapping;
    EXPECT_FALSE(mapping.ok());
    {
        qlcs_host::CharSet sjis(plugin, "sjis");
        ASSERT_TRUE(sjis.ok()) << sjis.error();
        mapping = qlcs_host::Mapping(sjis, "utf8");
        ASSERT_TRUE(mapping.ok()) << mapping.error();
    }
    // Drops the fixture's own hold too, so the library stays loaded only through what the mapping
    // keeps.
    plugin.Close();
    ASSERT_NE(mapping.handle(), nullptr);
    EXPECT_EQ(mapping.Convert(kSjis), kUtf8) << mapping.error();
    // Destroyed here: the mapping first, then the handle it kept open.
}

TEST_F(HostTest, PluginsCharSetsAndMappingsMoveThroughVectors)
{
    std::vector<qlcs_host::Plugin> plugins;
    for (int i = 0; i < 5; ++i) {
        plugins.emplace_back(QLCS_PLUGIN_PATH);
    }
    // Moving out has to leave the source not ok and its function table empty. The object is then
    // moved back, so that all five plug-ins are usable below.
    qlcs_host::Plugin moved = std::move(plugins.front());
    EXPECT_FALSE(plugins.front().ok());
    EXPECT_FALSE(plugins.front().functions().complete());
    plugins.front() = std::move(moved);
    EXPECT_FALSE(moved.ok());

    const char *const sources[] = {"sjis", "eucjp", "utf8", "1252"};
    std::vector<qlcs_host::CharSet> sets;
    std::vector<qlcs_host::Mapping> mappings;
    for (int round = 0; round < 3; ++round) {
        for (const char *source : sources) {
            // The size is read before the new set is added, so the 12 sets go round the 5
            // plug-ins: set 4 uses plug-in 4, set 5 uses plug-in 0 again.
            sets.emplace_back(plugins[sets.size() % plugins.size()], source);
            ASSERT_TRUE(sets.back().ok()) << sets.back().error();
            mappings.emplace_back(sets.back(), "utf8");
            ASSERT_TRUE(mappings.back().ok()) << mappings.back().error();
        }
    }
    plugins.clear();
    // Every handle moved with its object when the vectors grew.
    for (size_t i = 0; i < mappings.size(); ++i) {
        EXPECT_EQ(mappings[i].handle(), sets[i].handle());
        EXPECT_EQ(mappings[i].Convert("plain ASCII"), "plain ASCII") << sets[i].name() << ": " << mappings[i].error();
    }
    // The sources repeat every four, so index 0 is Shift-JIS and index 3 is 1252, where byte E9 is
    // é.
    EXPECT_EQ(mappings[0].Convert(kSjis), kUtf8);
    EXPECT_EQ(mappings[3].Convert("caf\xe9"), "café");
}

TEST_F(HostTest, MoveAssignmentReleasesWhatItReplaces)
{
    qlcs_host::CharSet sjis(plugin, "sjis");
    qlcs_host::CharSet euc(plugin, "eucjp");
    qlcs_host::Mapping a(sjis, "utf8");
    qlcs_host::Mapping b(euc, "sjis");
    ASSERT_TRUE(a.ok() && b.ok()) << a.error() << b.error();

    // Drops the Shift-JIS to UTF-8 mapping and takes over the other one, which works on the euc
    // handle.
    a = std::move(b);
    EXPECT_FALSE(b.ok());
    // A moved-from mapping can still be called: it gives an empty result and records a MapString
    // failure.
    EXPECT_EQ(b.Convert("x"), "");
    EXPECT_STREQ(b.failure().call, "MapString");
    EXPECT_EQ(a.handle(), euc.handle());
    EXPECT_EQ(a.Convert(Bytes("\xa5\xc6")), Bytes("\x83\x65")); // テ

    // The mapping to UTF-8 is gone from the Shift-JIS handle: another target
    // may be mapped there now.
    qlcs_host::Mapping c(sjis, "eucjp");
    ASSERT_TRUE(c.ok()) << c.error();
    EXPECT_EQ(c.Convert(kSjis), Bytes("A\xa5\xc6\xa5\xb9\xa5\xc8"));

    qlcs_host::CharSet set(plugin, "sjis");
    // Replaces an open Shift-JIS set with a temporary one; the name and the count of 4 then have
    // to come from the UTF-8 handle.
    set = qlcs_host::CharSet(plugin, "utf8");
    EXPECT_EQ(set.name(), "utf8");
    EXPECT_EQ(set.Charlen(kUtf8), 4u);
}

TEST_F(HostTest, OneMappingPerHandleSharedBySameTargetOnly)
{
    qlcs_host::CharSet sjis(plugin, "sjis");
    qlcs_host::Mapping first(sjis, "utf8");
    // Another spelling of the same target has to be recognised, so that it shares the mapping
    // instead of being refused.
    qlcs_host::Mapping again(sjis, "UTF8");
    ASSERT_TRUE(first.ok() && again.ok()) << first.error() << again.error();
    EXPECT_EQ(first.get(), again.get());

    // The plug-in would hand out the UTF-8 mapping for this name too.
    qlcs_host::Mapping other(sjis, "eucjp");
    EXPECT_FALSE(other.ok());
    EXPECT_STREQ(other.failure().call, "MappingNew");
    EXPECT_FALSE(other.failure().returned);
    EXPECT_NE(other.error().find("already maps to \"utf8\""), std::string::npos) << other.error();

    first = qlcs_host::Mapping();
    EXPECT_EQ(again.Convert(kSjis), kUtf8) << "the shared mapping stays while a user is left";
    // The last user goes here, which frees the handle for a different target.
    again = qlcs_host::Mapping();
    qlcs_host::Mapping now(sjis, "eucjp");
    EXPECT_TRUE(now.ok()) << now.error();
}

} // namespace
