// Sleeping, processes, resources and the memory summary.
#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include <qlcs/yose.h>
#include "os/yose_internal.h"

namespace {

// Checks the wrappers for sleeping, processes and limits against the system's own answers, and the
// memory summary against sysconf and YosKilobytesOfPages. Tests that change process-wide state,
// such as the alarm handler and its timer, put it back themselves, and the exit test runs in a
// forked child because the call under test does not return.
void IgnoreAlarm(int) {}

} // namespace

TEST(Usleep, WaitsWholeMilliseconds)
{
    EXPECT_EQ(yos_usleep(0), 0);
    EXPECT_EQ(yos_usleep(999), 0);
    // The argument counts microseconds, so 1999 holds one whole millisecond. Only a lower bound is
    // checked, since a busy machine may wake the thread late.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(yos_usleep(1999), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
}

TEST(Usleep, ASignalCutsTheWaitShort)
{
    struct sigaction handler = {}, saved;
    // A handler has to be installed: by default SIGALRM ends the process, and an ignored signal
    // would not interrupt the sleep.
    handler.sa_handler = IgnoreAlarm;
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &handler, &saved), 0);
    struct itimerval soon = {{0, 0}, {0, 50000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &soon, nullptr), 0);
    errno = 0;
    EXPECT_EQ(yos_usleep(20000000), -1) << "the signal comes after 50 ms, not 20 s";
    EXPECT_EQ(errno, EINTR);
    // The timer is disarmed before the old handler returns, so that no late alarm reaches it.
    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
}

TEST(Process, SystemRunsTheCommandThroughTheShell)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string marker = dir.file("ran");
    const int status = yos_system(("touch '" + marker + "' && exit 3").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

TEST(Process, ExitEndsTheProcessFlushingItsStreams)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("flushed");
    const pid_t child = fork();
    if (child == 0) {
        FILE *stream = fopen(path.c_str(), "w");
        // _exit keeps a failed child from running the exit handlers and flushing the streams it
        // inherited from the test process.
        if (stream == nullptr)
            _exit(99);
        fputs("buffered", stream); // still in the stream's buffer
        yos_exit(7);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "buffered");
}

TEST(Process, ResourcesAndConfiguration)
{
    struct rusage usage;
    EXPECT_EQ(yos_getrusage(RUSAGE_SELF, &usage), 0);
    struct rlimit limit;
    ASSERT_EQ(yos_getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(yos_setrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit beyond = limit;
    // An unlimited maximum cannot be raised by one, and root is normally allowed to raise it, so
    // EPERM is expected in neither case.
    if (beyond.rlim_max != RLIM_INFINITY && geteuid() != 0) {
        beyond.rlim_max += 1;
        errno = 0;
        EXPECT_EQ(yos_setrlimit(RLIMIT_NOFILE, &beyond), -1);
        EXPECT_EQ(errno, EPERM);
    }
    EXPECT_EQ(yos_sysconf(_SC_PAGESIZE), sysconf(_SC_PAGESIZE));
    EXPECT_EQ(yos_getpagesize(), sysconf(_SC_PAGESIZE));
    for (int i = 0; i < 3; ++i)
        yos_dummy();
}

TEST(Vmemstats, NullRecordFails)
{
    EXPECT_EQ(yos_vmemstats(nullptr), -1);
}

TEST(Vmemstats, FillsFourWordsAndLeavesTheSparesAtMinusOne)
{
    const long pageSize = yos_getpagesize();
    yos_vmemstats_t first;
    // Neither filler looks like -1, so the spares must have been written by the call.
    for (unsigned char fill : {0x00, 0x5A}) {
        memset(&first, fill, sizeof first);
        ASSERT_EQ(yos_vmemstats(&first), 0);
        EXPECT_EQ(first.spare1, -1);
        EXPECT_EQ(first.spare2, -1);
    }
    EXPECT_EQ(first.page_size, pageSize);
    EXPECT_EQ(first.cpus_online, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(first.phys_mem_kb, YosKilobytesOfPages(pageSize, sysconf(_SC_PHYS_PAGES)));
    EXPECT_GT(first.avail_mem_kb, 0);
    EXPECT_LE(first.avail_mem_kb, first.phys_mem_kb);

    // Available memory may change between calls and is left out of the comparison.
    for (int i = 0; i < 3; ++i) {
        yos_vmemstats_t again;
        ASSERT_EQ(yos_vmemstats(&again), 0);
        EXPECT_EQ(again.cpus_online, first.cpus_online);
        EXPECT_EQ(again.page_size, first.page_size);
        EXPECT_EQ(again.phys_mem_kb, first.phys_mem_kb);
    }
}

// Whole kilobytes per page times the page count, held at the limits of the
// 32-bit word rather than wrapped.
TEST(Vmemstats, KilobytesOfPages)
{
    // Division comes first: 1536 / 1024 is 1, so ten pages give 10 and not 15. At the limit, 4 x
    // 536870911 = 2147483644 still fits, while one page more gives 2147483648 and is held at
    // 2147483647.
    struct {
        long pageSize, pages;
        int32_t kilobytes;
    } cases[] = {
        {4096, 1000, 4000},
        {8192, 1000, 8000},
        {16384, 3, 48},
        {512, 1000000, 0},  // below a kilobyte per page
        {1536, 10, 10},     // the remainder of a kilobyte is dropped
        {4096, 0, 0},
        {4096, -1, -4},     // a failed page query enters the value
        {-1, 1000, 0},      // a failed page-size query
        {4096, 536870911, 2147483644},
        {4096, 536870912, 2147483647}, // exactly 2 TiB: one kilobyte too many
        {65536, 2000000000, 2147483647},
        {4096, -536870913, -2147483647 - 1},
        {LONG_MAX, 2048, INT32_MAX}, // a product beyond 64 bits where long has 64
    };
    for (const auto &c : cases)
        EXPECT_EQ(YosKilobytesOfPages(c.pageSize, c.pages), c.kilobytes) << c.pageSize << " x " << c.pages;
}
