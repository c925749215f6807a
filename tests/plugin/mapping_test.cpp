// MappingNew, MappingDestroy, MapExpFactor, MapInit and MapFree.
#include "frame_host.h"

namespace {

// The tests drive the frame functions through `f` on a HostHandle, then compare the instance's
// fields with the calls that the services double has counted.
class MappingTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        tree.Place("filters", QLSA_DOUBLE_PATH);
    }
};

// An instance holds one mapping at a time. The first request picks its set, and a later one gets
// the same pointer whatever name it gives. `mappingRefs` counts the holders beyond the first, so
// it reads 0, 1 and 2 after the three requests here.
TEST_F(MappingTest, LaterRequestsShareTheFirstMappingWhateverTheyName)
{
    HostHandle h("1252", tree.base());
    ASSERT_EQ(Open(h), 0);
    _CSetMapping *first = nullptr;
    ASSERT_EQ(f.mappingNew(&h.handle, "sjis", &first), 0);
    EXPECT_EQ(first->charSetId, 1u);
    EXPECT_EQ(first->minBytes, 1u);
    EXPECT_EQ(first->maxBytes, 2u);
    EXPECT_EQ(first->instance, h.instance());
    EXPECT_EQ(h.instance()->currentMapping, first);
    EXPECT_EQ(h.instance()->mappingRefs, 0);
    const auto selected = Calls(QlsaCallSetCharSet);
    ASSERT_EQ(selected.size(), 2u); // the instance's object, then the mapping's
    EXPECT_EQ(selected[1]->object, first->services);
    EXPECT_EQ(selected[1]->args[0], 1u);
    EXPECT_NE(first->services, h.instance()->services);

    _CSetMapping *second = nullptr;
    EXPECT_EQ(f.mappingNew(&h.handle, "utf8", &second), 0);
    _CSetMapping *third = nullptr;
    // With a mapping in place even an unknown name succeeds. The same name is refused in
    // FailuresLeaveTheHandleAsItWas, where there is no mapping to share.
    EXPECT_EQ(f.mappingNew(&h.handle, "no-such-set", &third), 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    EXPECT_EQ(first->charSetId, 1u);
    EXPECT_EQ(h.instance()->mappingRefs, 2);
    // Open made one object for the instance and the first request one for the mapping; the two
    // shared requests made none.
    EXPECT_EQ(services->counts[QlsaCallFactory], 2);

    // The first two calls take the count from 2 to 1 and then to 0, and the mapping stays. The
    // third finds 0 and releases the mapping with its services object, while the instance's own
    // object stays until Close.
    EXPECT_EQ(f.mappingDestroy(&h.handle, first), 0);
    EXPECT_EQ(f.mappingDestroy(&h.handle, first), 0);
    EXPECT_EQ(h.instance()->currentMapping, first);
    EXPECT_EQ(services->counts[QlsaCallServicesDestroy], 0);
    EXPECT_EQ(f.mappingDestroy(&h.handle, first), 0);
    EXPECT_EQ(h.instance()->currentMapping, nullptr);
    EXPECT_EQ(services->counts[QlsaCallServicesDestroy], 1);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(MappingTest, ReferenceCountStopsBeforeWrapping)
{
    HostHandle h("1252", tree.base());
    ASSERT_EQ(Open(h), 0);
    _CSetMapping *mapping = nullptr;
    ASSERT_EQ(f.mappingNew(&h.handle, "utf8", &mapping), 0);
    // 32767 is the largest signed 16-bit value. Writing it directly saves that many requests; the
    // next one must be refused before it changes the count or the slot.
    h.instance()->mappingRefs = 32767;
    _CSetMapping *slot = nullptr;
    EXPECT_EQ(f.mappingNew(&h.handle, "utf8", &slot), -2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(h.instance()->mappingRefs, 32767);
    // With the count at 0 the single MappingDestroy below releases the mapping. Left at 32767, it
    // would only count down and keep it.
    h.instance()->mappingRefs = 0;
    EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(MappingTest, FailuresLeaveTheHandleAsItWas)
{
    // This handle is never opened, so it has no instance and both calls are refused, even
    // MappingDestroy with null, which the open handle below accepts.
    HostHandle none("1252", tree.base());
    _CSetMapping *slot = nullptr;
    EXPECT_EQ(f.mappingNew(&none.handle, "utf8", &slot), -2);
    EXPECT_EQ(f.mappingDestroy(&none.handle, nullptr), -2);

    HostHandle h("1252", tree.base());
    ASSERT_EQ(Open(h), 0);
    EXPECT_EQ(f.mappingNew(&h.handle, "no-such-set", &slot), -2);
    // Set only after Open, so the instance already has its object and the failure falls on the
    // mapping's.
    services->failFactory = 1;
    EXPECT_EQ(f.mappingNew(&h.handle, "utf8", &slot), -2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(h.instance()->currentMapping, nullptr);
    EXPECT_EQ(h.instance()->mappingRefs, 0);

    // Nothing to destroy: a null argument with the count at 0 releases nothing.
    EXPECT_EQ(f.mappingDestroy(&h.handle, nullptr), 0);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(MappingTest, FirstMappingOfAUtf8InstanceLoadsTheServices)
{
    // A UTF-8 instance opens without the services library. The load waits for the first mapping,
    // which needs an object of its own.
    HostHandle h("utf8", tree.base());
    ASSERT_EQ(Open(h), 0);
    EXPECT_TRUE(Os().loaded.empty());

    _CSetMapping *mapping = nullptr;
    ASSERT_EQ(f.mappingNew(&h.handle, "sjis", &mapping), 0);
    EXPECT_EQ(Os().loaded, std::vector<std::string>{tree.SecondDirectory() + "qlutil.so"});
    EXPECT_STREQ(h.instance()->directory, tree.SecondDirectory().c_str());
    // The late load serves the mapping alone. The instance still has no object, so the factory ran
    // once here, against twice for a 1252 instance with a mapping.
    EXPECT_EQ(h.instance()->services, nullptr);
    const auto factory = Calls(QlsaCallFactory);
    ASSERT_EQ(factory.size(), 1u);
    EXPECT_EQ(factory[0]->object, mapping->services);

    // The library stays with the instance after the mapping is gone.
    EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
    EXPECT_EQ(Os().openLibraries, 1);
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(Os().openLibraries, 0);
}

TEST_F(MappingTest, Utf8InstanceKeepsTheLibraryWhenTheFactoryFails)
{
    HostHandle h("utf8", tree.base());
    ASSERT_EQ(Open(h), 0);
    services->failFactory = 1;
    _CSetMapping *mapping = nullptr;
    EXPECT_EQ(f.mappingNew(&h.handle, "sjis", &mapping), -2);
    // The failed request has already loaded the library and the instance holds on to it, so a
    // retry only has to repeat the factory call.
    EXPECT_NE(h.instance()->library, nullptr);
    EXPECT_EQ(h.instance()->currentMapping, nullptr);

    // The next attempt reuses the loaded library.
    services->failFactory = 0;
    ASSERT_EQ(f.mappingNew(&h.handle, "sjis", &mapping), 0);
    EXPECT_EQ(Os().loaded.size(), 1u);
    EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(MappingTest, ExpansionFactorIsTheTargetsWidestCharacter)
{
    struct Case {
        const char *source;
        const char *target;
        uint16_t factor;
    } cases[] = {
        {"1252", "utf8", 6}, {"1252", "sjis", 2}, {"1252", "1252", 1}, {"1252", "eucjp", 3},
        {"1252", "lmbcs_1", 3}, {"utf8", "big5", 2}, {"sjis", "koi8-r", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        // A fresh handle for each pair, because an open mapping would be shared and would answer
        // for the wrong target.
        HostHandle h(c.source, tree.base());
        ASSERT_EQ(Open(h), 0);
        _CSetMapping *mapping = nullptr;
        ASSERT_EQ(f.mappingNew(&h.handle, c.target, &mapping), 0);
        uint16_t factor = 0;
        EXPECT_EQ(f.mapExpFactor(&h.handle, mapping, &factor), 0);
        EXPECT_EQ(factor, c.factor);
        EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
        EXPECT_EQ(Close(h), 0);
    }
}

TEST_F(MappingTest, ExpansionFactorRoundsUpFromOneTenth)
{
    // Widths the name table never produces, set directly to reach the rounding.
    HostHandle h("1252", tree.base());
    ASSERT_EQ(Open(h), 0);
    _CSetMapping *mapping = nullptr;
    ASSERT_EQ(f.mappingNew(&h.handle, "utf8", &mapping), 0);
    // The quotient is the target's most bytes over the source's fewest. A remainder of at least
    // one tenth rounds up: 11/10 gives 2, while 21/20 stays at 1. The result does not drop below
    // 1, as 3/6 shows.
    struct Case {
        uint16_t targetMost;
        uint16_t sourceFewest;
        uint16_t factor;
    } cases[] = {
        {6, 4, 2},   // 1.5
        {11, 10, 2}, // 1.1: the fraction reaches one tenth
        {21, 20, 1}, // 1.05: below one tenth
        {6, 3, 2},   // exactly 2
        {3, 6, 1},   // target narrower than the source
    };
    const uint16_t savedFewest = h.instance()->minBytes;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.targetMost) + "/" + std::to_string(c.sourceFewest));
        // The factor is worked out from these two fields at the time of the call, so one mapping
        // serves all the rows.
        mapping->maxBytes = c.targetMost;
        h.instance()->minBytes = c.sourceFewest;
        uint16_t factor = 0;
        EXPECT_EQ(f.mapExpFactor(&h.handle, mapping, &factor), 0);
        EXPECT_EQ(factor, c.factor);
    }
    h.instance()->minBytes = savedFewest;
    EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(MappingTest, MapInitHandsOutOneSharedZeroWord)
{
    // Neither handle is opened and the mapping is null: MapInit needs no instance to hand out its
    // word.
    HostHandle a("utf8", tree.base());
    HostHandle b("utf8", tree.base());
    void *first = nullptr;
    void *second = nullptr;
    EXPECT_EQ(f.mapInit(&a.handle, nullptr, &first), 0);
    EXPECT_EQ(f.mapInit(&b.handle, nullptr, &second), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(*static_cast<const uint32_t *>(first), 0u);
    // MapFree releases nothing, so the word can still be read afterwards, and the other handle's
    // pointer to it stays good.
    EXPECT_EQ(f.mapFree(&a.handle, first), 0);
    EXPECT_EQ(*static_cast<const uint32_t *>(first), 0u);
}

} // namespace
