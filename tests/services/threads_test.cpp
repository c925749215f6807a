// Several objects on several threads at once: each thread converts and asks
// for lead bytes on its own objects, while the process-wide lead-byte tables
// are built for the first time by whichever thread comes first.
#include "services/services_fixture.h"

#include "../services/qlutil_ext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace services_test {
namespace {

TEST(ServicesThreads, ObjectsOnSeveralThreadsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    const Bytes sjis = {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, ' ', 'a', 0x82, 0xA0}; // 日本語 a あ
    const Bytes utf8 = ToBytes("\u65E5\u672C\u8A9E a\u3042");
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                Services toUtf8, toSjis;
                toUtf8.Select(53);
                toSjis.Select(1);
                // Different threads reach different sets' tables first.
                const uint32_t leadSet = (t + round) % 2 ? 1 : 50;
                toSjis.get()->lmbcsGroup = 1;
                if (toUtf8.Convert(1, sjis) != utf8 || toSjis.Convert(53, utf8) != sjis ||
                    !toSjis.IsLead(0x93, leadSet) || toSjis.IsLead(0x41, leadSet) || !toUtf8.IsLead(0xA4, 66))
                    failures.fetch_add(1);
            }
        });
    }
    go.store(true);
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    Services last;
    EXPECT_EQ(QlutilLiveObjectsOf(last.get())(), 1) << "every object of the threads is gone";
}

} // namespace
} // namespace services_test
