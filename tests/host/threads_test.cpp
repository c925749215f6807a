// One plug-in shared by threads that each open their own handles, as the
// one-handle-per-thread rule allows (run under ThreadSanitizer too): the
// shared library state is only counted, never raced on.
#include "host_fixture.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using hosttest::Bytes;

TEST(HostThreads, HandlesOfTheirOwnOnOneSharedPlugin)
{
    hosttest::HoldServices();
    auto plugin = std::make_unique<qlcs_host::Plugin>(QLCS_PLUGIN_PATH);
    ASSERT_TRUE(plugin->ok()) << plugin->error();
    std::string sjis;
    std::string utf8;
    for (int i = 0; i < 2000; ++i) {
        sjis += Bytes("A\x83\x65\x83\x58\x83\x67\n");
        utf8 += "Aテスト\n";
    }

    constexpr int kThreads = 8;
    std::vector<std::string> outputs(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Half the threads take a copy of the table, half the plug-in.
                qlcs_host::CharSet set = t % 2 == 0 ? qlcs_host::CharSet(plugin->functions(), "sjis")
                                                    : qlcs_host::CharSet(*plugin, "sjis");
                qlcs_host::Mapping mapping(set, "utf8");
                outputs[t] = mapping.Convert(sjis);
                if (!mapping.failure().ok()) {
                    errors[t] = set.error() + mapping.error();
                    return;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], "") << "thread " << t;
        EXPECT_TRUE(outputs[t] == utf8) << "thread " << t << ": " << outputs[t].size() << " bytes";
    }
}

} // namespace
