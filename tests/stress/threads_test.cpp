// Many threads at once, each with its own handles on several sets and its
// own mappings, converting and walking strings through our ICU services:
// every result must equal the one the same call gives on a single thread.
// Handles share nothing writable but the memory summary of yos_vmemstats,
// which every thread reads too. Runs under ThreadSanitizer (label threads).
#include "stress_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr unsigned kThreads = 8;
constexpr size_t kTextBytes = 6000;
constexpr int kRounds = 20;

// Whole output, cut short, tight, and the plug-in's buffer.
struct Expected {
    stress::Outcome whole;
    stress::Outcome cut;
    stress::Outcome own;
    stress::Walk walk;
};

uint32_t WholeCapacity(const stress::Case &c)
{
    return uint32_t(6 * (c.input.size() + 1));
}

uint32_t CutCapacity(const stress::Case &c)
{
    return uint32_t(c.input.size() / 3);
}

Expected Compute(const stress::Pair &pair, const stress::Case &c)
{
    Expected e;
    e.whole = pair.Map(c.input, WholeCapacity(c));
    e.cut = pair.Map(c.input, CutCapacity(c));
    e.own = pair.Map(c.input, CutCapacity(c), true);
    e.walk = pair.WalkText(c.input);
    return e;
}

class Failures {
public:
    void Add(const std::string &what)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_++ < 10) {
            messages_ += what + "\n";
        }
    }
    int count() const { return count_; }
    const std::string &messages() const { return messages_; }

private:
    std::mutex mutex_;
    int count_ = 0;
    std::string messages_;
};

TEST(Threads, HandlesOnManyThreadsGiveTheSingleThreadedResults)
{
    stress::Host *host = stress::TheHost();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->vmemstats, nullptr);
    const std::vector<stress::Case> cases = stress::Cases(kTextBytes);

    std::vector<Expected> expected;
    for (const stress::Case &c : cases) {
        stress::Pair pair(*host, c.source, c.target);
        ASSERT_TRUE(pair.ok()) << c.source << " -> " << c.target;
        expected.push_back(Compute(pair, c));
        ASSERT_EQ(expected.back().whole.status, 0) << c.source << " -> " << c.target;
        ASSERT_EQ(expected.back().cut.status, 1) << c.source << " -> " << c.target;
    }

    Failures failures;
    std::atomic<int> ready{0};
    auto worker = [&](unsigned index) {
        // Each thread's own handles; one more pair is opened and closed in
        // every round, so that "CharSetInit" and "MappingNew" (which load
        // the services library) run concurrently too.
        std::vector<std::unique_ptr<stress::Pair>> pairs;
        for (const stress::Case &c : cases) {
            pairs.push_back(std::make_unique<stress::Pair>(*host, c.source, c.target));
            if (!pairs.back()->ok()) {
                failures.Add(std::string("cannot open ") + c.source + " -> " + c.target);
                return;
            }
        }
        ready.fetch_add(1);
        while (ready.load() < int(kThreads)) {
            std::this_thread::yield();
        }
        for (int round = 0; round < kRounds; ++round) {
            for (size_t k = 0; k < cases.size(); ++k) {
                // Threads start at different cases, so different pairs overlap.
                const size_t i = (k + index) % cases.size();
                const stress::Case &c = cases[i];
                const Expected got = Compute(*pairs[i], c);
                const std::string what = std::string(c.source) + " -> " + c.target + " on thread " +
                                         std::to_string(index) + ", round " + std::to_string(round);
                if (!(got.whole == expected[i].whole)) failures.Add("whole output differs: " + what);
                if (!(got.cut == expected[i].cut)) failures.Add("cut-short output differs: " + what);
                if (!(got.own == expected[i].own)) failures.Add("plug-in buffer result differs: " + what);
                if (!(got.walk == expected[i].walk)) failures.Add("walk differs: " + what);
                yos_vmemstats_t stats;
                if (host->vmemstats(&stats) != 0 || stats.page_size <= 0) failures.Add("yos_vmemstats: " + what);
            }
            const stress::Case &c = cases[(round + index) % cases.size()];
            stress::Pair fresh(*host, c.source, c.target);
            if (!fresh.ok() || !(fresh.Map(c.input, WholeCapacity(c)) == expected[(round + index) % cases.size()].whole)) {
                failures.Add(std::string("a fresh pair differs: ") + c.source + " -> " + c.target);
            }
        }
    };

    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kThreads; ++i) {
        threads.emplace_back(worker, i);
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.count(), 0) << failures.messages();
}

} // namespace
