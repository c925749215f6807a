// The per-set cache under a race: the thread whose answer about a set (its
// lead bytes, then its tables) is published is held right after publishing
// it, and meanwhile other threads ask about the same set; they must read the
// published answer whole, not wait for the held thread, and the held thread
// must answer rightly once let go. Its own process, so that every set starts
// unasked.
#include "services/services_fixture.h"

#include "../services/qlutil_ext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace services_test {
namespace {

constexpr uint32_t kGbk = 2, kBig5 = 3, kUtf8 = 53;

// Holds the thread that makes the given publication of a slot (1 the first,
// 2 the second, ...) until Release, at most a minute.
class Hold {
public:
    static Hold &Instance()
    {
        static Hold hold;
        return hold;
    }
    void Arm(int publication)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        publication_ = publication;
        seen_ = 0;
        held_ = false;
        released_ = false;
    }
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    static void Hook(int, void *context)
    {
        Hold &hold = *static_cast<Hold *>(context);
        std::unique_lock<std::mutex> lock(hold.mutex_);
        if (++hold.seen_ != hold.publication_) {
            return;
        }
        hold.held_ = true;
        hold.changed_.notify_all();
        hold.changed_.wait_for(lock, std::chrono::seconds(60), [&hold] { return hold.released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int publication_ = 0;
    int seen_ = 0;
    bool held_ = false;
    bool released_ = false;
};

// The lead bytes of Big5 are 0x81-0xFE; every answer about them, from any
// thread, must say so.
bool Big5LeadsRight(Services &services)
{
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (services.IsLead(byte, kBig5) != (byte >= 0x81 && byte <= 0xFE)) {
            return false;
        }
    }
    return true;
}

TEST(PublishRace, LeadBytesReadWholeWhileTheWinnerIsHeld)
{
    Services setup;
    Hold &hold = Hold::Instance();
    hold.Arm(1);
    QlutilSetPublishHookOf(setup.get())(&Hold::Hook, &hold);
    auto winner = std::async(std::launch::async, [] {
        Services services;
        return Big5LeadsRight(services);
    });
    ASSERT_TRUE(hold.WaitUntilHeld());
    for (int reader = 0; reader < 4; ++reader) {
        auto answer = std::async(std::launch::async, [] {
            Services services;
            return Big5LeadsRight(services);
        });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a reader waited";
        EXPECT_TRUE(answer.get());
    }
    hold.Release();
    EXPECT_TRUE(winner.get());
    QlutilSetPublishHookOf(setup.get())(nullptr, nullptr);
}

// GBK: its lead bytes are published first (not held), then its tables by
// the thread held; readers convert meanwhile.
TEST(PublishRace, TablesReadWholeWhileTheWinnerIsHeld)
{
    const Bytes gbk = {0xC4, 0xE3, 0xBA, 0xC3, ' ', 'a', 0xCA, 0xC0, 0xBD, 0xE7}; // 你好 a世界
    const Bytes utf8 = ToBytes("\u4F60\u597D a\u4E16\u754C");
    Services setup;
    Hold &hold = Hold::Instance();
    hold.Arm(2);
    QlutilSetPublishHookOf(setup.get())(&Hold::Hook, &hold);
    ASSERT_TRUE(setup.IsLead(0xC4, kGbk)); // publication 1: the lead bytes
    auto convert = [&] {
        Services services;
        services.Select(kUtf8);
        Services back;
        back.Select(kGbk);
        return services.Convert(kGbk, gbk) == utf8 && back.Convert(kUtf8, utf8) == gbk;
    };
    auto winner = std::async(std::launch::async, convert);
    ASSERT_TRUE(hold.WaitUntilHeld());
    for (int reader = 0; reader < 4; ++reader) {
        auto answer = std::async(std::launch::async, convert);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "a reader waited";
        EXPECT_TRUE(answer.get());
    }
    hold.Release();
    EXPECT_TRUE(winner.get());
    QlutilSetPublishHookOf(setup.get())(nullptr, nullptr);
}

} // namespace
} // namespace services_test
