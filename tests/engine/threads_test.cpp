// ConvertAll on threads when the host's reader or writer gives up: by a
// status, which error() then explains, or by an exception, which reaches
// the caller after every thread has stopped. Labelled `threads`, so that
// the ThreadSanitizer build runs it.
#include <qlcs/engine.hpp>

#include <gtest/gtest.h>

#include <string.h>

#include <stdexcept>
#include <string>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::Status;

qlcs_host::Plugin &SharedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

// Shift-JIS text of many small blocks, so that pieces are in flight on
// every thread when the host stops.
const std::string &Text()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 4000; ++i) {
            t += "line \x82\xa0\x82\xa2 " + std::to_string(i) + "\n";
        }
        return t;
    }();
    return text;
}

enum class Stop { ReaderStatus, WriterStatus, ReaderThrows, WriterThrows };

struct Stopped {
    Status status = Status::InputEmpty;
    bool threw = false;
    std::string output;
};

// Converts Text() and stops at the `after`th call of the reader or writer.
Stopped ConvertStopping(Converter &converter, Stop stop, int after, unsigned threads)
{
    Stopped run;
    size_t position = 0;
    int reads = 0, writes = 0;
    const std::string &text = Text();
    try {
        run.status = converter.ConvertAll(
            [&](void *buffer, size_t room) -> long {
                if (++reads == after) {
                    if (stop == Stop::ReaderThrows) {
                        throw std::runtime_error("the reader gave up");
                    }
                    if (stop == Stop::ReaderStatus) {
                        return -1;
                    }
                }
                const size_t n = std::min(room, text.size() - position);
                memcpy(buffer, text.data() + position, n);
                position += n;
                return long(n);
            },
            [&](const void *bytes, size_t n) {
                if (++writes == after) {
                    if (stop == Stop::WriterThrows) {
                        throw std::runtime_error("the writer gave up");
                    }
                    if (stop == Stop::WriterStatus) {
                        return false;
                    }
                }
                run.output.append(static_cast<const char *>(bytes), n);
                return true;
            },
            threads);
    } catch (const std::runtime_error &) {
        run.threw = true;
    }
    return run;
}

TEST(ConvertAll, AReaderOrWriterThatStopsItIsNamedOrItsExceptionPassesThrough)
{
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    qlcs_engine::Options options;
    options.blockSize = 64;
    Converter converter(SharedPlugin(), "Shift_JIS", "UTF-8", options);
    ASSERT_TRUE(converter.ok()) << converter.error();
    std::string whole;
    ASSERT_TRUE(converter.Convert(Text(), &whole));

    const struct {
        Stop stop;
        const char *said; // in error(), for a status
    } cases[] = {
        {Stop::ReaderStatus, "the reader stopped the conversion at byte offset "},
        {Stop::WriterStatus, "the writer stopped the conversion at byte offset "},
        {Stop::ReaderThrows, nullptr},
        {Stop::WriterThrows, nullptr},
    };
    for (const auto &c : cases) {
        for (unsigned threads : {1u, 4u}) {
            for (int after : {1, 7, 200}) {
                const std::string what = "case " + std::to_string(int(c.stop)) + " on " + std::to_string(threads) +
                                         " after " + std::to_string(after);
                const Stopped run = ConvertStopping(converter, c.stop, after, threads);
                EXPECT_EQ(run.threw, c.said == nullptr) << what;
                if (c.said != nullptr) {
                    EXPECT_EQ(int(run.status), int(Status::Failed)) << what;
                    EXPECT_EQ(converter.error().rfind(c.said, 0), 0u) << what << ": " << converter.error();
                }
                // What was written is the start of the whole output.
                EXPECT_LT(run.output.size(), whole.size()) << what;
                EXPECT_EQ(whole.compare(0, run.output.size(), run.output), 0) << what;
                // The converter is whole afterwards, and converts again.
                const Stopped again = ConvertStopping(converter, c.stop, -1, threads);
                EXPECT_FALSE(again.threw) << what;
                EXPECT_EQ(int(again.status), int(Status::InputEmpty)) << what;
                EXPECT_EQ(again.output, whole) << what;
            }
        }
    }
}

} // namespace
