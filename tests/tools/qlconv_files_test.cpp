// qlconv's files: -o writes into what it names (links followed, FIFOs
// written directly, hard links kept or refused, owner and group kept),
// signals leave nothing behind and ignored ones stay ignored, a copy back
// into a hard-linked file survives a full disk, a signal and a failure
// midway, --in-place converts many files and goes on past one that fails,
// and what prints on the standard output fails when it cannot be written.
#include "qlconv_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qlconv_test;

const std::string kSjisSample = kSamples + "sjis.txt";

std::string SjisAsUtf8() { return Iconv("SHIFT_JIS", "UTF-8", kSjisSample); }

mode_t ModeOf(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

TEST(QlconvOutput, SymbolicLinkIsFollowedAndItsFileReplaced)
{
    Scratch scratch;
    const std::string file = scratch.File("file", "old");
    chmod(file.c_str(), 0640);
    const std::string link = scratch.path() + "/link";
    ASSERT_EQ(symlink("file", link.c_str()), 0);
    const ProcessResult result = Qlconv({"-f", "sjis", "-t", "utf8", "-o", link, kSjisSample});
    EXPECT_EQ(result.status, 0) << result.err;
    struct stat status;
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced";
    EXPECT_EQ(ReadFile(file), SjisAsUtf8());
    EXPECT_EQ(ModeOf(file) & 07777, 0640u);
    EXPECT_EQ(scratch.Entries().size(), 2u);
    // A link to a file not there yet: the file it names is created.
    const std::string dangling = scratch.path() + "/dangling";
    ASSERT_EQ(symlink("new", dangling.c_str()), 0);
    const ProcessResult created = Qlconv({"-f", "sjis", "-t", "utf8", "-o", dangling, kSjisSample});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(ReadFile(scratch.path() + "/new"), SjisAsUtf8());
    ASSERT_EQ(lstat(dangling.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST(QlconvOutput, FifoIsWrittenIntoNotReplaced)
{
    Scratch scratch;
    const std::string fifo = scratch.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = ReadFile(fifo); });
    const ProcessResult result = Qlconv({"-f", "sjis", "-t", "utf8", "-o", fifo, kSjisSample});
    // Had qlconv not opened it, the reader would wait for ever: a writer of
    // our own ends its wait (and fails harmlessly when it is done).
    const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) {
        close(unblock);
    }
    reader.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(received, SjisAsUtf8());
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_EQ(scratch.Entries().size(), 1u);
    // A device, the same way: /dev/null stays the device.
    const ProcessResult null = Qlconv({"-f", "sjis", "-t", "utf8", "-o", "/dev/null", kSjisSample});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
}

TEST(QlconvOutput, HardLinksAreRefusedOrWithForceKept)
{
    Scratch scratch;
    const std::string file = scratch.File("file", "old");
    const std::string other = scratch.path() + "/other";
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    const ProcessResult refused = Qlconv({"-f", "sjis", "-t", "utf8", "-o", file, kSjisSample});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "qlconv: cannot write " + file +
                               ": it has 2 hard links, which a new file would part; --force writes into it in place\n");
    EXPECT_EQ(ReadFile(other), "old");
    const ProcessResult forced = Qlconv({"--force", "-f", "sjis", "-t", "utf8", "-o", file, kSjisSample});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(other), SjisAsUtf8()) << "both names see the new text";
    EXPECT_EQ(scratch.Entries().size(), 2u);
}

// --force into a hard-linked file whose new text is shorter than its old
// one: the file ends where the new text does, with no tail of the old.
TEST(QlconvOutput, ForcedShorterNewTextLeavesNoOldTail)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "--in-place" : "-o");
        Scratch scratch;
        const std::string file = scratch.File("a", "ab\xE3\x81\x82"); // "ab" and hiragana a, in UTF-8
        const std::string other = scratch.path() + "/b";
        ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        const ProcessResult result =
            Qlconv(inPlace ? std::vector<std::string>{"-f", "UTF-8", "-t", "SJIS", "--force", "--in-place", file}
                           : std::vector<std::string>{"-f", "UTF-8", "-t", "SJIS", "--force", "-o", file, file});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(other), "ab\x82\xA0");
        EXPECT_EQ(scratch.Entries().size(), 2u) << "a temporary file was left behind";
    }
}

// A converted file keeps its permission bits but set-user-ID, set-group-ID
// and sticky, whether it is replaced (-o, --in-place) or, hard-linked,
// written in place (--force).
TEST(QlconvOutput, SetIdAndStickyBitsAreDropped)
{
    const struct {
        mode_t before, after;
    } modes[] = {{04755, 0755}, {02755, 0755}, {02644, 0644}, {01644, 0644}, {06750, 0750}};
    const std::string sjis = ReadFile(kSjisSample);
    for (const char *how : {"-o", "--in-place", "--force"}) {
        for (const auto &mode : modes) {
            SCOPED_TRACE(std::string(how) + " on mode " + std::to_string(mode.before));
            Scratch scratch;
            const std::string file = scratch.File("file", sjis);
            if (chmod(file.c_str(), mode.before) != 0 || (ModeOf(file) & 07777) != mode.before) {
                GTEST_SKIP() << "cannot give a file mode " << std::oct << mode.before << " here";
            }
            std::vector<std::string> args = {"-f", "sjis", "-t", "utf8"};
            if (std::string(how) == "-o") {
                args.insert(args.end(), {"-o", file, kSjisSample});
            } else if (std::string(how) == "--in-place") {
                args.insert(args.end(), {"--in-place", file});
            } else {
                const std::string other = scratch.path() + "/other";
                ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
                args.insert(args.end(), {"--force", "--in-place", file});
            }
            const ProcessResult result = Qlconv(args);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(ReadFile(file), SjisAsUtf8());
            EXPECT_EQ(ModeOf(file) & 07777, mode.after);
        }
    }
}

// A flush to disk that fails (every fsync fails in a preloaded library) is
// reported with exit status 1, and the target is left as it was, with no
// temporary file behind: replaced (-o, --in-place) or hard-linked
// (--force), existing or not yet there.
TEST(QlconvOutput, FailingFlushIsReportedAndLeavesTheTarget)
{
    // A sanitizer runtime that is not loaded first would refuse to start.
    const char *asan = getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                    (asan != nullptr && *asan != '\0' ? ":" : "") + "verify_asan_link_order=0";
    const std::string preload = std::string("LD_PRELOAD=") + QLCONV_FAILING_FSYNC;
    const struct {
        const char *what;
        bool exists, linked;
        std::vector<std::string> options; // before the file
        bool inPlace;
    } cases[] = {
        {"-o into a new file", false, false, {"-o"}, false},
        {"-o over a file", true, false, {"-o"}, false},
        {"--in-place", true, false, {"--in-place"}, true},
        {"--force into a hard-linked file", true, true, {"--force", "--in-place"}, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        Scratch scratch;
        const std::string old = ReadFile(kSjisSample);
        const std::string file = scratch.path() + "/file";
        if (row.exists) {
            WriteFile(file, old);
        }
        if (row.linked) {
            ASSERT_EQ(link(file.c_str(), (scratch.path() + "/other").c_str()), 0);
        }
        std::vector<std::string> args = {"/usr/bin/env", preload, asanOptions, kQlconv, "-f", "sjis", "-t", "utf8"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(file);
        if (!row.inPlace) {
            args.push_back(kSjisSample);
        }
        const ProcessResult result = RunProcess(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "qlconv: cannot flush the new text of " + file + ": Input/output error; it was " +
                                  (row.exists ? "left as it was\n" : "not created\n") +
                                  (row.inPlace ? "qlconv: 0 of 1 files converted; 1 failed and was left as it was\n"
                                               : ""));
        if (row.exists) {
            EXPECT_TRUE(ReadFile(file) == old) << "the file was changed";
        }
        EXPECT_EQ(scratch.Entries().size(), size_t(row.exists ? 1 : 0) + (row.linked ? 1 : 0))
            << "a file was left behind or made";
    }
}

// Starts qlconv -o OUTPUT reading a pipe, with `ignored` ignored as under
// nohup; returns its pid and the pipe's writing end once the temporary
// file is there.
pid_t StartWriting(const Scratch &scratch, const std::string &output, int ignored, int *pipeEnd)
{
    int in[2];
    if (pipe(in) != 0) {
        return -1;
    }
    const size_t before = scratch.Entries().size();
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL); // RunProcess ignores it in this process
        const rlimit noCore = {0, 0}; // SIGXFSZ dumps core by default
        setrlimit(RLIMIT_CORE, &noCore);
        if (ignored != 0) {
            signal(ignored, SIG_IGN);
        }
        dup2(in[0], STDIN_FILENO);
        close(in[0]);
        close(in[1]);
        execl(kQlconv.c_str(), kQlconv.c_str(), "-f", "cp1252", "-t", "utf8", "-o", output.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    if (write(in[1], "some text\n", 10) != 10) {
        return -1;
    }
    for (int tries = 0; tries < 500 && scratch.Entries().size() == before; ++tries) {
        usleep(10000);
    }
    *pipeEnd = in[1];
    return child;
}

TEST(QlconvSignals, EndingSignalsRemoveTheTemporaryFile)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGXFSZ, SIGPIPE}) {
        Scratch scratch;
        const std::string output = scratch.File("output", "old contents");
        int pipeEnd = -1;
        const pid_t child = StartWriting(scratch, output, 0, &pipeEnd);
        ASSERT_GT(child, 0);
        EXPECT_EQ(scratch.Entries().size(), 2u) << strsignal(signalNumber);
        kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeEnd);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << strsignal(signalNumber);
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"output"}) << strsignal(signalNumber);
        EXPECT_EQ(ReadFile(output), "old contents");
    }
}

TEST(QlconvSignals, IgnoredAtStartStaysIgnored)
{
    for (int signalNumber : {SIGHUP, SIGINT}) {
        Scratch scratch;
        const std::string output = scratch.File("output", "old contents");
        int pipeEnd = -1;
        const pid_t child = StartWriting(scratch, output, signalNumber, &pipeEnd);
        ASSERT_GT(child, 0);
        kill(child, signalNumber);
        usleep(50000);
        close(pipeEnd); // the input ends: the run completes
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(signalNumber);
        EXPECT_EQ(ReadFile(output), "some text\n") << strsignal(signalNumber);
    }
}

TEST(QlconvInPlace, ConvertsEachFileAndGoesOnPastOneThatFails)
{
    Scratch scratch;
    const std::string sjis = ReadFile(kSjisSample);
    const std::string first = scratch.File("first.txt", sjis);
    const std::string broken = scratch.File("broken.txt", "ok \x81\x20 not\n"); // malformed Shift-JIS
    const std::string second = scratch.File("second.txt", sjis);
    chmod(second.c_str(), 0600);
    const std::string missing = scratch.path() + "/missing.txt";
    const std::string fifo = scratch.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int keepOpen = open(fifo.c_str(), O_RDWR); // so that opening it to read does not wait
    const ProcessResult result =
        Qlconv({"-f", "Shift_JIS", "-t", "UTF-8", "--in-place", first, broken, missing, fifo, second});
    close(keepOpen);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qlconv: " + broken + ": line 1, byte offset 3: byte 81 is not valid Shift_JIS\n" +
                              "qlconv: cannot read " + missing + ": No such file or directory\n" +
                              "qlconv: cannot convert " + fifo + " in place: it is not a regular file\n" +
                              "qlconv: 2 of 5 files converted; 3 failed and were left as they were\n");
    EXPECT_EQ(ReadFile(first), SjisAsUtf8());
    EXPECT_EQ(ReadFile(second), SjisAsUtf8());
    EXPECT_EQ(ModeOf(second) & 07777, 0600u);
    EXPECT_EQ(ReadFile(broken), "ok \x81\x20 not\n");
    EXPECT_EQ(scratch.Entries().size(), 4u) << "a temporary file was left behind";
}

// A file reached by two names (the same name twice, a symbolic link to it,
// a hard link under --force) is converted once; the second name is said
// to be skipped and the run still succeeds.
TEST(QlconvInPlace, FileNamedTwiceIsConvertedOnce)
{
    const struct {
        const char *how;
        std::vector<std::string> options;
    } cases[] = {
        {"same name", {}},
        {"symbolic link", {}},
        {"hard link", {"--force"}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.how);
        Scratch scratch;
        const std::string file = scratch.File("a.txt", "caf\xE9\n");
        std::string second = file;
        if (std::string(row.how) == "symbolic link") {
            second = scratch.path() + "/link-to-a.txt";
            ASSERT_EQ(symlink("a.txt", second.c_str()), 0);
        } else if (std::string(row.how) == "hard link") {
            second = scratch.path() + "/other.txt";
            ASSERT_EQ(link(file.c_str(), second.c_str()), 0);
        }
        std::vector<std::string> args = {"-f", "ISO-8859-1", "-t", "UTF-8", "--in-place"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.insert(args.end(), {file, second});
        const ProcessResult result = Qlconv(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "qlconv: skipped " + second + ": it is the same file as " + file + "\n");
        EXPECT_EQ(ReadFile(second), "caf\xC3\xA9\n");
    }
    // A failed first name: the second is skipped too, and the summary counts
    // the file once.
    Scratch scratch;
    const std::string broken = scratch.File("broken.txt", "ok \x81\x20 not\n");
    const ProcessResult result = Qlconv({"-f", "Shift_JIS", "-t", "UTF-8", "--in-place", broken, broken});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "qlconv: " + broken + ": line 1, byte offset 3: byte 81 is not valid Shift_JIS\n" +
                              "qlconv: skipped " + broken + ": it is the same file as " + broken + "\n" +
                              "qlconv: 0 of 1 files converted; 1 failed and was left as it was\n");
    EXPECT_EQ(ReadFile(broken), "ok \x81\x20 not\n");
}

// The loop of the man page over a mixed tree: what is detected is
// converted, what is undecided is left alone, UTF-8 stays as it is.
TEST(QlconvInPlace, AutoOverAMixedTreeIsSafe)
{
    Scratch scratch;
    const std::string utf8 = ReadFile(kSamples + "utf8.txt");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"sjis.txt", ReadFile(kSjisSample)},
        {"eucjp.txt", ReadFile(kSamples + "eucjp-kana.txt")},
        {"utf8.txt", utf8},
        {"cp1252.txt", ReadFile(kSamples + "cp1252.txt")},
        {"koi8-r.txt", ReadFile(kSamples + "koi8-r.txt")},
    };
    std::vector<std::string> args = {"-f", "auto", "-t", "UTF-8", "--in-place"};
    for (const auto &[name, bytes] : files) {
        args.push_back(scratch.File(name, bytes));
    }
    const ProcessResult result = Qlconv(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadFile(args[5]), SjisAsUtf8());
    EXPECT_EQ(ReadFile(args[6]), Iconv("EUC-JP", "UTF-8", kSamples + "eucjp-kana.txt"));
    EXPECT_EQ(ReadFile(args[7]), utf8);
    EXPECT_EQ(ReadFile(args[8]), ReadFile(kSamples + "cp1252.txt"));
    EXPECT_EQ(ReadFile(args[9]), ReadFile(kSamples + "koi8-r.txt"));
    EXPECT_NE(result.err.find("cannot tell the encoding of " + args[8] + "; name the source with -f ("),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("qlconv: 3 of 5 files converted; 2 failed and were left as they were\n"),
              std::string::npos)
        << result.err;
}

TEST(QlconvOutput, ReplacedFileKeepsOwnerGroupAndMode)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    const passwd *nobody = getpwnam("nobody");
    const group *nogroup = getgrnam("nogroup");
    if (nobody == nullptr || nogroup == nullptr) {
        GTEST_SKIP() << "no user nobody or group nogroup here";
    }
    Scratch scratch;
    const std::string sjis = ReadFile(kSjisSample);
    for (const bool inPlace : {false, true}) {
        const std::string file = scratch.File(inPlace ? "in-place.txt" : "output.txt", sjis);
        if (chown(file.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
            GTEST_SKIP() << "cannot give a file to nobody:nogroup here: " << strerror(errno);
        }
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        const ProcessResult result =
            Qlconv(inPlace ? std::vector<std::string>{"-f", "sjis", "-t", "utf8", "--in-place", file}
                           : std::vector<std::string>{"-f", "sjis", "-t", "utf8", "-o", file, kSjisSample});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFile(file), SjisAsUtf8());
        struct stat status;
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, nobody->pw_uid) << file;
        EXPECT_EQ(status.st_gid, nogroup->gr_gid) << file;
        EXPECT_EQ(status.st_mode & 07777, 0640u) << file;
    }
    EXPECT_EQ(scratch.Entries().size(), 2u) << "a temporary file was left behind";
}

// What fills standard output fails as a conversion does when it cannot be
// written, the lines before a missing file's included.
TEST(QlconvOutput, FullStandardOutputFailsEveryPrintingMode)
{
    const std::string enospc = "qlconv: cannot write the standard output: No space left on device\n";
    const std::string missing = kSamples + "missing.txt";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-l"}, enospc},
        {{"--detect", kSjisSample}, enospc},
        {{"--detect", kSjisSample, missing, kSjisSample},
         "qlconv: cannot read " + missing + ": No such file or directory\n" + enospc},
        {{"--describe"}, enospc},
        {{"--help"}, enospc},
        {{"--version"}, enospc},
        {{"-f", "sjis", "-t", "utf8", kSjisSample}, enospc},
    };
    for (const auto &row : cases) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", kQlconv};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const ProcessResult result = RunProcess(argv);
        EXPECT_EQ(result.status, 1) << row.args[0];
        EXPECT_EQ(result.err, row.err) << row.args[0];
    }
}

// The text that a copy back is tried on: more than one piece of it (the
// pieces are 1 MiB), in Shift-JIS and as UTF-8.
struct CopyBackText {
    std::string sjis;
    std::string utf8;
};

const CopyBackText &LargeText()
{
    static const CopyBackText text = [] {
        CopyBackText made;
        const std::string sample = ReadFile(kSjisSample);
        const std::string converted = SjisAsUtf8();
        for (int i = 0; i < 10000; ++i) {
            made.sjis += sample;
            made.utf8 += converted;
        }
        return made;
    }();
    return text;
}

constexpr size_t kCopyPiece = size_t(1) << 20;

// The temporary files in a scratch directory (the names qlconv gives them
// begin with a dot).
std::vector<std::string> Hidden(const Scratch &scratch)
{
    std::vector<std::string> names = scratch.Entries();
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string &name) { return name[0] != '.'; }),
                names.end());
    return names;
}

// Starts qlconv converting `file` in place from `from` to `to`, stopping
// itself in its copy back, with the ending signals at their default
// actions and unblocked, its standard error into `errPipe`.
pid_t StartStoppingInCopyBack(const char *from, const char *to, const std::string &file, int *errPipe)
{
    int err[2];
    if (pipe(err) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            signal(signalNumber, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setenv("QLCONV_TEST_COPY_BACK", "stop", 1);
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        execl(kQlconv.c_str(), kQlconv.c_str(), "-f", from, "-t", to, "--in-place", "--force", file.c_str(), nullptr);
        _exit(127);
    }
    close(err[1]);
    *errPipe = err[0];
    return child;
}

// Writes `bytes` into `directory`/file, with a second hard link
// `directory`/other; returns the path of the first.
std::string LinkedFile(const std::string &directory, const std::string &bytes)
{
    const std::string file = directory + "/file";
    const std::string other = directory + "/other";
    unlink(file.c_str());
    unlink(other.c_str());
    WriteFile(file, bytes);
    EXPECT_EQ(link(file.c_str(), other.c_str()), 0);
    return file;
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    return bytes;
}

// A signal that comes while the new text is copied into a hard-linked file
// waits until the copy is whole, then ends the process as it would have.
TEST(QlconvCopyBack, EndingSignalActsOnlyOnceTheNewTextIsWhole)
{
#ifndef QLCONV_TEST_HOOKS
    GTEST_SKIP() << "qlconv is built without its test hooks (a Release build)";
#endif
    const CopyBackText &text = LargeText();
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        Scratch scratch;
        const std::string file = LinkedFile(scratch.path(), text.sjis);
        const std::string other = scratch.path() + "/other";
        int errPipe = -1;
        const pid_t child = StartStoppingInCopyBack("sjis", "utf8", file, &errPipe);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "qlconv did not stop in its copy back";
        // Stopped midway: the first piece is new text, the rest still old.
        const std::string midway = ReadFile(other);
        EXPECT_EQ(midway.substr(0, kCopyPiece), text.utf8.substr(0, kCopyPiece));
        EXPECT_EQ(midway.substr(kCopyPiece, text.sjis.size() - kCopyPiece), text.sjis.substr(kCopyPiece));
        EXPECT_EQ(Hidden(scratch).size(), 1u);
        kill(child, signalNumber);
        kill(child, SIGCONT);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(ReadAll(errPipe), "");
        EXPECT_TRUE(ReadFile(file) == text.utf8) << "the file does not hold its whole new text";
        EXPECT_TRUE(ReadFile(other) == text.utf8);
        EXPECT_EQ(Hidden(scratch), std::vector<std::string>{});
    }
}

// A write that fails midway: the file's state is said as it is, and the
// temporary file, named, keeps the whole new text.
TEST(QlconvCopyBack, FailureMidwaySaysWhatTheFileHoldsAndKeepsTheNewText)
{
#ifndef QLCONV_TEST_HOOKS
    GTEST_SKIP() << "qlconv is built without its test hooks (a Release build)";
#endif
    const CopyBackText &text = LargeText();
    const std::string piece = std::to_string(kCopyPiece);
    const struct {
        const char *from, *to;
        const std::string &old, &converted;
        const char *after; // what follows the old text's rest
    } cases[] = {
        {"sjis", "utf8", text.sjis, text.utf8, ", then zero bytes"}, // the reservation lengthened it
        {"utf8", "sjis", text.utf8, text.sjis, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.from);
        Scratch scratch;
        const std::string file = LinkedFile(scratch.path(), row.old);
        const std::string other = scratch.path() + "/other";
        const ProcessResult result = RunProcess({"/usr/bin/env", "QLCONV_TEST_COPY_BACK=fail", kQlconv, "-f", row.from,
                                                 "-t", row.to, "--in-place", "--force", file});
        EXPECT_EQ(result.status, 1);
        const std::string &err = result.err;
        const std::vector<std::string> kept = Hidden(scratch);
        ASSERT_EQ(kept.size(), 1u) << err;
        const std::string temporary = scratch.path() + "/" + kept[0];
        EXPECT_EQ(err, "qlconv: cannot write " + file + ": Input/output error; it now holds the first " + piece +
                           " of the " + std::to_string(row.converted.size()) +
                           " bytes of its new text, then its old text from byte offset " + piece + " on" + row.after +
                           "; the whole new text is kept in " + temporary + "\n" +
                           "qlconv: 0 of 1 files converted; 1 failed and was not left as it was (see above)\n");
        EXPECT_TRUE(ReadFile(temporary) == row.converted);
        const std::string now = ReadFile(other);
        EXPECT_EQ(now.size(), std::max(row.old.size(), row.converted.size()));
        EXPECT_EQ(now.substr(0, kCopyPiece), row.converted.substr(0, kCopyPiece));
        EXPECT_EQ(now.substr(kCopyPiece, row.old.size() - kCopyPiece), row.old.substr(kCopyPiece));
        EXPECT_EQ(now.find_first_not_of('\0', row.old.size()), std::string::npos);
    }
}

// A tmpfs of a chosen size on `directory`, in a mount namespace of this
// test process's own (as root; otherwise in a user namespace too, where
// the kernel allows one), so that nothing outside sees it.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string &directory, size_t bytes) : directory_(directory)
    {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (uid == 0 ? unshare(CLONE_NEWNS) != 0 : unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            reason_ = std::string("cannot make a private mount namespace: ") + strerror(errno);
            return;
        }
        if (uid != 0) {
            WriteFile("/proc/self/setgroups", "deny");
            WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n");
            WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || mkdir(directory.c_str(), 0755) != 0 ||
            !Resize(bytes, 0)) {
            reason_ = std::string("cannot mount a small tmpfs: ") + strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFileSystem()
    {
        if (mounted_) {
            umount2(directory_.c_str(), MNT_DETACH);
        }
    }
    bool Resize(size_t bytes, unsigned long flags = MS_REMOUNT)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        return mount("tmpfs", directory_.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    const std::string &reason() const { return reason_; }

private:
    std::string directory_;
    std::string reason_;
    bool mounted_ = false;
};

size_t Pages(size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page;
}

// A disk with room for the new text in the temporary file but not for the
// file to grow to it: the copy back does not start, the file is left as it
// was and the temporary file goes; with the room it needs, it works.
TEST(QlconvCopyBack, FullDiskLeavesTheFileAsItWas)
{
    const std::string sample = ReadFile(kSjisSample);
    std::string sjis;
    while (sjis.size() < 64 * 1024) {
        sjis += sample;
    }
    std::string utf8;
    for (size_t i = 0; i < sjis.size() / sample.size(); ++i) {
        utf8 += SjisAsUtf8();
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t growth = Pages(utf8.size()) - Pages(sjis.size());
    ASSERT_GE(growth, 2u);
    // The old text and the temporary file fit; the growth does not.
    const size_t tight = (Pages(sjis.size()) + Pages(utf8.size()) + growth / 2) * page;
    const size_t ample = (Pages(sjis.size()) + 2 * Pages(utf8.size())) * page;

    Scratch outside;
    const std::string input = outside.File("input", sjis);
    const std::string mounted = outside.path() + "/small";
    SmallFileSystem small(mounted, tight);
    if (!small.reason().empty()) {
        GTEST_SKIP() << small.reason();
    }
    const std::string file = mounted + "/file";
    const std::string other = mounted + "/other";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string summary;
    } cases[] = {
        {"--in-place",
         {"-f", "sjis", "-t", "utf8", "--in-place", "--force", file},
         "qlconv: 0 of 1 files converted; 1 failed and was left as it was\n"},
        {"-o", {"-f", "sjis", "-t", "utf8", "--force", "-o", file, input}, ""},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(small.Resize(tight)) << strerror(errno);
        LinkedFile(mounted, sjis);
        const ProcessResult full = Qlconv(row.args);
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "qlconv: cannot reserve room for the " + std::to_string(utf8.size()) +
                                " bytes of the new text of " + file +
                                ": No space left on device; it was left as it was\n" + row.summary);
        EXPECT_TRUE(ReadFile(other) == sjis) << "the file was changed";
        struct stat status;
        ASSERT_EQ(stat(other.c_str(), &status), 0);
        EXPECT_EQ(size_t(status.st_size), sjis.size());
        EXPECT_EQ(Pages(size_t(status.st_blocks) * 512), Pages(sjis.size())) << "the room reserved was kept";
        DIR *directory = opendir(mounted.c_str());
        std::vector<std::string> names;
        while (const dirent *entry = readdir(directory)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
                names.push_back(entry->d_name);
            }
        }
        closedir(directory);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"file", "other"})) << "a temporary file was left behind";

        ASSERT_TRUE(small.Resize(ample)) << strerror(errno);
        const ProcessResult roomy = Qlconv(row.args);
        EXPECT_EQ(roomy.status, 0) << roomy.err;
        EXPECT_TRUE(ReadFile(other) == utf8);
    }
}

} // namespace
