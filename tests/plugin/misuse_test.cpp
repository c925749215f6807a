// Hosts that call the frame functions in the wrong order: a mapping
// destroyed twice, an instance destroyed under its mapping, a stale or
// foreign mapping in a request or in "MapExpFactor", a foreign instance in
// "CharSetDestroy", null slots, a handle without a host record, a host record
// whose instance word names no live instance. None of them
// may read or release memory the plug-in no longer owns (the sanitizer
// build reports any), and nothing leaks (the fixture's balance checks).
#include "frame_host.h"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <vector>

namespace {

// Each test gets the services library placed under "filters" alone, and the helpers here drive the
// plug-in through the function table f. The counts they check start at 0 for the first user:
// mappingRefs and instanceRefs hold only the further users, so a destroy at 0 releases the object
// and a destroy above 0 just counts down.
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
        // The failures below are non-fatal, so when the open or the mapping fails the caller still
        // gets a pointer back, null unless the plug-in wrote one.
        _CSetMapping *mapping = nullptr;
        EXPECT_EQ(Open(h), 0);
        EXPECT_EQ(f.mappingNew(&h.handle, "utf8", &mapping), 0);
        return mapping;
    }

    // "MapString" of "abc" through `mapping` into target.
    short MapThrough(HostHandle &h, _CSetMapping *mapping, std::array<unsigned char, 8> &target)
    {
        _CSetMapIn request;
        // Zeroed first, so that the request fields not set below hold 0 rather than leftover stack
        // bytes.
        memset(&request, 0, sizeof request);
        request.mapping = mapping;
        request.source = reinterpret_cast<const unsigned char *>("abc");
        request.sourceLength = 3;
        request.target = target.data();
        request.targetSize = uint32_t(target.size());
        _CSetMapOut result;
        // A pattern instead of zeros: a refused call that cleared the result record would go
        // unnoticed if the record were already zero.
        memset(&result, 0x5A, sizeof result);
        const _CSetMapOut before = result;
        const short status = f.mapString(&h.handle, &request, &result);
        // Only a refusal promises an untouched result; with any other status the record may have
        // been written, so it is not compared.
        if (status == -2) {
            EXPECT_EQ(memcmp(&result, &before, sizeof result), 0) << "a refused request writes no result";
        }
        return status;
    }

    // "MapExpFactor" into a slot that must keep its value unless it succeeds.
    short FactorOf(HostHandle &h, _CSetMapping *mapping)
    {
        uint16_t factor = 0x7777;
        const short status = f.mapExpFactor(&h.handle, mapping, &factor);
        if (status != 0) {
            EXPECT_EQ(factor, 0x7777) << "a refused call writes no factor";
        }
        return status;
    }

    // "CharSetDestroy" of h given `instance`, which is not h's own: refused,
    // with h's instance, its count and its host word as they were.
    short DestroyLeavesItAlone(HostHandle &h, _CSetInstance *instance)
    {
        // h must be open when this is called, since its instance is read here without a null
        // check. The count is saved before the call because a refusal has to come before any
        // counting down, not after it.
        _CSetInstance *own = h.instance();
        const int16_t refs = own->instanceRefs;
        const short status = f.charSetDestroy(&h.handle, instance);
        EXPECT_EQ(h.instance(), own);
        EXPECT_EQ(own->instanceRefs, refs);
        // hostWord17 is 0 while a handle is open, unlike the kHostWord it holds before the first
        // successful open; a refused destroy must not put the old value back.
        EXPECT_EQ(h.handle.hostWord17, 0u);
        return status;
    }

    // Undoes whatever a case left open.
    void CloseAll(HostHandle &h)
    {
        // The loop runs until the handle names no instance any more, so it does nothing for a
        // handle the case never opened or has already closed.
        while (_CSetInstance *instance = h.instance()) {
            if (instance->currentMapping != nullptr) {
                // With the count forced to 0, a single MappingDestroy releases the mapping however
                // many users the case left. It has to be the instance's current mapping, because
                // at 0 any other pointer is refused.
                instance->mappingRefs = 0;
                EXPECT_EQ(f.mappingDestroy(&h.handle, instance->currentMapping), 0);
            }
            // The same for the instance: at 0 the next Close releases it instead of counting one
            // user down.
            instance->instanceRefs = 0;
            EXPECT_EQ(Close(h), 0);
        }
    }
};

TEST_F(MisuseTest, WrongOrdersAreRefusedWithoutTouchingFreedMemory)
{
    // Each act makes its correct calls with expectations of its own and returns only the status of
    // the last call, which the loop compares. Handles a and b arrive unopened, and a case opens
    // just those it needs.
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
             // The first destroy finds the count at 0 and releases the mapping with its services
             // object, the one ServicesDestroy expected. After that no mapping is current, so the
             // same pointer is refused.
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             return f.mappingDestroy(&a.handle, m);
         }},
        {"MappingDestroy once more than MappingNew", -2, 1, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             _CSetMapping *again = nullptr;
             // Asking for the same set again shares the mapping and raises mappingRefs from 0 to
             // 1. The next two destroys take it from 1 to 0 and then release it, so the third has
             // nothing left to match.
             EXPECT_EQ(f.mappingNew(&a.handle, "utf8", &again), 0);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             return f.mappingDestroy(&a.handle, m);
         }},
        {"MappingDestroy of another handle's mapping", -2, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             OpenMapped(a);
             _CSetMapping *other = OpenMapped(b);
             // The count of a is 0, so this call would release the mapping; it is therefore
             // checked against a's current one and refused, and neither handle loses a services
             // object.
             return f.mappingDestroy(&a.handle, other);
         }},
        {"MappingDestroy with the count above 0 takes it down whatever it is given", 0, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             _CSetMapping *again = nullptr;
             EXPECT_EQ(f.mappingNew(&a.handle, "utf8", &again), 0);
             _CSetMapping *other = OpenMapped(b);
             // Here a's count is 1, and counting down does not look at the pointer: it goes to 0
             // although b's mapping was passed. Nothing is released, hence 0 ServicesDestroy
             // calls. CharSetDestroy is stricter and checks its instance even while counting down.
             const short status = f.mappingDestroy(&a.handle, other);
             EXPECT_EQ(a.instance()->mappingRefs, 0);
             EXPECT_EQ(a.instance()->currentMapping, m);
             return status;
         }},
        {"CharSetDestroy with the mapping open", 0, 2, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             OpenMapped(a);
             // Two services objects go, that of the open mapping and the instance's own, so
             // closing the handle must also release a mapping the host forgot.
             return Close(a);
         }},
        {"MapString after CharSetDestroy and a new CharSetInit", -2, 2, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &target) {
             _CSetMapping *stale = OpenMapped(a);
             EXPECT_EQ(Close(a), 0);
             // The new instance has no mapping open, so the stale pointer cannot match a current
             // one, even if the allocator has reused old addresses.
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
             // The positive control: without it, a plug-in that refused every request would pass
             // the other MapString cases.
             return MapThrough(a, OpenMapped(a), target);
         }},
        {"MapExpFactor on a destroyed mapping", -2, 1, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             EXPECT_EQ(f.mappingDestroy(&a.handle, m), 0);
             return FactorOf(a, m);
         }},
        {"MapExpFactor on the mapping of a destroyed handle", -2, 2, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             EXPECT_EQ(Close(a), 0);
             // After Close the handle has no instance to compare the mapping with, so the call has
             // to be refused without reading through the freed pointer.
             return FactorOf(a, m);
         }},
        {"MapExpFactor on the mapping of a destroyed and reopened handle", -2, 2, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             EXPECT_EQ(Close(a), 0);
             EXPECT_EQ(Open(a), 0);
             return FactorOf(a, m);
         }},
        {"MapExpFactor on another handle's mapping", -2, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             OpenMapped(a);
             return FactorOf(a, OpenMapped(b));
         }},
        {"MapExpFactor with a null mapping", -2, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             OpenMapped(a);
             return FactorOf(a, nullptr);
         }},
        {"MapExpFactor with a null factor", -2, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             // The mapping is valid here, so the refusal can only come from the null factor.
             return f.mapExpFactor(&a.handle, OpenMapped(a), nullptr);
         }},
        {"MapExpFactor on its own mapping still works", 0, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             uint16_t factor = 0;
             const short status = f.mapExpFactor(&a.handle, OpenMapped(a), &factor);
             EXPECT_EQ(factor, 6);
             return status;
         }},
        {"CharSetDestroy given another handle's freed instance", -2, 1, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             EXPECT_EQ(Open(a), 0);
             EXPECT_EQ(Open(b), 0);
             // Taken before Close, since afterwards b no longer names the instance. The pointer is
             // then passed on as a bare value and must not be read through.
             _CSetInstance *freed = b.instance();
             EXPECT_EQ(Close(b), 0);
             return DestroyLeavesItAlone(a, freed);
         }},
        {"CharSetDestroy given another handle's live instance", -2, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             EXPECT_EQ(Open(a), 0);
             EXPECT_EQ(Open(b), 0);
             return DestroyLeavesItAlone(a, b.instance());
         }},
        {"CharSetDestroy given another handle's instance while counting down", -2, 0, false,
         [this](HostHandle &a, HostHandle &b, std::array<unsigned char, 8> &) {
             EXPECT_EQ(Open(a), 0);
             _CSetInstance *slot = nullptr;
             // The second CharSetInit raises instanceRefs from 0 to 1, so the destroy below would
             // only count down. The helper expects the count still at 1, which shows that the
             // instance is compared before the count is touched.
             EXPECT_EQ(f.charSetInit(&a.handle, &slot), 0);
             EXPECT_EQ(Open(b), 0);
             return DestroyLeavesItAlone(a, b.instance());
         }},
        {"CharSetDestroy with its own instance while counting down", 0, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             EXPECT_EQ(Open(a), 0);
             _CSetInstance *slot = nullptr;
             EXPECT_EQ(f.charSetInit(&a.handle, &slot), 0);
             // The count goes from 1 to 0 and the instance stays alive, so a.instance() can still
             // be read on the next line and no services object has been destroyed.
             const short status = Close(a);
             EXPECT_EQ(a.instance()->instanceRefs, 0);
             return status;
         }},
        {"MappingNew with a null slot", -2, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             EXPECT_EQ(Open(a), 0);
             const short status = f.mappingNew(&a.handle, "utf8", nullptr);
             EXPECT_EQ(a.instance()->currentMapping, nullptr);
             // The single factory call is the one made by Open. A second would mean that a
             // services object was created for a mapping with nowhere to return it.
             EXPECT_EQ(services->counts[QlsaCallFactory], 1) << "the instance's object alone";
             return status;
         }},
        {"MappingNew with a null slot while a mapping is shared", -2, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             _CSetMapping *m = OpenMapped(a);
             // Sharing would normally raise mappingRefs to 1. The slot has to be checked before
             // that, or the count would include a user who never received the mapping and would
             // never give it back.
             const short status = f.mappingNew(&a.handle, "utf8", nullptr);
             EXPECT_EQ(a.instance()->currentMapping, m);
             EXPECT_EQ(a.instance()->mappingRefs, 0);
             return status;
         }},
        {"CharSetInit with a null slot", -2, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             // The handle is not opened first, so this is the path that would create an instance;
             // the word in the record, hostWord17 and the factory count all show that it stopped
             // before doing so.
             const short status = f.charSetInit(&a.handle, nullptr);
             EXPECT_EQ(a.instance(), nullptr);
             EXPECT_EQ(a.handle.hostWord17, HostHandle::kHostWord);
             EXPECT_EQ(services->counts[QlsaCallFactory], 0);
             return status;
         }},
        {"MapInit with a null slot", -2, 0, false,
         [this](HostHandle &a, HostHandle &, std::array<unsigned char, 8> &) {
             return f.mapInit(&a.handle, OpenMapped(a), nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the call counts and settings of the services double, so that each case's expected
        // counts start from 0 whatever ran before it.
        qlsa_double_reset(services);
        HostHandle a("1252", tree.base());
        HostHandle b("1252", tree.base());
        std::array<unsigned char, 8> target;
        // The target is filled with a byte that mapping "abc" does not produce first, so target[0]
        // tells the two outcomes apart: 'a' when the text was mapped, 0xEE when it was not.
        target.fill(0xEE);
        EXPECT_EQ(c.act(a, b, target), c.status);
        // Counted before CloseAll, whose own releases would otherwise add to the number a case
        // expects.
        EXPECT_EQ(services->counts[QlsaCallServicesDestroy], c.servicesDestroyed);
        EXPECT_EQ(target[0], c.targetWritten ? 'a' : 0xEE);
        CloseAll(a);
        CloseAll(b);
        // Checked per case and not only at the end of the test, so that a leak is reported under
        // the name of the case that caused it.
        EXPECT_EQ(Os().LiveBlocks(), 0);
        EXPECT_EQ(services->liveObjects, 0);
    }
}

TEST_F(MisuseTest, CharSetInitWithoutAHostRecordCreatesNothing)
{
    HostHandle h("sjis", tree.base());
    // Without a record there is no place to keep the instance for later calls, so the call must
    // fail before it allocates, loads the library or asks the factory for an object.
    h.handle.hostRecord = nullptr;
    _CSetInstance *slot = reinterpret_cast<_CSetInstance *>(uintptr_t(0x77));
    EXPECT_EQ(f.charSetInit(&h.handle, &slot), -2);
    EXPECT_EQ(slot, reinterpret_cast<_CSetInstance *>(uintptr_t(0x77)));
    EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
    EXPECT_EQ(Os().attempted, 0);
    EXPECT_TRUE(Os().loaded.empty());
    EXPECT_EQ(services->counts[QlsaCallFactory], 0);
}

// A host record whose instance word holds something that is no live
// instance: a host block of stray bytes, an address that cannot be read, or
// an instance released since (a copy of a record taken while it was open).
// "CharSetInit" and "CharSetDestroy" refuse it without reading or writing
// through it: no instance is made, the out slot, the word and hostWord17
// keep their values. A copy of a live handle's record still names its
// instance and counts one more user, as the handle itself would.
TEST_F(MisuseTest, InstanceWordThatNamesNoLiveInstanceIsRefusedUntouched)
{
    const long page = sysconf(_SC_PAGESIZE);
    // A page without any access rights: a single read through the word ends the process, so a
    // plug-in that inspects the memory to recognise its instance cannot pass.
    void *unreadable = mmap(nullptr, size_t(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    // Stray bytes, larger than an instance, so that any write into them shows.
    std::vector<unsigned char> stray(2 * sizeof(_CSetInstance), 0xA5);
    const std::vector<unsigned char> strayBefore = stray;

    struct Case {
        const char *what;
        // A function rather than a value, because the released instance has to be made and freed
        // inside the loop, under that case's trace.
        std::function<_CSetInstance *()> word; // what the record's word 15 holds
    } cases[] = {
        {"a block of stray bytes", [&] { return reinterpret_cast<_CSetInstance *>(stray.data()); }},
        {"an address that cannot be read", [&] { return static_cast<_CSetInstance *>(unreadable); }},
        {"a small integer", [] { return reinterpret_cast<_CSetInstance *>(uintptr_t(0x10)); }},
        {"an instance released since",
         [this] {
             HostHandle other("1252", tree.base());
             EXPECT_EQ(Open(other), 0);
             // Only the address outlives this function; the instance is freed by Close and the
             // handle goes out of scope on return.
             _CSetInstance *released = other.instance();
             EXPECT_EQ(Close(other), 0);
             return released;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostHandle h("sjis", tree.base());
        // Evaluated before the counts and the log are cleared, since the last case opens and
        // closes a handle of its own, which would otherwise show up as probes and factory calls.
        _CSetInstance *word = c.word();
        qlsa_double_reset(services);
        ClearOsLog();
        // The baseline for the comparison below, taken last so that it includes whatever preparing
        // the case allocated.
        const long allocations = Os().allocations;
        h.record.pluginInstance = word;
        _CSetInstance *slot = reinterpret_cast<_CSetInstance *>(uintptr_t(0x77));

        EXPECT_EQ(f.charSetInit(&h.handle, &slot), -2);
        // The pointer passed equals the one in the record, so a mere comparison of the two would
        // accept it. It must also be known to be a live instance. The null on the next line must
        // not be taken for a request to release whatever the record holds.
        EXPECT_EQ(f.charSetDestroy(&h.handle, word), -2);
        EXPECT_EQ(f.charSetDestroy(&h.handle, nullptr), -2);

        EXPECT_EQ(slot, reinterpret_cast<_CSetInstance *>(uintptr_t(0x77)));
        EXPECT_EQ(h.record.pluginInstance, word);
        EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
        EXPECT_EQ(Os().allocations, allocations);
        EXPECT_TRUE(Os().probed.empty());
        EXPECT_EQ(services->counts[QlsaCallFactory], 0);
        EXPECT_EQ(stray, strayBefore);

        // Cleared, as a host must before the first "CharSetInit", the
        // handle opens.
        h.record.pluginInstance = nullptr;
        // The earlier refusals left nothing behind that blocks the handle: once the word is null,
        // a normal open and close succeed.
        EXPECT_EQ(Open(h), 0);
        EXPECT_EQ(Close(h), 0);
    }
    munmap(unreadable, size_t(page));

    // A copy of a live handle's record.
    HostHandle a("1252", tree.base());
    ASSERT_EQ(Open(a), 0);
    HostHandle copy("1252", tree.base());
    // The record is copied by value, so both records hold the same instance pointer although copy
    // was never opened. That instance is live, which is what separates this from the refused cases
    // above.
    copy.record = a.record;
    _CSetInstance *slot = nullptr;
    EXPECT_EQ(f.charSetInit(&copy.handle, &slot), 0);
    EXPECT_EQ(slot, nullptr) << "a further user gets no slot written";
    // Counted on the one shared instance: the copy's init takes instanceRefs from 0 to 1 and its
    // destroy takes it back to 0, leaving the instance alive for a.
    EXPECT_EQ(a.instance()->instanceRefs, 1);
    EXPECT_EQ(f.charSetDestroy(&copy.handle, copy.instance()), 0);
    EXPECT_EQ(a.instance()->instanceRefs, 0);
    // With the count at 0 again, this close is the one that releases the instance, and the
    // balances below confirm that it was released once and completely.
    EXPECT_EQ(Close(a), 0);
    EXPECT_EQ(Os().LiveBlocks(), 0);
    EXPECT_EQ(services->liveObjects, 0);
}

} // namespace
