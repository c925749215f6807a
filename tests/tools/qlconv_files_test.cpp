// qlconv's files: -o writes into what it names (links followed, FIFOs
// written directly, hard links kept or refused), signals leave nothing
// behind and ignored ones stay ignored, --in-place converts many files and
// goes on past one that fails.
#include "qlconv_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_NE(result.err.find("cannot tell the encoding of " + args[8] + "; name the source with -f\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("qlconv: 3 of 5 files converted; 2 failed and were left as they were\n"),
              std::string::npos)
        << result.err;
}

} // namespace
