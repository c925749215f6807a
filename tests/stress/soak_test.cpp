// Open, map and close, over and over: "CharSetInit", "MappingNew",
// "MapString", "MappingDestroy", "CharSetDestroy" on a mix of sets. Every
// result equals the first one of its case, the services library holds no
// object beyond the cycle that made it, and after the first thousand cycles
// the resident memory does not grow.
//
// QLCS_SOAK_CYCLES sets the number of cycles: 100,000 by default, 20,000 in
// sanitizer builds (whose allocators keep freed memory in quarantine, so the
// resident size is not checked there either).
#include "stress_host.h"

#include "qlutil_ext.h"

#include <qlcs/services.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// gcc names its sanitizers with macros, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QLCS_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QLCS_SOAK_SANITIZED 1
#endif
#endif
#if defined(QLCS_SOAK_SANITIZED)
constexpr unsigned long kDefaultCycles = 20000;
constexpr bool kCheckResident = false;
#else
constexpr unsigned long kDefaultCycles = 100000;
constexpr bool kCheckResident = true;
#endif
constexpr unsigned long kWarmUpCycles = 1000;
// Room for the allocator's own bookkeeping to settle; a leak of even one
// small block per cycle exceeds it many times over.
constexpr long kResidentSlackBytes = 512 * 1024;

unsigned long Cycles()
{
    const char *text = getenv("QLCS_SOAK_CYCLES");
    if (text == nullptr || *text == 0) {
        return kDefaultCycles;
    }
    return strtoul(text, nullptr, 10);
}

// The live-object counter of the services library the plug-in loads. The
// test holds the library open, so the counter outlives every handle.
class LiveObjects {
public:
    LiveObjects()
    {
        library_ = dlopen(QLCS_SERVICES_PATH, RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            return;
        }
        auto factory = reinterpret_cast<QLSAFactoryFn>(dlsym(library_, QLSA_FACTORY_NAME));
        if (factory == nullptr) {
            return;
        }
        tag_TPYAPIServices *object = factory(0, 0, "", 0, QLSA_FACTORY_FLAGS);
        if (object == nullptr) {
            return;
        }
        count_ = QlutilLiveObjectsOf(object);
        object->ServicesDestroy(object);
    }
    ~LiveObjects()
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    bool ok() const { return count_ != nullptr; }
    intptr_t operator()() const { return count_(); }

private:
    void *library_ = nullptr;
    QlutilLiveObjectsFn count_ = nullptr;
};

TEST(Soak, OpenMapCloseCyclesKeepMemoryAndObjectsFlat)
{
    stress::Host *host = stress::TheHost();
    ASSERT_NE(host, nullptr);
    LiveObjects live;
    ASSERT_TRUE(live.ok()) << "cannot reach the services' live-object count";
    ASSERT_EQ(live(), 0);

    const std::vector<stress::Case> cases = stress::Cases(400);
    std::vector<stress::Outcome> firstHosted(cases.size());
    std::vector<stress::Outcome> firstOwn(cases.size());
    const unsigned long cycles = Cycles();
    long warmResident = -1;
    long highestResident = -1;
    unsigned long failures = 0;

    for (unsigned long cycle = 0; cycle < cycles; ++cycle) {
        const size_t i = cycle % cases.size();
        const stress::Case &c = cases[i];
        const bool pluginBuffer = (cycle / cases.size()) % 2 == 1;
        {
            stress::Pair pair(*host, c.source, c.target);
            if (!pair.ok()) {
                ADD_FAILURE() << "cycle " << cycle << ": cannot open " << c.source << " -> " << c.target;
                return;
            }
            // One services object for the mapping, one for a source other
            // than UTF-8.
            const intptr_t objects = strcmp(c.source, "utf8") == 0 ? 1 : 2;
            const stress::Outcome got = pair.Map(c.input, uint32_t(6 * (c.input.size() + 1)), pluginBuffer);
            stress::Outcome &first = pluginBuffer ? firstOwn[i] : firstHosted[i];
            if (first.status == -3) {
                first = got;
                EXPECT_EQ(got.status, 0) << c.source << " -> " << c.target;
            } else if (!(got == first) || live() != objects) {
                if (++failures <= 5) {
                    ADD_FAILURE() << "cycle " << cycle << ", " << c.source << " -> " << c.target << ": status "
                                  << got.status << ", length " << got.length << ", " << live()
                                  << " live services objects";
                }
            }
        }
        if (cycle + 1 == kWarmUpCycles) {
            warmResident = stress::ResidentPages();
        } else if (cycle + 1 > kWarmUpCycles && (cycle + 1) % 1000 == 0) {
            highestResident = std::max(highestResident, stress::ResidentPages());
        }
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(live(), 0) << "services objects outlived their handles";

    if (kCheckResident && warmResident > 0 && highestResident > 0) {
        const long page = sysconf(_SC_PAGESIZE);
        const long grown = (highestResident - warmResident) * page;
        RecordProperty("resident_growth_bytes", std::to_string(grown));
        EXPECT_LE(grown, kResidentSlackBytes) << "resident memory grew by " << grown << " bytes over "
                                              << cycles - kWarmUpCycles << " cycles";
    }
}

} // namespace
