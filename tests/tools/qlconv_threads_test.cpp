// qlconv -j N: the bytes, the count of replacements and the first fault of
// -j 1, from files (each thread reads its own ranges) and from pipes (read
// ahead on a thread of its own). Labelled `threads`, so that the
// ThreadSanitizer build runs it, on a qlconv built the same way.
#include "qlconv_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qlconv_test;

// -j N: the bytes, the count and the first fault of -j 1, on many small
// blocks (so that every thread has pieces in flight), valid and not.
TEST(QlconvJobs, EveryNumberOfThreadsGivesTheBytesAndTheFaultOfOne)
{
    Scratch scratch;
    const std::string sjis = ReadFile(kSamples + "sjis.txt");
    ASSERT_FALSE(sjis.empty());
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += sjis;
    }
    struct JobCase {
        const char *name;
        std::string input;
        std::vector<std::string> options;
    };
    const std::vector<JobCase> cases = {
        {"valid", text, {}},
        {"malformed near the end, strict", text + "ab\x81\x20" + sjis, {}},
        {"malformed in the middle, -c", text + "\x81\x20\xFF" + text, {"-c"}},
        {"undefined, strict", text + "\x85\x40" + text, {}},
    };
    for (const JobCase &c : cases) {
        const std::string path = scratch.File("input", c.input);
        std::vector<std::string> args = c.options;
        for (const char *arg : {"--block-size", "300", "-f", "sjis", "-t", "utf8"}) {
            args.push_back(arg);
        }
        args.push_back(path);
        const ProcessResult one = Qlconv(args);
        // The same from the standard input, a pipe, which one thread reads ahead.
        std::vector<std::string> piped = args;
        piped.pop_back();
        const ProcessResult onePiped = Qlconv(piped, c.input);
        for (const char *jobs : {"2", "8"}) {
            std::vector<std::string> parallel = {"-j", jobs};
            parallel.insert(parallel.end(), args.begin(), args.end());
            const ProcessResult many = Qlconv(parallel);
            EXPECT_EQ(many.status, one.status) << c.name << " -j " << jobs;
            EXPECT_EQ(many.out, one.out) << c.name << " -j " << jobs;
            EXPECT_EQ(many.err, one.err) << c.name << " -j " << jobs;
            parallel.pop_back();
            const ProcessResult manyPiped = Qlconv(parallel, c.input);
            EXPECT_EQ(manyPiped.status, onePiped.status) << c.name << " -j " << jobs << " piped";
            EXPECT_EQ(manyPiped.out, onePiped.out) << c.name << " -j " << jobs << " piped";
            EXPECT_EQ(manyPiped.err, onePiped.err) << c.name << " -j " << jobs << " piped";
        }
        EXPECT_EQ(onePiped.out, one.out) << c.name;
    }
    EXPECT_EQ(Qlconv({"-j", "0", "-f", "sjis", "-t", "utf8"}).status, 2);
}

// -j N for sets served through ICU, from a file and from a pipe: the
// bytes, the first fault (line and offset across blocks) and the count of
// -j 1, strict, with -c and with //IGNORE; a pair with a mark written once
// runs on one thread and gives the same.
TEST(QlconvJobs, SetsServedThroughIcuGiveOnManyThreadsWhatOneGives)
{
    Scratch scratch;
    std::string koi, utf8, gb;
    for (int i = 0; i < 400; ++i) {
        koi += "\xd0\xd2\xc9\xd7\xa6\xd4 \xa7\xa4 " + std::to_string(i) + "\n";
        utf8 += "caf\xc3\xa9 \xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80 " + std::to_string(i) + "\n";
        gb += "\x81\x30\x89\x37\xd6\xd0 " + std::to_string(i) + "\n";
    }
    struct JobCase {
        const char *name;
        std::string input;
        std::vector<std::string> options;
    };
    const std::vector<JobCase> cases = {
        {"a single-byte source", koi, {"-f", "KOI8-U", "-t", "UTF-8"}},
        {"UTF-8, unmappable, strict", utf8, {"-f", "UTF-8", "-t", "ISO-8859-15"}},
        {"UTF-8, unmappable, -c", utf8, {"-c", "-f", "UTF-8", "-t", "ISO-8859-15"}},
        {"UTF-8, unmappable, //IGNORE", utf8, {"-f", "UTF-8", "-t", "ISO-8859-15//IGNORE"}},
        {"UTF-8 into GB18030, malformed late", utf8 + utf8 + "\xe4\xb8" + utf8, {"-f", "UTF-8", "-t", "GB18030"}},
        {"GB18030, malformed late", gb + gb + "\x81\x20" + gb, {"-f", "GB18030", "-t", "UTF-8"}},
        {"into UTF-16 with its mark", koi, {"-f", "KOI8-U", "-t", "UTF-16"}},
    };
    for (const JobCase &c : cases) {
        const std::string path = scratch.File("input", c.input);
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), {"--block-size", "300"});
        args.push_back(path);
        const ProcessResult one = Qlconv(args);
        std::vector<std::string> piped = args;
        piped.pop_back();
        const ProcessResult onePiped = Qlconv(piped, c.input);
        EXPECT_EQ(onePiped.out, one.out) << c.name;
        for (const char *jobs : {"2", "8"}) {
            std::vector<std::string> parallel = {"-j", jobs};
            parallel.insert(parallel.end(), args.begin(), args.end());
            const ProcessResult many = Qlconv(parallel);
            EXPECT_EQ(many.status, one.status) << c.name << " -j " << jobs;
            EXPECT_TRUE(many.out == one.out) << c.name << " -j " << jobs;
            EXPECT_EQ(many.err, one.err) << c.name << " -j " << jobs;
            parallel.pop_back();
            const ProcessResult manyPiped = Qlconv(parallel, c.input);
            EXPECT_EQ(manyPiped.status, onePiped.status) << c.name << " -j " << jobs << " piped";
            EXPECT_TRUE(manyPiped.out == onePiped.out) << c.name << " -j " << jobs << " piped";
            EXPECT_EQ(manyPiped.err, onePiped.err) << c.name << " -j " << jobs << " piped";
        }
    }
}

// -j N at sizes around the block, from a file (each thread reads its own
// ranges) and from a pipe (read ahead whole blocks): the bytes of -j 1; a
// standard input that is a file, from where it stands. An input that is
// also the output: -o replaces it once it is converted; the
// standard output redirected onto it is refused, and the file kept.
TEST(QlconvJobs, AFileOrAPipeAroundTheBlockSizeAndAnOutputThatIsTheInput)
{
    Scratch scratch;
    const std::string sjis = ReadFile(kSamples + "sjis.txt");
    ASSERT_FALSE(sjis.empty());
    constexpr size_t kBlock = 4096;
    std::string text;
    while (text.size() < 4 * kBlock) {
        text += sjis;
    }
    for (const size_t size : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 1, 3 * kBlock}) {
        // Whole characters: the sample's lines, then ASCII.
        std::string input = text.substr(0, text.rfind('\n', size - 1) + 1);
        input += std::string(size - input.size(), 'x');
        const std::string path = scratch.File("input", input);
        const std::vector<std::string> pair = {"--block-size", std::to_string(kBlock), "-f", "sjis", "-t", "utf8"};
        std::vector<std::string> args = pair;
        args.push_back(path);
        const ProcessResult one = Qlconv(args);
        ASSERT_EQ(one.status, 0) << size << ": " << one.err;
        for (const bool piped : {false, true}) {
            std::vector<std::string> parallel = {"-j", "3"};
            parallel.insert(parallel.end(), (piped ? pair : args).begin(), (piped ? pair : args).end());
            const ProcessResult many = Qlconv(parallel, piped ? input : std::string());
            EXPECT_EQ(many.status, 0) << size << (piped ? " piped" : "") << ": " << many.err;
            EXPECT_TRUE(many.out == one.out) << size << (piped ? " piped" : "");
        }
    }

    // A standard input that is a regular file, read into by another
    // command first: converted from where it stands, and left at its end.
    const size_t skip = text.find('\n', 1000) + 1;
    const std::string whole = scratch.File("whole", text);
    const ProcessResult rest = Qlconv({"-f", "sjis", "-t", "utf8"}, text.substr(skip));
    const ProcessResult shared = RunProcess(
        {"/bin/sh", "-c", "{ head -c \"$2\" > /dev/null; \"$0\" -j 3 --block-size 4096 -f sjis -t utf8; cat; } < \"$1\"",
         kQlconv, whole, std::to_string(skip)});
    EXPECT_EQ(shared.status, 0) << shared.err;
    EXPECT_TRUE(shared.out == rest.out);

    const std::string path = scratch.File("itself", text);
    const std::string converted = Qlconv({"-f", "sjis", "-t", "utf8", path}).out;
    for (const char *jobs : {"1", "4"}) {
        const ProcessResult replaced = Qlconv({"-j", jobs, "--block-size", "4096", "-f", "sjis", "-t", "utf8", "-o", path, path});
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        EXPECT_TRUE(ReadFile(path) == converted) << "-j " << jobs;
        WriteFile(path, text);
        // The standard output opened onto the input, as `1<>` or `>>` would.
        const ProcessResult refused = RunProcess({"/bin/sh", "-c", "exec \"$0\" -j \"$1\" -f sjis -t utf8 \"$2\" 1<>\"$2\"",
                                                  kQlconv, jobs, path});
        EXPECT_EQ(refused.status, 1) << "-j " << jobs;
        EXPECT_EQ(refused.err, "qlconv: cannot convert " + path +
                                   " into the standard output, which is the same file; -o " + path +
                                   " replaces it whole once converted\n");
        EXPECT_TRUE(ReadFile(path) == text) << "-j " << jobs;
    }
}

} // namespace
