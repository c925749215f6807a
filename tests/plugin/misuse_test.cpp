// Hosts that call the frame functions in the wrong order: a mapping
// destroyed twice, an instance destroyed under its mapping, a stale or
// foreign mapping in a request, a handle without a host record. None of them
// may read or release memory the plug-in no longer owns (the sanitizer
// build reports any), and nothing leaks (the fixture's balance checks).
#include "frame_host.h"

#include <array>
#include <functional>

namespace {

class MisuseTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        tree.Place("filters", QLSA_DOUBLE_PATH);
    }

    // Opens h with its mapping to UTF-8.
    _CSetMapping *OpenMapped(HostHandle &h)
    {
        _CSetMapping *mapping = nullptr;
        EXPECT_EQ(Open(h), 0);
        EXPECT_EQ(f.mappingNew(&h.handle, "utf8", &mapping), 0);
        return mapping;
    }

    // "MapString" of "abc" through `mapping` into target.
    short MapThrough(HostHandle &h, _CSetMapping *mapping, std::array<unsigned char, 8> &target)
    {
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping;
        request.source = reinterpret_cast<const unsigned char *>("abc");
        request.sourceLength = 3;
        request.target = target.data();
        request.targetSize = uint32_t(target.size());
        _CSetMapOut result;
        memset(&result, 0x5A, sizeof result);
        const _CSetMapOut before = result;
        const short status = f.mapString(&h.handle, &request, &result);
        if (status == -2) {
            EXPECT_EQ(memcmp(&result, &before, sizeof result), 0) << "a refused request writes no result";
        }
        return status;
    }

    // Undoes whatever a case left open.
    void CloseAll(HostHandle &h)
    {
        while (_CSetInstance *instance = h.instance()) {
            if (instance->currentMapping != nullptr) {
                instance->mappingRefs = 0;
                EXPECT_EQ(f.mappingDestroy(&h.handle, instance->currentMapping), 0);
            }
            instance->instanceRefs = 0;
            EXPECT_EQ(Close(h), 0);
        }
    }
};

TEST_F(MisuseTest, WrongOrdersAreRefusedWithoutTouchingFreedMemory)
{
    struct Case {
        const char *what;
        short status;        // of the last, wrong call
        int servicesDestroyed; // ServicesDestroy calls by the end of the case
        bool targetWritten;  // the last call mapped into the target
        std::function<short(HostHandle &, HostHandle &, std::array<unsigned char, 8> &)> act;
    } cases[] = {
        {"MappingDestroy twice", -2, 1, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             return f.mappingDestroy(&a.handle, m);
         }},
        {"MappingDestroy once more than MappingNew", -2, 1, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             _CSetMapping *again = nullptr;
             EXPECT_EQ(f.mappingNew(&a.handle, "utf8", &again), 0);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             return f.mappingDestroy(&a.handle, m);
         }},
        {"MappingDestroy of another handle's mapping", -2, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             OpenMapped(a);
             _CSetMapping *other = OpenMapped(b);
             return f.mappingDestroy(&a.handle, other);
         }},
        {"MappingDestroy with the count above 0 takes it down whatever it is given", 0, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             _CSetMapping *again = nullptr;
             EXPECT_EQ(f.mappingNew(&a.handle, "utf8", &again), 0);
             _CSetMapping *other = OpenMapped(b);
             const short status = f.mappingDestroy(&a.handle, other);
             EXPECT_EQ(a.instance()->mappingRefs, 0);
             EXPECT_EQ(a.instance()->currentMapping, m);
             return status;
         }},
        {"CharSetDestroy with the mapping open", 0, 2, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             OpenMapped(a);
             return Close(a);
         }},
        {"MapString after CharSetDestroy and a new CharSetInit", -2, 2, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &target) {
             _CSetMapping *stale = OpenMapped(a);
             EXPECT_EQ(Close(a), 0);
             EXPECT_EQ(Open(a), 0);
             return MapThrough(a, stale, target);
         }},
        {"MapString through a destroyed mapping", -2, 1, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &target) {
             _CSetMapping *m = OpenMapped(a);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             return MapThrough(a, m, target);
         }},
        {"MapString through another handle's mapping", -2, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &target) {
             OpenMapped(a);
             _CSetMapping *other = OpenMapped(b);
             return MapThrough(a, other, target);
         }},
        {"MapString through its own mapping still works", 0, 0, true,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &target) {
             return MapThrough(a, OpenMapped(a), target);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qlsa_double_reset(services);
        HostHandle a("1252", tree.base());
        HostHandle b("1252", tree.base());
        std::array<unsigned char, 8> target;
        target.fill(0xEE);
        EXPECT_EQ(c.act(a, b, target), c.status);
        EXPECT_EQ(services->counts[QlsaCallServicesDestroy], c.servicesDestroyed);
        EXPECT_EQ(target[0], c.targetWritten ? 'a' : 0xEE);
        CloseAll(a);
        CloseAll(b);
        EXPECT_EQ(Os().LiveBlocks(), 0);
        EXPECT_EQ(services->liveObjects, 0);
    }
}

TEST_F(MisuseTest, CharSetInitWithoutAHostRecordCreatesNothing)
{
    HostHandle h("sjis", tree.base());
    h.handle.hostRecord = nullptr;
    _CSetInstance *slot = reinterpret_cast<_CSetInstance *>(uintptr_t(0x77));
    EXPECT_EQ(f.charSetInit(&h.handle, &slot), -2);
    EXPECT_EQ(slot, reinterpret_cast<_CSetInstance *>(uintptr_t(0x77)));
    EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    EXPECT_EQ(Os().attempted, 0);
    EXPECT_TRUE(Os().loaded.empty());
    EXPECT_EQ(services->counts[QlsaCallFactory], 0);
}

} // namespace
