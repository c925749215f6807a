// Advisory lock records, checked against other processes: record locks of one
// process never conflict with each other, so a forked child holds or probes.
// Children use only async-signal-safe calls and leave with _exit.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "temp_dir.h"
#include <qlcs/yose.h>

// os_tests is linked with --wrap=strdup: the copy that yos_flock_init makes
// of the path comes here, and fails while failCopies is set.
namespace {
// Drives the yos_flock functions on real files and judges the result from outside the process.
// LockHeldByChild supplies a rival that owns a range, LockedForOthers forks a fresh probe for one
// byte, and WaitForChild turns each child's end into a code. A typical test makes a file, opens a
// record on it, locks, probes, and frees the record before TempDir removes the file. The two
// variables here steer the wrapped strdup; a test sets failCopies just before the one call it
// concerns and clears it right after.
bool failCopies = false;
int copiesAsked = 0;
} // namespace

extern "C" char *__real_strdup(const char *);
// The linker sends the strdup references of the linked objects here and binds __real_strdup to the
// library's function. The count goes up before the failure check, so a test can tell that the hook
// was reached in either case.
extern "C" char *__wrap_strdup(const char *text)
{
    ++copiesAsked;
    if (failCopies) {
        // This is how strdup itself reports a lack of memory, and it is the errno that could cover
        // up an earlier one from a failed open.
        errno = ENOMEM;
        return nullptr;
    }
    return __real_strdup(text);
}

namespace {

// ftruncate gives the file its size without writing data. Call this before the test locks the
// file: closing any descriptor of a file drops all record locks the process holds on it. The path
// comes back even if the open failed.
std::string MakeFile(const TempDir &dir, const char *name, size_t size)
{
    const std::string path = dir.file(name);
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd >= 0) {
        if (size > 0)
            (void)!ftruncate(fd, off_t(size));
        close(fd);
    }
    return path;
}

// Gives -1 if the wait fails or a signal killed the child. Exit codes run from 0 to 255, so -1
// cannot be mistaken for one.
int WaitForChild(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether another process finds the byte at `offset` write-locked: 1 locked,
// 0 free, -1 if the probe itself failed.
int LockedForOthers(const std::string &path, off_t offset)
{
    // A child does not inherit record locks, so to the probe the parent's own locks are foreign
    // and do conflict.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = offset;
        probe.l_len = 1;
        // F_GETLK places no lock. It sets l_type to F_UNLCK if the write lock could be had, and
        // otherwise describes a lock in the way.
        if (fd < 0 || fcntl(fd, F_GETLK, &probe) == -1)
            _exit(2);
        _exit(probe.l_type == F_UNLCK ? 0 : 1);
    }
    const int code = WaitForChild(child);
    return code == 0 || code == 1 ? code : -1;
}

// A child that holds a write lock on [start, start + length) until the object
// goes away. If the parent hangs, the child gives up after ten seconds, so a
// waiting lock call would turn into a failed expectation rather than a hang.
class LockHeldByChild {
public:
    // The child sends one byte through `ready` once its lock attempt is over, so when the
    // constructor returns the lock is in place or held() is false. Nothing is ever written to
    // `release`; closing its write end is the signal to leave.
    LockHeldByChild(const std::string &path, off_t start, off_t length)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            // The child has to drop its own copy of the write end of `release`. While that copy is
            // open the pipe never hangs up, and the child would sit out the full ten seconds.
            close(ready[0]);
            close(release[1]);
            const int fd = open(path.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = start;
            lock.l_len = length;
            const char answer = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            struct pollfd wait = {release[0], POLLIN, 0};
            // poll reports the hang-up even though only POLLIN was asked for. The lock then
            // disappears with the process.
            poll(&wait, 1, 10000);
            _exit(0);
        }
        // Without this close, a child that died before answering would leave the read below
        // blocked, as the parent itself would still hold a write end.
        close(ready[1]);
        close(release[0]);
        releaseEnd_ = release[1];
        char answer = 'n';
        held_ = child_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockHeldByChild()
    {
        // Closing comes before waiting; the other way round, the wait would last until the child's
        // timeout. Once the child is reaped its lock is gone too.
        if (releaseEnd_ >= 0)
            close(releaseEnd_);
        if (child_ > 0)
            WaitForChild(child_);
    }
    bool held() const { return held_; }

private:
    pid_t child_ = -1;
    int releaseEnd_ = -1;
    bool held_ = false;
};

} // namespace

TEST(FlockInit, NullPathGivesARecordWithoutAFileThatCanBeReused)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    yos_flock_t record;
    // The filler makes sure that the -1 and the null pointer below were written by yos_flock_init
    // and were not there by chance.
    memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(yos_flock_init(&record, O_RDWR, nullptr, kJunkReserved), 0);
    EXPECT_EQ(record.fd, -1);
    EXPECT_EQ(record.path, nullptr);
    EXPECT_EQ(yos_flock_free(&record, kJunkReserved), 0);

    const std::string path = MakeFile(dir, "reused", 0);
    EXPECT_EQ(yos_flock_init(&record, O_RDWR, path.c_str(), kJunkReserved), 0);
    EXPECT_GE(record.fd, 0);
    ASSERT_NE(record.path, nullptr);
    EXPECT_NE(record.path, path.c_str()) << "a copy, owned by the record";
    EXPECT_STREQ(record.path, path.c_str());
    EXPECT_EQ(yos_flock_free(&record, kJunkReserved), 0);
}

// A missing file gives -1 with the open's ENOENT, whether the copy of the
// path succeeds (kept for the caller to read) or fails.
TEST(FlockInit, FailedOpenKeepsItsErrnoAndACopyThatFreeReleases)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string missing = dir.file("missing");
    for (bool copyFails : {false, true}) {
        SCOPED_TRACE(copyFails ? "the copy of the path fails" : "the copy of the path succeeds");
        yos_flock_t record;
        copiesAsked = 0;
        failCopies = copyFails;
        errno = 0;
        const int status = yos_flock_init(&record, O_RDWR, missing.c_str(), nullptr);
        // errno is saved at once, before other calls can change it, and failCopies is cleared
        // before the first ASSERT, which may leave the test early.
        const int error = errno;
        failCopies = false;
        ASSERT_GT(copiesAsked, 0) << "yos_flock_init no longer copies the path with strdup; make its copy fail another way";
        EXPECT_EQ(status, -1);
        EXPECT_EQ(error, ENOENT) << "the copy's errno hides why the open failed";
        EXPECT_EQ(record.fd, -1);
        if (copyFails) {
            EXPECT_EQ(record.path, nullptr);
        } else {
            ASSERT_NE(record.path, nullptr);
            EXPECT_STREQ(record.path, missing.c_str());
        }
        // The copy is released too (under LeakSanitizer a kept copy also shows).
        EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
        EXPECT_EQ(record.path, nullptr);
        EXPECT_EQ(record.fd, -1);
    }
}

TEST(FlockInit, CreatesTheFileWhenTheFlagsSaySo)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("created");
    yos_flock_t record;
    ASSERT_EQ(yos_flock_init(&record, O_CREAT | O_RDWR, path.c_str(), nullptr), 0);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
}

TEST(FlockTrywrlock, ARangeHeldByAnotherProcessFailsAtOnceWithEbusy)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = MakeFile(dir, "contended", 100);
    LockHeldByChild other(path, 10, 20); // bytes 10 to 29
    ASSERT_TRUE(other.held());

    yos_flock_t record;
    ASSERT_EQ(yos_flock_init(&record, O_RDWR, path.c_str(), nullptr), 0);
    // Rows that succeed keep their locks, bytes 0 to 9 and 30 to 99, without disturbing later
    // rows, because they belong to this same process.
    struct {
        int16_t whence;
        off_t start, length;
        int result, error;
    } cases[] = {
        {SEEK_SET, 0, 11, -1, EBUSY},  // overlaps byte 10
        {SEEK_SET, 29, 5, -1, EBUSY},  // overlaps byte 29
        {SEEK_SET, 15, 2, -1, EBUSY},  // inside
        {SEEK_SET, 0, 10, 0, 0},       // just before
        {SEEK_SET, 30, 70, 0, 0},      // just after
        {SEEK_END, -80, 1, -1, EBUSY}, // byte 20, counted from the end
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(yos_flock_trywrlock(&record, c.whence, c.start, c.length, kJunkReserved), c.result)
            << c.start << "+" << c.length;
        if (c.result == -1) {
            EXPECT_EQ(errno, c.error) << c.start << "+" << c.length << ": " << strerror(errno);
        }
    }
    EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
}

TEST(FlockTrywrlock, LengthZeroStandsForTheCurrentSize)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = MakeFile(dir, "hundred", 100);
    yos_flock_t record;
    ASSERT_EQ(yos_flock_init(&record, O_RDWR, path.c_str(), nullptr), 0);

    ASSERT_EQ(yos_flock_trywrlock(&record, SEEK_SET, 10, 0, nullptr), 0);
    EXPECT_EQ(record.lock.l_len, 100) << "the file's size";
    EXPECT_EQ(record.lock.l_start, 10);
    EXPECT_EQ(record.lock.l_type, F_WRLCK);
    EXPECT_EQ(yos_lseek(record.fd, 0, SEEK_CUR), 100) << "measuring moved the offset to the end";
    // Zero means the size as a length, not the distance to the end of the file: 10 + 100 = 110, so
    // bytes 10 to 109 are locked, ten of them past the end.
    EXPECT_EQ(LockedForOthers(path, 9), 0);
    EXPECT_EQ(LockedForOthers(path, 10), 1);
    EXPECT_EQ(LockedForOthers(path, 109), 1);
    EXPECT_EQ(LockedForOthers(path, 110), 0);

    ASSERT_EQ(yos_flock_unlock(&record, SEEK_SET, 0, 0, nullptr), 0);
    EXPECT_EQ(record.lock.l_type, F_UNLCK);
    EXPECT_EQ(LockedForOthers(path, 10), 0);

    // From the current offset, which measuring the size has just put at 100.
    ASSERT_EQ(yos_lseek(record.fd, 0, SEEK_SET), 0);
    ASSERT_EQ(yos_flock_trywrlock(&record, SEEK_CUR, -50, 0, nullptr), 0);
    EXPECT_EQ(LockedForOthers(path, 49), 0);
    EXPECT_EQ(LockedForOthers(path, 50), 1);
    EXPECT_EQ(LockedForOthers(path, 149), 1);
    EXPECT_EQ(LockedForOthers(path, 150), 0);
    EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
}

TEST(FlockTrywrlock, LengthZeroOnAnEmptyFileLocksToTheEndHoweverFarItGrows)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = MakeFile(dir, "empty", 0);
    yos_flock_t record;
    ASSERT_EQ(yos_flock_init(&record, O_RDWR, path.c_str(), nullptr), 0);
    ASSERT_EQ(yos_flock_trywrlock(&record, SEEK_SET, 0, 0, nullptr), 0);
    // The measured size is 0, and fcntl takes a length of 0 as reaching to the largest possible
    // offset.
    EXPECT_EQ(record.lock.l_len, 0);
    EXPECT_EQ(LockedForOthers(path, 0), 1);
    EXPECT_EQ(LockedForOthers(path, 1000000), 1);
    ASSERT_EQ(yos_flock_unlock(&record, SEEK_SET, 0, 0, nullptr), 0);
    EXPECT_EQ(LockedForOthers(path, 1000000), 0);
    EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
}

TEST(FlockTrywrlock, ARecordWithoutAFileGivesEbadf)
{
    yos_flock_t record;
    ASSERT_EQ(yos_flock_init(&record, O_RDWR, nullptr, nullptr), 0);
    // Length 0 needs the file's size first and length 10 does not, so the missing descriptor may
    // be met at different calls; the error has to be the same.
    for (off_t length : {off_t(0), off_t(10)}) {
        errno = 0;
        EXPECT_EQ(yos_flock_trywrlock(&record, SEEK_SET, 0, length, nullptr), -1);
        EXPECT_EQ(errno, EBADF) << "length " << length;
        errno = 0;
        EXPECT_EQ(yos_flock_unlock(&record, SEEK_SET, 0, length, nullptr), -1);
        EXPECT_EQ(errno, EBADF) << "length " << length;
    }
}

TEST(FlockFree, ReleasesClosesAndEmptiesAndTwiceDoesNothing)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = MakeFile(dir, "freed", 100);
    yos_flock_t record;
    ASSERT_EQ(yos_flock_init(&record, O_RDWR, path.c_str(), nullptr), 0);
    // Freeing overwrites record.fd, so the number is kept here to check that the descriptor itself
    // was closed.
    const int fd = record.fd;
    ASSERT_EQ(yos_flock_trywrlock(&record, SEEK_SET, 0, 0, nullptr), 0);
    ASSERT_EQ(LockedForOthers(path, 50), 1);

    EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
    EXPECT_EQ(record.fd, -1);
    EXPECT_EQ(record.path, nullptr);
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(LockedForOthers(path, 50), 0);

    EXPECT_EQ(yos_flock_free(&record, nullptr), 0);
    EXPECT_EQ(record.fd, -1);
    EXPECT_EQ(record.path, nullptr);
}
