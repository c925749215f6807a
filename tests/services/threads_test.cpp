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

// Every set's tables are built on first use by whichever thread comes
// first: many threads start together on a set never used before, each with
// objects of its own, and every result must be what ICU gives. Each set is
// a fresh race, so one run races on every set.
TEST(ServicesThreads, ManyThreadsBuildTheSameTablesAtOnce)
{
    const uint32_t sets[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 25,
                             26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 46, 47, 48, 49, 66, 73};
    constexpr int kThreads = 8;
    // Every byte, and a pair after every byte, of the set.
    Bytes bytes;
    for (unsigned byte = 0x20; byte < 0x100; ++byte) {
        bytes.insert(bytes.end(), {static_cast<unsigned char>(byte), 0xA1, ' '});
    }
    for (uint32_t set : sets) {
        // What ICU gives, without touching the tables.
        Services icuToUtf8, icuFromUtf8;
        icuToUtf8.Select(53);
        icuFromUtf8.Select(set);
        QlutilIcuOnlyOf(icuToUtf8.get())(icuToUtf8.get(), 1);
        QlutilIcuOnlyOf(icuFromUtf8.get())(icuFromUtf8.get(), 1);
        const Bytes utf8 = icuToUtf8.Convert(set, bytes);
        const Bytes back = icuFromUtf8.Convert(53, utf8);
        ASSERT_FALSE(utf8.empty());

        std::atomic<int> waiting{kThreads};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                Services toUtf8, fromUtf8;
                toUtf8.Select(53);
                fromUtf8.Select(set);
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                // Half the threads reach the set as a source first, half as a target.
                const bool sourceFirst = t % 2 == 0;
                const Bytes first = sourceFirst ? toUtf8.Convert(set, bytes) : fromUtf8.Convert(53, utf8);
                const Bytes second = sourceFirst ? fromUtf8.Convert(53, utf8) : toUtf8.Convert(set, bytes);
                if ((sourceFirst ? first : second) != utf8 || (sourceFirst ? second : first) != back) {
                    failures.fetch_add(1);
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0) << "set " << set;
    }
}

} // namespace
} // namespace services_test
