// CharSetInit and CharSetDestroy through the descriptor.
#include "frame_host.h"

namespace {

// Runs the plug-in's init and destroy entry points on host handles and compares the handle, the
// instance and the logs before and after. The fixture puts the services double in the second
// candidate directory, so a set that needs the library finds it there, while the tests of utf8 and
// of unknown names show that nothing was probed. While an instance is open the handle's hostWord17
// is 0 and its old value waits in savedHostWord. The last destroy puts it back, so each test pairs
// Open with Close.
class InstanceTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        tree.Place("filters", QLSA_DOUBLE_PATH);
    }
};

TEST_F(InstanceTest, Utf8ProbesAndLoadsNothing)
{
    HostHandle h("utf8", tree.base());
    ASSERT_EQ(Open(h), 0);
    const _CSetInstance *instance = h.instance();
    // The width table is compared with the address exported by the loaded plug-in, so an equal
    // table at another address would fail.
    EXPECT_EQ(instance->widthTable, dlsym(plugin.library(), "UTF8CharLen"));
    EXPECT_EQ(instance->services, nullptr);
    EXPECT_EQ(instance->library, nullptr);
    EXPECT_EQ(instance->factory, nullptr);
    EXPECT_EQ(instance->charSetId, 53u);
    EXPECT_EQ(instance->minBytes, 1u);
    EXPECT_EQ(instance->maxBytes, 6u);
    EXPECT_TRUE(Os().probed.empty());
    EXPECT_TRUE(Os().loaded.empty());
    EXPECT_EQ(services->callCount, 0);
    EXPECT_EQ(instance->savedHostWord, HostHandle::kHostWord);
    EXPECT_EQ(h.handle.hostWord17, 0u);

    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    EXPECT_EQ(h.instance(), nullptr);
}

TEST_F(InstanceTest, OtherSetsGetAnObjectSelectedToThem)
{
    struct Case {
        const char *name;
        uint32_t charSetId;
        uint32_t lmbcsGroup; // the object's lmbcsGroup word afterwards
    } cases[] = {
        {"sjis", 1, 0},
        {"cp1252", 7, 0},
        {"lmbcs_1", 50, 28},
        {"lmbcs_5", 50, 6},
        {"lmbcs_20", 50, 51},
        // Not an LMBCS name but the key of "lmbcs_1": that name's group.
        {"lxxxs_1", 50, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The double keeps counting across handles, so without this reset the second case would
        // already see two factory calls.
        qlsa_double_reset(services);
        HostHandle h(c.name, tree.base());
        ASSERT_EQ(Open(h), 0);
        const _CSetInstance *instance = h.instance();
        EXPECT_EQ(instance->widthTable, nullptr);
        EXPECT_EQ(instance->charSetId, c.charSetId);
        ASSERT_NE(instance->services, nullptr);
        EXPECT_EQ(instance->services->lmbcsGroup, c.lmbcsGroup);

        const auto factory = Calls(QlsaCallFactory);
        ASSERT_EQ(factory.size(), 1u);
        EXPECT_EQ(factory[0]->args[0], 0u);
        EXPECT_EQ(factory[0]->args[1], 0u);
        // This compares addresses, not text: the factory gets the instance's own directory array,
        // so that field must be filled before the call.
        EXPECT_EQ(reinterpret_cast<const char *>(factory[0]->args[2]), instance->directory);
        EXPECT_EQ(factory[0]->args[3], 0u);
        EXPECT_EQ(factory[0]->args[4], 268435456u);
        const auto selected = Calls(QlsaCallSetCharSet);
        ASSERT_EQ(selected.size(), 1u);
        // The set is selected on the very object that the instance keeps.
        EXPECT_EQ(selected[0]->object, instance->services);
        EXPECT_EQ(selected[0]->args[0], c.charSetId);

        EXPECT_EQ(Close(h), 0);
        EXPECT_EQ(services->counts[QlsaCallServicesDestroy], 1);
    }
}

TEST_F(InstanceTest, FurtherInitsShareTheInstanceUntilTheLastDestroy)
{
    HostHandle h("sjis", tree.base());
    ASSERT_EQ(Open(h), 0);
    // The pointer is kept because the instance must stay the same one, at the same address, until
    // the last destroy.
    _CSetInstance *const first = h.instance();

    h.handle.charSetName = "utf8"; // not looked at again
    _CSetInstance *slot = nullptr;
    EXPECT_EQ(f.charSetInit(&h.handle, &slot), 0);
    // A repeated init succeeds without writing the caller's slot, so a host must go on using the
    // pointer from the first init.
    EXPECT_EQ(slot, nullptr);
    // instanceRefs counts the inits after the first: 0 after one init, 1 after two. A destroy that
    // finds 1 only lowers it to 0; the next one finds 0 and releases the instance.
    EXPECT_EQ(first->instanceRefs, 1);
    EXPECT_EQ(services->counts[QlsaCallFactory], 1);

    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(first->instanceRefs, 0);
    EXPECT_EQ(h.instance(), first);
    EXPECT_EQ(h.handle.hostWord17, 0u);
    EXPECT_EQ(services->counts[QlsaCallServicesDestroy], 0);

    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(h.instance(), nullptr);
    EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    EXPECT_EQ(services->counts[QlsaCallServicesDestroy], 1);
    EXPECT_EQ(Close(h), -2);
}

TEST_F(InstanceTest, ReferenceCountStopsBeforeWrapping)
{
    HostHandle h("sjis", tree.base());
    ASSERT_EQ(Open(h), 0);
    // Setting the count directly avoids thousands of inits. One more init reaches 32767, the
    // largest signed 16-bit value, and the one after it is refused with the count unchanged.
    h.instance()->instanceRefs = 32766;
    _CSetInstance *slot = nullptr;
    EXPECT_EQ(f.charSetInit(&h.handle, &slot), 0);
    EXPECT_EQ(h.instance()->instanceRefs, 32767);
    EXPECT_EQ(f.charSetInit(&h.handle, &slot), -2);
    EXPECT_EQ(h.instance()->instanceRefs, 32767);
    // Back to 0, so that Close releases the instance; at 32767 it would only lower the count and
    // leave the library open.
    h.instance()->instanceRefs = 0;
    EXPECT_EQ(Close(h), 0);
}

TEST_F(InstanceTest, UnknownNamesFailWithoutTouchingTheHandle)
{
    for (const char *name : {"SJIS", "euc-jp", "x", "", "zzzz"}) {
        SCOPED_TRACE(name);
        HostHandle h(name, tree.base());
        // An address that is never dereferenced, there only to show that a failed init leaves the
        // slot unwritten.
        _CSetInstance *slot = reinterpret_cast<_CSetInstance *>(uintptr_t(0x99));
        EXPECT_EQ(f.charSetInit(&h.handle, &slot), -2);
        EXPECT_EQ(slot, reinterpret_cast<_CSetInstance *>(uintptr_t(0x99)));
        EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    }
    EXPECT_EQ(Os().attempted, 0);
    EXPECT_TRUE(Os().probed.empty());
}

TEST_F(InstanceTest, DestroyRestoresTheHandlesOwnWord)
{
    HostHandle a("utf8", tree.base());
    HostHandle b("utf8", tree.base());
    // Two different words, so that restoring one handle from the other's instance would show.
    a.handle.hostWord17 = 0xA0A;
    b.handle.hostWord17 = 0xB0B;
    ASSERT_EQ(Open(a), 0);
    ASSERT_EQ(Open(b), 0);

    // Another handle's instance is refused: neither handle changes.
    EXPECT_EQ(f.charSetDestroy(&a.handle, b.instance()), -2);
    // Still 0, because the refused destroy must leave this handle initialised and its saved word
    // in the instance.
    EXPECT_EQ(a.handle.hostWord17, 0u);
    EXPECT_NE(a.instance(), nullptr);
    EXPECT_EQ(f.charSetDestroy(&a.handle, a.instance()), 0);
    EXPECT_EQ(a.handle.hostWord17, 0xA0Au);
    EXPECT_EQ(a.instance(), nullptr);
    // A null argument stands for the handle's own instance.
    EXPECT_EQ(f.charSetDestroy(&b.handle, nullptr), 0);
    EXPECT_EQ(b.handle.hostWord17, 0xB0Bu);

    HostHandle none("utf8", tree.base());
    // With no instance on the handle, null has nothing to stand for and the call fails.
    EXPECT_EQ(f.charSetDestroy(&none.handle, nullptr), -2);
    EXPECT_EQ(none.handle.hostWord17, HostHandle::kHostWord);
}

} // namespace
