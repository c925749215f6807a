// The memory summary cache filled by many threads at once, from empty: every
// thread sees the same first three words and a filled record (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include <qlcs/yose.h>

// Starts all threads on yos_vmemstats as nearly together as possible and compares what each got,
// first within a thread and then across threads after the joins.
TEST(VmemstatsThreads, ConcurrentFirstCallsAgree)
{
    constexpr int kThreads = 16, kCalls = 200;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> disagreements{0};
    // Sized before any thread starts, so each thread writes only its own element and the vector
    // needs no lock.
    std::vector<yos_vmemstats_t> firsts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread counts itself in and spins until the last one has arrived; otherwise
            // early threads could finish before the others begin.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            for (int i = 0; i < kCalls; ++i) {
                yos_vmemstats_t record;
                if (yos_vmemstats(&record) != 0 || record.spare1 != -1 || record.spare2 != -1)
                    disagreements.fetch_add(1);
                if (i == 0)
                    firsts[t] = record;
                else if (record.cpus_online != firsts[t].cpus_online || record.page_size != firsts[t].page_size ||
                         record.phys_mem_kb != firsts[t].phys_mem_kb)
                    disagreements.fetch_add(1);
            }
        });
    }
    // Joining makes the threads' writes to `firsts` visible here, so they can be read without
    // synchronisation.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(disagreements.load(), 0);
    for (const yos_vmemstats_t &record : firsts) {
        EXPECT_EQ(record.cpus_online, firsts[0].cpus_online);
        EXPECT_EQ(record.page_size, sysconf(_SC_PAGESIZE));
        EXPECT_EQ(record.phys_mem_kb, firsts[0].phys_mem_kb);
        EXPECT_GT(record.phys_mem_kb, 0);
    }
}
