// Every allocation of CharSetInit, MappingNew and MapString made to fail in
// turn: each failure gives -2, leaves the handle as it was and leaks nothing.
#include "frame_host.h"

#include <functional>

namespace {

class AllocationFailureTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        tree.Place("filters", QLSA_DOUBLE_PATH);
    }

    // Runs attempt with the n-th allocation failing, n = 1, 2, ..., until it
    // succeeds; expectFailed checks the state after each failure. Returns
    // the number of allocations the call makes.
    long Walk(const std::function<short()> &attempt, const std::function<void()> &expectFailed,
              const std::function<void()> &undo)
    {
        for (long n = 1; n < 10; ++n) {
            SCOPED_TRACE(n);
            const long liveBlocks = Os().LiveBlocks();
            const long liveObjects = services->liveObjects;
            const long openLibraries = Os().openLibraries;
            ClearOsLog();
            qlsa_double_reset(services);
            Os().failAt = n;
            const short status = attempt();
            Os().failAt = 0;
            if (Os().attempted < n) {
                EXPECT_EQ(status, 0) << "no allocation failed, yet the call failed";
                undo();
                return n - 1;
            }
            EXPECT_EQ(status, -2);
            expectFailed();
            EXPECT_EQ(Os().LiveBlocks(), liveBlocks);
            EXPECT_EQ(services->liveObjects, liveObjects);
            EXPECT_EQ(Os().openLibraries, openLibraries);
        }
        ADD_FAILURE() << "the call kept allocating";
        return -1;
    }
};

TEST_F(AllocationFailureTest, CharSetInit)
{
    for (const char *name : {"sjis", "utf8", "lmbcs_1"}) {
        SCOPED_TRACE(name);
        HostHandle h(name, tree.base());
        _CSetInstance *slot = reinterpret_cast<_CSetInstance *>(uintptr_t(0x55));
        const long allocations = Walk(
            [&] { return f.charSetInit(&h.handle, &slot); },
            [&] {
                EXPECT_EQ(slot, reinterpret_cast<_CSetInstance *>(uintptr_t(0x55)));
                EXPECT_EQ(h.handle.hostWord17, HostHandle::kHostWord);
                EXPECT_EQ(h.instance(), nullptr);
            },
            [&] {
                h.record.pluginInstance = slot;
                EXPECT_EQ(Close(h), 0);
            });
        EXPECT_EQ(allocations, 1);
    }
}

TEST_F(AllocationFailureTest, MappingNew)
{
    for (const char *source : {"1252", "utf8"}) {
        SCOPED_TRACE(source);
        HostHandle h(source, tree.base());
        ASSERT_EQ(Open(h), 0);
        _CSetMapping *slot = nullptr;
        const long allocations = Walk(
            [&] { return f.mappingNew(&h.handle, "sjis", &slot); },
            [&] {
                EXPECT_EQ(slot, nullptr);
                EXPECT_EQ(h.instance()->currentMapping, nullptr);
                EXPECT_EQ(h.instance()->mappingRefs, 0);
            },
            [&] { EXPECT_EQ(f.mappingDestroy(&h.handle, slot), 0); });
        EXPECT_EQ(allocations, 1);
        EXPECT_EQ(Close(h), 0);
    }
}

TEST_F(AllocationFailureTest, MapString)
{
    HostHandle h("1252", tree.base());
    ASSERT_EQ(Open(h), 0);
    _CSetMapping *mapping = nullptr;
    ASSERT_EQ(f.mappingNew(&h.handle, "utf8", &mapping), 0);
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        unsigned char target[8] = {};
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping;
        request.source = reinterpret_cast<const unsigned char *>("abc");
        request.flags = flags;
        request.target = flags == 0 ? target : nullptr;
        request.targetSize = 8;
        request.sourceLength = 3;
        _CSetMapOut result;
        const auto fresh = [&result] {
            result.buffer = reinterpret_cast<unsigned char *>(uintptr_t(0x66));
            result.length = 0x3333;
            result.excess = 0x4444;
        };
        fresh();
        const long allocations = Walk(
            [&] {
                const short status = f.mapString(&h.handle, &request, &result);
                return status;
            },
            [&] {
                // Without the private copy nothing is touched; without the
                // plug-in's buffer only `buffer` says that there is none.
                // (The copy's block, taken on the first call, is reused.)
                const bool bufferFailed = flags == 1;
                EXPECT_EQ(result.buffer, bufferFailed ? nullptr : reinterpret_cast<unsigned char *>(uintptr_t(0x66)));
                EXPECT_EQ(result.length, 0x3333u);
                EXPECT_EQ(result.excess, 0x4444);
                EXPECT_EQ(services->counts[QlsaCallConvertString], 0);
                fresh();
            },
            [] {});
        EXPECT_EQ(allocations, 1);
        EXPECT_EQ(result.length, 3u);
    }
    EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
    EXPECT_EQ(Close(h), 0);
}

// EUC-JP to Shift-JIS takes a copy only for text that widening rewrites,
// and a buffer only when the plug-in supplies it; either failing leaves the
// host's target and the result as they were.
TEST_F(AllocationFailureTest, MapStringEucJpWithHalfWidthKana)
{
    HostHandle h("eucjp", tree.base());
    ASSERT_EQ(Open(h), 0);
    _CSetMapping *mapping = nullptr;
    ASSERT_EQ(f.mappingNew(&h.handle, "sjis", &mapping), 0);
    struct Case {
        const char *input;
        uint32_t flags;
        long allocations;
    } cases[] = {
        {"ab\x8e\xb1" "cd", 0, 1}, // the widened copy
        {"abcd", 0, 0},         // read in place: nothing to take
        {"ab\x8e\xb1" "cdefgh", 1, 2}, // a longer copy, and the plug-in's buffer
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        unsigned char target[16];
        memset(target, 0xEE, sizeof target);
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = mapping;
        request.source = reinterpret_cast<const unsigned char *>(c.input);
        request.flags = c.flags;
        request.target = c.flags == 0 ? target : nullptr;
        request.targetSize = sizeof target;
        request.sourceLength = uint32_t(strlen(c.input));
        _CSetMapOut result;
        const auto fresh = [&result] {
            result.buffer = reinterpret_cast<unsigned char *>(uintptr_t(0x66));
            result.length = 0x3333;
            result.excess = 0x4444;
        };
        fresh();
        const long allocations = Walk(
            [&] { return f.mapString(&h.handle, &request, &result); },
            [&] {
                EXPECT_EQ(result.length, 0x3333u);
                EXPECT_EQ(result.excess, 0x4444);
                for (unsigned char byte : target) {
                    EXPECT_EQ(byte, 0xEE);
                }
                fresh();
            },
            [] {});
        EXPECT_EQ(allocations, c.allocations);
    }
    EXPECT_EQ(f.mappingDestroy(&h.handle, mapping), 0);
    EXPECT_EQ(Close(h), 0);
}

} // namespace
