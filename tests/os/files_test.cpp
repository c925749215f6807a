// Descriptors, paths, directories and buffered streams, on real files in a
// temporary directory.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "temp_dir.h"
#include <qlcs/yose.h>

namespace {

// Exercises the yos_ file functions on real files: descriptors, sizes, paths, directories and
// buffered streams. Each test that needs files makes its own temporary directory and often fills
// it through a small helper that bypasses the functions under test. Many calls receive a junk
// reserved argument, and the results must be the same as without it. The umask and the working
// directory belong to the whole process, so the tests that change them put them back.
void WriteFile(const std::string &path, const std::string &bytes)
{
    FILE *stream = fopen(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), stream), bytes.size());
    ASSERT_EQ(fclose(stream), 0);
}

// Restores the process's file-creation mask when a test that changes it ends.
struct UmaskGuard {
    // The mask can be read only by setting it, so this one call both saves the old value and
    // leaves 0 in force.
    mode_t saved = umask(0);
    ~UmaskGuard() { umask(saved); }
};

} // namespace

TEST(Open, CreatesWithBits666LessTheUmaskWhateverTheThirdArgument)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    UmaskGuard guard;
    // The expected bits are 0666 with the mask's bits removed: 0022 gives 0644 and 0077 gives
    // 0600. The last row passes 0700 as the third argument, where open() takes a mode; used as one
    // it would give 0700, not 0664.
    struct Case {
        mode_t mask;
        void *reserved;
        mode_t bits;
    } cases[] = {
        {0000, nullptr, 0666},
        {0022, nullptr, 0644},
        {0077, kJunkReserved, 0600},
        {0002, reinterpret_cast<void *>(0700), 0664},
    };
    int n = 0;
    mode_t previous = 0; // UmaskGuard left 0
    for (const Case &c : cases) {
        // O_EXCL fails on a file that exists, and creation bits apply only to a new file, so each
        // row needs its own name.
        const std::string path = dir.file("created" + std::to_string(n++));
        // Returns the mask it replaces, which must be the one the previous row set.
        EXPECT_EQ(yos_umask(c.mask, kJunkReserved), previous);
        previous = c.mask;
        const int fd = yos_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, c.reserved);
        ASSERT_GE(fd, 0) << strerror(errno);
        EXPECT_EQ(yos_close(fd), 0);
        struct stat record;
        ASSERT_EQ(yos_stat(path.c_str(), &record, kJunkReserved), 0);
        // st_mode also holds the file type, which the 0777 mask strips off.
        EXPECT_EQ(record.st_mode & 0777, c.bits) << "umask " << std::oct << c.mask;
    }
}

TEST(Descriptors, ReadWriteSeekTruncateSync)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("data");
    const int fd = yos_open(path.c_str(), O_CREAT | O_RDWR, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(yos_write(fd, "0123456789", 10), 10);
    EXPECT_EQ(yos_fsync(fd), 0);
    // Ten bytes are written, so from offset 4 the read below returns six, fewer than the 16 asked
    // for. The zeroed buffer supplies the NUL for the string comparison.
    EXPECT_EQ(yos_lseek(fd, 4, SEEK_SET), 4);
    char buffer[16] = {};
    EXPECT_EQ(yos_read(fd, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "456789");
    EXPECT_EQ(yos_read(fd, buffer, sizeof buffer), 0) << "end of file";
    EXPECT_EQ(yos_ftruncate(fd, 3), 0);
    struct stat record;
    ASSERT_EQ(yos_fstat(fd, &record), 0);
    EXPECT_EQ(record.st_size, 3);
    EXPECT_EQ(yos_close(fd), 0);
}

TEST(Filesize, MeasuresWithoutMovingTheOffset)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("sized");
    WriteFile(path, "");
    const int fd = yos_open(path.c_str(), O_RDWR, nullptr);
    ASSERT_GE(fd, 0);

    // Seeking past the end does not make the file longer. Size 0 and offset 5 differ, so a size
    // taken from the current offset would show, and so would a failure to restore it.
    EXPECT_EQ(yos_lseek(fd, 5, SEEK_SET), 5) << "past the end of the empty file";
    EXPECT_EQ(yos_filesize(fd), 0);
    EXPECT_EQ(yos_lseek(fd, 0, SEEK_CUR), 5);

    // Without this the write would start at 5 and leave a gap, making the file 17 bytes long
    // instead of 12.
    EXPECT_EQ(yos_lseek(fd, 0, SEEK_SET), 0);
    ASSERT_EQ(yos_write(fd, "twelve bytes", 12), 12);
    EXPECT_EQ(yos_lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(yos_filesize(fd), 12);
    EXPECT_EQ(yos_lseek(fd, 0, SEEK_CUR), 3);

    ASSERT_EQ(yos_close(fd), 0);
    // Cleared so that the EBADF seen below must come from the failed call.
    errno = 0;
    EXPECT_EQ(yos_filesize(fd), -1) << "closed descriptor";
    EXPECT_EQ(errno, EBADF);
}

// Each row makes one call fail in a known way; the platform's errno must reach
// the caller as it was left, whatever errno held before.
TEST(Errno, ReachesTheCallerUnchanged)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string missing = dir.file("missing");
    const std::string full = dir.file("full");
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    // One file inside is enough to make rmdir fail with ENOTEMPTY.
    WriteFile(full + "/inside", "x");
    // A pipe is a valid descriptor that cannot seek, which gives ESPIPE rather than EBADF.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const char *m = missing.c_str();
    // Even the shortest path, "/", needs two bytes with its NUL, so getcwd into this buffer fails
    // with ERANGE.
    char small[1];
    struct stat record;
    struct rusage usage;
    struct {
        const char *what;
        // True when the call reports failure in its own way, -1 or null. The lambdas capture
        // locals by reference, so they may run only inside this test.
        std::function<bool()> fails;
        int expected;
    } cases[] = {
        {"open of a missing path", [&] { return yos_open(m, O_RDONLY, kJunkReserved) == -1; }, ENOENT},
        {"close of -1", [] { return yos_close(-1) == -1; }, EBADF},
        {"read of -1", [&] { return yos_read(-1, small, 1) == -1; }, EBADF},
        {"write to -1", [] { return yos_write(-1, "x", 1) == -1; }, EBADF},
        {"lseek on a pipe", [&] { return yos_lseek(pipeEnds[0], 0, SEEK_SET) == -1; }, ESPIPE},
        {"fstat of -1", [&] { return yos_fstat(-1, &record) == -1; }, EBADF},
        {"stat of a missing path", [&] { return yos_stat(m, &record, kJunkReserved) == -1; }, ENOENT},
        {"access of a missing path", [&] { return yos_access(m, F_OK, kJunkReserved) == -1; }, ENOENT},
        {"chdir to a missing path", [&] { return yos_chdir(m, kJunkReserved) == -1; }, ENOENT},
        {"mkdir of an existing one", [&] { return yos_mkdir(full.c_str(), 0700, kJunkReserved) == -1; }, EEXIST},
        {"rmdir of a full one", [&] { return yos_rmdir(full.c_str(), kJunkReserved) == -1; }, ENOTEMPTY},
        {"unlink of a missing path", [&] { return yos_unlink(m, kJunkReserved) == -1; }, ENOENT},
        {"rename of a missing path", [&] { return yos_rename(m, m, kJunkReserved) == -1; }, ENOENT},
        {"getcwd into one byte", [&] { return yos_getcwd(small, 1, kJunkReserved) == nullptr; }, ERANGE},
        {"opendir of a missing path", [&] { return yos_opendir(m, kJunkReserved) == nullptr; }, ENOENT},
        {"fopen of a missing path", [&] { return yos_fopen(m, "r", kJunkReserved) == nullptr; }, ENOENT},
        {"getrusage of no one", [&] { return yos_getrusage(12345, &usage) == -1; }, EINVAL},
        {"sysconf of no name", [] { return yos_sysconf(-1) == -1; }, EINVAL},
    };
    for (const auto &c : cases) {
        // No row expects this value, so a wrapper that loses the platform's errno, or restores the
        // old one, fails.
        errno = 12345;
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(errno, c.expected) << c.what << ": " << strerror(errno);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(Paths, DirectoriesNamesModesAndTimes)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string sub = dir.file("sub");
    ASSERT_EQ(yos_mkdir(sub.c_str(), 0755, kJunkReserved), 0);

    // The working directory is saved here and restored before the checks that follow, since it
    // applies to the whole process.
    char saved[4096];
    ASSERT_NE(yos_getcwd(saved, sizeof saved, kJunkReserved), nullptr);
    ASSERT_EQ(yos_chdir(sub.c_str(), kJunkReserved), 0);
    char here[4096];
    EXPECT_EQ(yos_getcwd(here, sizeof here, kJunkReserved), here);
    // A relative name, so the file lands in `sub` only if the directory change took effect; the
    // access check below finds it there by its full path.
    WriteFile("relative", "abc");
    ASSERT_EQ(yos_chdir(saved, kJunkReserved), 0);
    // getcwd gives a path with symbolic links resolved, while the temporary directory's path may
    // contain some, so the expected path is made canonical first.
    EXPECT_EQ(std::string(here), std::filesystem::canonical(sub).string());

    const std::string before = sub + "/relative", after = sub + "/renamed";
    EXPECT_EQ(yos_access(before.c_str(), R_OK | W_OK, kJunkReserved), 0);
    EXPECT_EQ(yos_rename(before.c_str(), after.c_str(), kJunkReserved), 0);
    EXPECT_EQ(yos_chmod(after.c_str(), 0400, kJunkReserved), 0);
    // The first entry is the access time and the second the modification time; only the second is
    // checked below. Setting explicit times needs ownership of the file, not write permission, so
    // mode 0400 does not get in the way.
    const struct timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
    EXPECT_EQ(yos_utimes(after.c_str(), times, kJunkReserved), 0);
    struct stat record;
    ASSERT_EQ(yos_stat(after.c_str(), &record, kJunkReserved), 0);
    EXPECT_EQ(record.st_mode & 0777, 0400u);
    EXPECT_EQ(record.st_mtime, 1234567890);
    EXPECT_EQ(record.st_size, 3);

    struct statvfs fileSystem;
    EXPECT_EQ(yos_statfs(sub.c_str(), &fileSystem), 0);
    EXPECT_GT(fileSystem.f_bsize, 0u);

    // The file goes first because rmdir needs an empty directory. Removing it depends on the
    // directory's permissions, not on the file's own 0400.
    EXPECT_EQ(yos_unlink(after.c_str(), kJunkReserved), 0);
    EXPECT_EQ(yos_rmdir(sub.c_str(), kJunkReserved), 0);
    EXPECT_NE(yos_access(sub.c_str(), F_OK, kJunkReserved), 0);
}

TEST(Paths, TempnamNamesAFileInTheDirectoryForYosFree)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    char *name = yos_tempnam(dir.path().c_str(), "qlx", kJunkReserved);
    ASSERT_NE(name, nullptr);
    // Copied before the name is freed, because the checks below still need the text.
    const std::string text = name;
    yos_free(name);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind(dir.path() + "/qlx", 0), 0u) << text;
    EXPECT_FALSE(std::filesystem::exists(text)) << "a name only, no file";
}

TEST(Directories, ReaddirRReturnsTheCallersEntryUntilTheEnd)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const char *name : {"a", "bb", "ccc"})
        WriteFile(dir.file(name), name);

    DIR *stream = yos_opendir(dir.path().c_str(), kJunkReserved);
    ASSERT_NE(stream, nullptr);
    std::set<std::string> names;
    struct dirent entry;
    struct dirent *filled;
    // Null ends the loop. Until then the function must return the address of the caller's own
    // entry, which each call overwrites, so the name is copied into the set at once.
    while ((filled = yos_readdir_r(stream, &entry, kJunkReserved)) != nullptr) {
        ASSERT_EQ(filled, &entry);
        names.insert(entry.d_name);
    }
    // A set, because directory order is unspecified. The entries "." and ".." are reported like
    // the others.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "a", "bb", "ccc"}));
    EXPECT_EQ(yos_readdir_r(stream, &entry, kJunkReserved), nullptr) << "still at the end";
    EXPECT_EQ(yos_closedir(stream, kJunkReserved), 0);

    // The first stream is used up and closed, so the other read function gets a new one. It must
    // see the same five entries: three files and two dot entries.
    stream = yos_opendir(dir.path().c_str(), kJunkReserved);
    ASSERT_NE(stream, nullptr);
    size_t count = 0;
    while (yos_readdir(stream, kJunkReserved) != nullptr)
        ++count;
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(yos_closedir(stream, kJunkReserved), 0);
}

TEST(Streams, FreadAndFwriteTakeTheStreamFirst)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("items");
    FILE *stream = yos_fopen(path.c_str(), "wb", kJunkReserved);
    ASSERT_NE(stream, nullptr);
    // Three items of two bytes write "abcdef"; the 'g' never reaches the file. The result counts
    // items, not bytes.
    EXPECT_EQ(yos_fwrite(stream, "abcdefg", 2, 3), 3u);
    ASSERT_EQ(yos_fclose(stream), 0);

    stream = yos_fopen(path.c_str(), "rb", kJunkReserved);
    ASSERT_NE(stream, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(yos_fread(stream, buffer, 2, 2), 2u);
    EXPECT_STREQ(buffer, "abcd");
    // Without clearing, the two bytes read next would leave "efcd" in the buffer.
    memset(buffer, 0, sizeof buffer);
    // Four of the six bytes are already read, so five items of one byte yield only two.
    EXPECT_EQ(yos_fread(stream, buffer, 1, 5), 2u) << "fewer items at the end of the file";
    EXPECT_STREQ(buffer, "ef");
    EXPECT_EQ(yos_fread(stream, buffer, 1, 5), 0u);
    EXPECT_EQ(yos_fclose(stream), 0);
}

TEST(Streams, CharactersLinesAndPositions)
{
    FILE *stream = yos_tmpfile();
    ASSERT_NE(stream, nullptr);
    EXPECT_GE(yos_fputs("first\n", stream), 0);
    EXPECT_EQ(yos_fputc('Z', stream), 'Z');
    EXPECT_EQ(yos_ftell(stream), 7);
    // A stream open for both writing and reading needs a reposition between the two; this one also
    // goes back to the first line.
    yos_rewind(stream);
    char line[16];
    EXPECT_EQ(yos_fgets(line, sizeof line, stream), line);
    EXPECT_STREQ(line, "first\n");
    EXPECT_EQ(yos_fgetc(stream), 'Z');
    EXPECT_EQ(yos_fgetc(stream), EOF);
    // Seeking clears the end-of-file state left by the read above. Offset 1 is the 'i' of "first",
    // and the '!' pushed back next is read before it.
    EXPECT_EQ(yos_fseek(stream, 1, SEEK_SET), 0);
    EXPECT_EQ(yos_ungetc('!', stream), '!');
    EXPECT_EQ(yos_fgets(line, 4, stream), line);
    EXPECT_STREQ(line, "!ir") << "three bytes and the NUL";
    EXPECT_EQ(yos_fclose(stream), 0);
}
