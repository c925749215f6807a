// ConvertAll and ConvertAllAt on threads: the bytes, the first fault and
// the counts of one whole conversion, whatever the blocks and the cuts;
// and when the host's reader or writer gives up, by a status, which
// error() then explains, or by an exception, which reaches the caller
// after every thread has stopped. Labelled `threads`, so that the
// ThreadSanitizer build runs it.
#include <qlcs/engine.hpp>

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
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
    bool fired = false; // the reader or writer was called `after` times
    std::string output;
};

// Converts Text() and stops at the `after`th call of the reader or writer;
// `at`: through ConvertAllAt, whose reader the threads call at once.
Stopped ConvertStopping(Converter &converter, Stop stop, int after, unsigned threads, bool at)
{
    Stopped run;
    size_t position = 0;
    std::atomic<int> reads{0};
    int writes = 0;
    std::atomic<bool> fired{false}; // the threads of ConvertAllAt call the reader
    const std::string &text = Text();
    const auto readAt = [&](void *buffer, size_t room, uint64_t offset) -> long {
        if (++reads == after) {
            if (stop == Stop::ReaderThrows || stop == Stop::ReaderStatus) {
                fired = true;
            }
            if (stop == Stop::ReaderThrows) {
                throw std::runtime_error("the reader gave up");
            }
            if (stop == Stop::ReaderStatus) {
                return -1;
            }
        }
        const size_t n = offset >= text.size() ? 0 : std::min(room, text.size() - size_t(offset));
        memcpy(buffer, text.data() + offset, n);
        return long(n);
    };
    try {
        const auto write = [&](const void *bytes, size_t n) {
                if (++writes == after) {
                    if (stop == Stop::WriterThrows || stop == Stop::WriterStatus) {
                        fired = true;
                    }
                    if (stop == Stop::WriterThrows) {
                        throw std::runtime_error("the writer gave up");
                    }
                    if (stop == Stop::WriterStatus) {
                        return false;
                    }
                }
                run.output.append(static_cast<const char *>(bytes), n);
                return true;
        };
        run.status = at ? converter.ConvertAllAt(readAt, write, threads)
                        : converter.ConvertAll(
                              [&](void *buffer, size_t room) -> long {
                                  const long got = readAt(buffer, room, position);
                                  position += size_t(std::max(got, 0L));
                                  return got;
                              },
                              write, threads);
    } catch (const std::runtime_error &) {
        run.threw = true;
    }
    run.fired = fired;
    return run;
}

TEST(ConvertAll, AReaderOrWriterThatStopsItIsNamedOrItsExceptionPassesThrough)
{
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    // The text read as the plug-in's Shift-JIS, and as GB18030 through ICU
    // (82 A0 and 82 A2 are characters there too).
    for (const char *source : {"Shift_JIS", "GB18030"}) {
    qlcs_engine::Options options;
    options.blockSize = 64;
    Converter converter(SharedPlugin(), source, "UTF-8", options);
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
        for (const bool at : {false, true}) {
        for (unsigned threads : {1u, 4u}) {
            for (int after : {1, 7, 200}) {
                const std::string what = std::string(source) + " " + (at ? "ConvertAllAt" : "ConvertAll") + " case " +
                                         std::to_string(int(c.stop)) + " on " + std::to_string(threads) + " after " +
                                         std::to_string(after);
                const Stopped run = ConvertStopping(converter, c.stop, after, threads, at);
                // One thread through ICU reads blocks of at least 4 KiB: the
                // text may end before the 200th call.
                EXPECT_TRUE(run.fired || (threads == 1 && after == 200 && strcmp(source, "GB18030") == 0)) << what;
                if (!run.fired) {
                    continue;
                }
                EXPECT_EQ(run.threw, c.said == nullptr) << what;
                if (c.said != nullptr) {
                    EXPECT_EQ(int(run.status), int(Status::Failed)) << what;
                    EXPECT_EQ(converter.error().rfind(c.said, 0), 0u) << what << ": " << converter.error();
                }
                // What was written is the start of the whole output.
                EXPECT_LT(run.output.size(), whole.size()) << what;
                EXPECT_EQ(whole.compare(0, run.output.size(), run.output), 0) << what;
                // The converter is whole afterwards, and converts again.
                const Stopped again = ConvertStopping(converter, c.stop, -1, threads, at);
                EXPECT_FALSE(again.threw) << what;
                EXPECT_EQ(int(again.status), int(Status::InputEmpty)) << what;
                EXPECT_EQ(again.output, whole) << what;
            }
        }
        }
    }
    }
}


// What a conversion gave: its status, its output, and its fault or its
// count of replacements.
struct Outcome {
    bool ok = false;
    Status status = Status::InputEmpty;
    std::string output, fault, firstReplaced;
    uint64_t replaced = 0;
};

Outcome Whole(Converter &converter, const std::string &input)
{
    Outcome whole;
    whole.ok = converter.Convert(input, &whole.output);
    whole.status = whole.ok ? Status::InputEmpty : Status::Fault;
    whole.fault = converter.fault() != nullptr ? converter.fault()->message : converter.error();
    whole.replaced = converter.replaced();
    whole.firstReplaced = converter.firstReplaced() != nullptr ? converter.firstReplaced()->message : "";
    return whole;
}

// Through ConvertAllAt, with a reader that hands out at most `most` bytes
// a call, as a file system may.
Outcome Ranges(Converter &converter, const std::string &input, unsigned threads, size_t most = size_t(-1))
{
    Outcome run;
    run.status = converter.ConvertAllAt(
        [&](void *buffer, size_t room, uint64_t offset) -> long {
            const size_t n = offset >= input.size() ? 0 : std::min({room, most, input.size() - size_t(offset)});
            memcpy(buffer, input.data() + offset, n);
            return long(n);
        },
        [&](const void *bytes, size_t n) {
            run.output.append(static_cast<const char *>(bytes), n);
            return true;
        },
        threads);
    run.ok = run.status == Status::InputEmpty;
    run.fault = converter.fault() != nullptr ? converter.fault()->message : converter.error();
    run.replaced = converter.replaced();
    run.firstReplaced = converter.firstReplaced() != nullptr ? converter.firstReplaced()->message : "";
    return run;
}

std::string Repeat(const std::string &piece, size_t bytes)
{
    std::string text;
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Blocks of 256 bytes: each thread finds the cuts of its own range near
// its ends, and a run with no cut that holds whatever came before (no two
// ASCII bytes in a row) makes the block before it read on over the blocks
// it covers, or, past the longest wait, the rest read from start to end.
TEST(ConvertAllAt, EveryBlockAndCutGivesTheBytesAndTheFirstFaultOfOneWholeConversion)
{
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    constexpr size_t kBlock = 256;
    const std::string lines = Repeat("line \x82\xa0\x82\xa2 42\n", 40 * kBlock);
    // n bytes of whole lines and ASCII.
    const auto sized = [&](size_t n) { return lines.substr(0, n - n % 13) + std::string(n % 13, 'x'); };
    const std::string kanji = Repeat("\x88\x9f\x88\xa0", 10 * kBlock); // no ASCII at all for ten blocks
    const std::string longRun = Repeat("\x88\x9f", (size_t(4) << 20) + 3 * kBlock); // past the longest wait
    // EUC-JP half-width kana, whose widening merges a sound mark with the
    // kana before it: cuts must not part them, nor end within three bytes
    // of a kana.
    const std::string kana = Repeat("a\x8e\xb6\x8e\xde" "b\x8e\xb6" "cd\xa4\xa2\x8e\xca\x8e\xdf" "e", 12 * kBlock);
    // Shift-JIS trail bytes below 0x80 (ア, ソ, 表), and no ASCII: a byte
    // below 0x80 alone is no cut.
    const std::string trails = Repeat("\x83\x41\x83\x5c\x95\x5c\x82\xa0\x88\x9f", 3 * kBlock);
    const std::string latin = Repeat("caf\xe9 na\xefve \x80 ", 9 * kBlock);
    // UTF-8, whose reader drops a byte-order mark at the start.
    const std::string utf8 = Repeat("line \xe3\x81\x82\xe3\x81\x84 \xc3\xa9\n", 12 * kBlock);
    const std::string mark = "\xef\xbb\xbf";
    // UTF-16, read through a reader of its own: from start to end.
    const std::string utf16 = Repeat(std::string("h\0i\0 \0\x42\x30\n\0", 10), 9 * kBlock);

    struct Case {
        const char *name, *from, *to;
        std::string input;
        qlcs_engine::Policy policy;
        bool stops = false; // the whole conversion stops at a fault
    };
    const Case cases[] = {
        {"empty", "Shift_JIS", "UTF-8", "", qlcs_engine::Policy::Strict},
        {"less than a block", "Shift_JIS", "UTF-8", sized(kBlock - 1), qlcs_engine::Policy::Strict},
        {"one block", "Shift_JIS", "UTF-8", sized(kBlock), qlcs_engine::Policy::Strict},
        {"one block and a byte", "Shift_JIS", "UTF-8", sized(kBlock + 1), qlcs_engine::Policy::Strict},
        {"two blocks", "Shift_JIS", "UTF-8", sized(2 * kBlock), qlcs_engine::Policy::Strict},
        {"many blocks", "Shift_JIS", "UTF-8", lines, qlcs_engine::Policy::Strict},
        {"ten blocks without a cut", "Shift_JIS", "UTF-8", lines.substr(0, 700) + kanji + lines.substr(0, 900),
         qlcs_engine::Policy::Strict},
        {"past the longest wait without a cut", "Shift_JIS", "UTF-8", lines.substr(0, 3000) + longRun + lines,
         qlcs_engine::Policy::Strict},
        {"trail bytes below 0x80", "Shift_JIS", "UTF-8", sized(1000) + trails + sized(2000) + trails + sized(500),
         qlcs_engine::Policy::Strict},
        {"half-width kana widened", "EUC-JP", "Shift_JIS", kana, qlcs_engine::Policy::Strict},
        {"a single-byte set", "windows-1252", "UTF-8", latin, qlcs_engine::Policy::Strict},
        {"UTF-8", "UTF-8", "EUC-JP", utf8, qlcs_engine::Policy::Strict},
        {"UTF-8 after a mark, a fault placed after it", "UTF-8", "EUC-JP", mark + utf8 + "\xff" + utf8,
         qlcs_engine::Policy::Strict, true},
        {"a mark alone", "UTF-8", "Shift_JIS", mark, qlcs_engine::Policy::Strict},
        {"a mark cut short", "UTF-8", "Shift_JIS", mark.substr(0, 2), qlcs_engine::Policy::Strict, true},
        {"a mark in the text, not at its start", "UTF-8", "UTF-16LE", utf8.substr(0, 300) + mark + utf8,
         qlcs_engine::Policy::Strict},
        {"a source read from start to end", "UTF-16LE", "Shift_JIS", utf16 + std::string("\x3d\xd8", 2) + utf16,
         qlcs_engine::Policy::Strict, true},
        // A character cut off by the end of the input, in the last block.
        {"cut off at the end", "Shift_JIS", "UTF-8", sized(5 * kBlock) + "\x82", qlcs_engine::Policy::Strict, true},
        // Faults in two blocks: the first is the one reported.
        {"faults in two blocks", "Shift_JIS", "UTF-8",
         sized(3 * kBlock + 7) + "\x85\x40" + sized(4 * kBlock) + "\x81\x20" + lines,
         qlcs_engine::Policy::Strict, true},
        {"a fault in the last block", "Shift_JIS", "EUC-JP", lines + "ab\x81\x20" "cd\n", qlcs_engine::Policy::Strict, true},
        {"faults in many blocks, replaced", "Shift_JIS", "UTF-8",
         Repeat(sized(3 * kBlock + 11) + "\x85\x40", 30 * kBlock), qlcs_engine::Policy::Replace},
        {"faults in many blocks, left out", "Shift_JIS", "UTF-8",
         Repeat(sized(kBlock + 5) + "\x81\x20", 30 * kBlock), qlcs_engine::Policy::Drop},
    };
    for (const Case &c : cases) {
        qlcs_engine::Options options;
        options.blockSize = kBlock;
        options.policy = c.policy;
        Converter converter(SharedPlugin(), c.from, c.to, options);
        ASSERT_TRUE(converter.ok()) << c.name << ": " << converter.error();
        const Outcome whole = Whole(converter, c.input);
        EXPECT_EQ(whole.ok, !c.stops) << c.name << ": " << whole.fault;
        for (unsigned threads : {2u, 5u}) {
            for (size_t most : {size_t(-1), size_t(100)}) {
                if (most != size_t(-1) && c.input.size() > (size_t(1) << 20)) {
                    continue; // short reads are shown on the shorter inputs, at less cost
                }
                const std::string what = std::string(c.name) + " on " + std::to_string(threads) + " threads, " +
                                         std::to_string(most) + " bytes a read";
                const Outcome run = Ranges(converter, c.input, threads, most);
                EXPECT_EQ(int(run.status), int(whole.status)) << what << ": " << run.fault;
                EXPECT_TRUE(run.output == whole.output) << what;
                if (!whole.ok) {
                    EXPECT_EQ(run.fault, whole.fault) << what;
                }
                EXPECT_EQ(run.replaced, whole.replaced) << what;
                EXPECT_EQ(run.firstReplaced, whole.firstReplaced) << what;
            }
        }
    }
}

// Through ConvertAll, with a reader that hands out at most `most` bytes a
// call, as a pipe may.
Outcome Piped(Converter &converter, const std::string &input, unsigned threads, size_t most = size_t(-1))
{
    Outcome run;
    size_t position = 0;
    run.status = converter.ConvertAll(
        [&](void *buffer, size_t room) -> long {
            const size_t n = std::min({room, most, input.size() - position});
            memcpy(buffer, input.data() + position, n);
            position += n;
            return long(n);
        },
        [&](const void *bytes, size_t n) {
            run.output.append(static_cast<const char *>(bytes), n);
            return true;
        },
        threads);
    run.ok = run.status == Status::InputEmpty;
    run.fault = converter.fault() != nullptr ? converter.fault()->message : converter.error();
    run.replaced = converter.replaced();
    run.firstReplaced = converter.firstReplaced() != nullptr ? converter.firstReplaced()->message : "";
    return run;
}

// Sets served through ICU, in blocks of 256 bytes on several threads, each
// block converted by a route of its own from the initial state: the bytes,
// the first fault (placed across blocks, line and offset) and the counts of
// one thread, from a file and from a pipe. Pairs where a side keeps state
// run on one thread, and give the same.
TEST(ConvertAllThroughIcu, EveryBlockAndCutGivesWhatOneThreadGives)
{
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    using qlcs_engine::Policy;
    constexpr size_t kBlock = 256;
    // KOI8-U lines (Ukrainian letters, 13 bytes a line).
    const std::string koi = Repeat("\xd0\xd2\xc9\xd7\xa6\xd4 \xa7\xa4 42\n", 40 * kBlock);
    const auto sized = [&](size_t n) { return koi.substr(0, n - n % 13) + std::string(n % 13, 'x'); };
    // UTF-8 of two, three and four bytes with no ASCII for many blocks, so
    // that blocks end and start between the bytes of characters unless the
    // cuts keep them whole.
    const std::string wide = Repeat("\xe2\x82\xac\xe4\xb8\xad\xf0\x9f\x98\x80\xc3\xa9", 9 * kBlock);
    const std::string utf8 = Repeat("line \xe2\x82\xac \xc3\xa9\xe4\xb8\xad\n", 12 * kBlock);
    const std::string mark = "\xef\xbb\xbf";
    // GB18030 of four bytes (U+00E9 is 81 30 89 37) and two, few cuts.
    const std::string gb = Repeat("\x81\x30\x89\x37\xd6\xd0 a\x81\x30\x89\x37\n", 10 * kBlock);
    const std::string gbNoCut = Repeat("\xd6\xd0\x81\x30\x89\x37", 2000); // past the longest wait
    // Shift-JIS (the plug-in's) with half-width kana, which ISO-8859-15 lacks.
    const std::string sjis = Repeat("ab \x82\xa0\xb1 cd\n", 30 * kBlock);
    // か and a combining semi-voiced mark: one code in EUC-JIS-2004.
    const std::string paired = Repeat("\xe3\x81\x8b\xe3\x82\x9a\xe3\x81\x8b a\n", 12 * kBlock);

    struct Case {
        const char *name, *from, *to;
        std::string input;
        Policy policy;
        bool stops = false; // the whole conversion stops at a fault
    };
    const Case cases[] = {
        {"empty", "KOI8-U", "UTF-8", "", Policy::Strict},
        {"less than a block", "KOI8-U", "UTF-8", sized(kBlock - 1), Policy::Strict},
        {"one block", "KOI8-U", "UTF-8", sized(kBlock), Policy::Strict},
        {"one block and a byte", "KOI8-U", "UTF-8", sized(kBlock + 1), Policy::Strict},
        {"many blocks", "KOI8-U", "UTF-8", koi, Policy::Strict},
        {"a single-byte source into UTF-16LE", "ISO-8859-15", "UTF-16LE", Repeat("caf\xe9 \xa4 na\xefve\n", 9 * kBlock),
         Policy::Strict},
        {"a single-byte source into the plug-in's Shift-JIS", "KOI8-U", "Shift_JIS", koi, Policy::Replace},
        {"unmappable in two blocks, the first stops it", "KOI8-U", "ISO-8859-15",
         Repeat("abc def\n", 3 * kBlock) + "x\xd0" + Repeat("abc def\n", 4 * kBlock) + "\xd2 y\n",
         Policy::Strict, true},
        {"a fault in the last block", "ISO-8859-15", "KOI8-U", Repeat("abc def\n", 9 * kBlock) + "ab\xe9 cd\n",
         Policy::Strict, true},
        {"UTF-8 of several bytes across every block's edge", "UTF-8", "GB18030", wide, Policy::Strict},
        {"UTF-8 in lines", "UTF-8", "GB18030", utf8, Policy::Strict},
        {"UTF-8 after a mark, marks in the text", "UTF-8", "GB18030", mark + Repeat("ab" + mark + "\xe4\xb8\xad", 6 * kBlock),
         Policy::Strict},
        {"UTF-8 malformed past many lines", "UTF-8", "GB18030", utf8 + wide.substr(0, 3 * kBlock) + "\xe4\xb8" + utf8,
         Policy::Strict, true},
        {"UTF-8 cut off at the end", "UTF-8", "GB18030", utf8 + "\xf0\x9f\x98", Policy::Strict, true},
        {"UTF-8 overlong and surrogate between whole characters", "UTF-8", "GB18030",
         wide.substr(0, 2 * kBlock) + "\xe0\x80\x80" + wide.substr(0, 2 * kBlock) + "\xed\xa0\x80" + wide,
         Policy::Replace},
        {"UTF-8 unmappable in many blocks, replaced", "UTF-8", "ISO-8859-15", utf8, Policy::Replace},
        {"UTF-8 unmappable in many blocks, left out", "UTF-8", "ISO-8859-15", utf8 + wide, Policy::Drop},
        {"UTF-8 unmappable after many lines, strict", "UTF-8", "ISO-8859-15",
         Repeat("caf\xc3\xa9\n", 20 * kBlock) + "\xe4\xb8\xad" + utf8, Policy::Strict, true},
        {"UTF-8 into a set that pairs characters", "UTF-8", "EUC-JIS-2004", paired, Policy::Strict},
        {"GB18030 of four bytes", "GB18030", "UTF-8", gb, Policy::Strict},
        {"GB18030 past the longest wait without a cut", "GB18030", "UTF-8",
         gb.substr(0, 1000) + gbNoCut + gb + "\x81\x30" + gb.substr(0, 700), Policy::Strict, true},
        {"GB18030 malformed in many blocks, replaced", "GB18030", "UTF-16BE",
         Repeat(gb.substr(0, 3 * kBlock + 5) + "\x81\x20", 20 * kBlock), Policy::Replace},
        {"Big5-HKSCS", "Big5-HKSCS", "UTF-8", Repeat("\x88\x62\xa4\x40 ab\n", 20 * kBlock), Policy::Strict},
        {"EUC-TW", "EUC-TW", "UTF-8", Repeat("\xc4\xa1\x8e\xa2\xa1\xa1 ab\n", 20 * kBlock), Policy::Strict},
        // U+FEFF (84 31 95 33), which the plug-in's own UTF-8 reader would
        // drop at the start of a block.
        {"GB18030 into the plug-in's Shift-JIS, U+FEFF where a block may start", "GB18030", "Shift_JIS",
         Repeat("ab\x84\x31\x95\x33\xd6\xd0x", 10 * kBlock), Policy::Replace},
        {"the plug-in's Shift-JIS into ISO-8859-15, replaced", "Shift_JIS", "ISO-8859-15", sjis, Policy::Replace},
        {"the plug-in's Shift-JIS into ISO-8859-15, strict", "Shift_JIS", "ISO-8859-15",
         Repeat("ab cd\n", 5 * kBlock) + sjis, Policy::Strict, true},
        // Stateful: on one thread.
        {"UTF-7", "UTF-7", "UTF-8", Repeat("a+AOkA6Q- b\n", 20 * kBlock), Policy::Strict},
        {"into UTF-16 with its mark", "KOI8-U", "UTF-16", koi, Policy::Strict},
    };
    for (const Case &c : cases) {
        qlcs_engine::Options options;
        options.blockSize = kBlock;
        options.policy = c.policy;
        Converter converter(SharedPlugin(), c.from, c.to, options);
        ASSERT_TRUE(converter.ok()) << c.name << ": " << converter.error();
        const Outcome whole = Whole(converter, c.input);
        EXPECT_EQ(whole.ok, !c.stops) << c.name << ": " << whole.fault;
        for (const bool fromFile : {true, false}) {
            for (unsigned threads : {2u, 4u, 8u}) {
                for (size_t most : {size_t(-1), size_t(100)}) {
                    if (most != size_t(-1) && threads != 4) {
                        continue; // short reads are shown once, at less cost
                    }
                    const std::string what = std::string(c.name) + (fromFile ? " from a file" : " from a pipe") +
                                             " on " + std::to_string(threads) + " threads, " + std::to_string(most) +
                                             " bytes a read";
                    const Outcome run = fromFile ? Ranges(converter, c.input, threads, most)
                                                 : Piped(converter, c.input, threads, most);
                    EXPECT_EQ(int(run.status), int(whole.status)) << what << ": " << run.fault;
                    EXPECT_TRUE(run.output == whole.output) << what;
                    if (!whole.ok) {
                        EXPECT_EQ(run.fault, whole.fault) << what;
                        ASSERT_NE(converter.fault(), nullptr) << what;
                    }
                    EXPECT_EQ(run.replaced, whole.replaced) << what;
                    EXPECT_EQ(run.firstReplaced, whole.firstReplaced) << what;
                }
            }
        }
    }
}

// A source that changes while the threads read it is never taken for a
// whole conversion: the threads that read the two sides of a cut must see
// the same bytes and the same end. Reads from the start of the seventh
// block's window on find the input shorter, or other bytes there.
TEST(ConvertAllAt, ASourceThatShrinksOrChangesWhileItIsReadStopsIt)
{
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    constexpr size_t kBlock = 256;
    constexpr size_t kWindow = kBlock / 2;
    qlcs_engine::Options options;
    options.blockSize = kBlock;
    Converter converter(SharedPlugin(), "Shift_JIS", "UTF-8", options);
    ASSERT_TRUE(converter.ok()) << converter.error();
    // Kanji and few cuts: the last before the seventh block is not at its start.
    const std::string text = Repeat("\x88\x9f\x88\xa0\x88\x9f ab", 20 * kBlock);
    enum class Change { Shrinks, AsciiThere, NoCutThere };
    for (const Change change : {Change::Shrinks, Change::AsciiThere, Change::NoCutThere}) {
        const uint64_t from = 7 * kBlock - kWindow;
        std::string written;
        const Status status = converter.ConvertAllAt(
            [&](void *buffer, size_t room, uint64_t offset) -> long {
                if (offset >= text.size() || (change == Change::Shrinks && offset >= from)) {
                    return 0;
                }
                const size_t n = std::min(room, text.size() - size_t(offset));
                memcpy(buffer, text.data() + offset, n);
                for (size_t i = 0; change != Change::Shrinks && offset >= from && i < n; ++i) {
                    static_cast<char *>(buffer)[i] = change == Change::AsciiThere ? 'x' : (i % 2 == 0 ? '\x88' : '\x9f');
                }
                return long(n);
            },
            [&](const void *bytes, size_t n) {
                written.append(static_cast<const char *>(bytes), n);
                return true;
            },
            4);
        EXPECT_EQ(int(status), int(Status::Failed)) << int(change);
        EXPECT_EQ(converter.error().rfind("the input changed length or bytes while it was read, at byte offset ", 0),
                  0u)
            << converter.error();
        EXPECT_LT(written.size(), text.size());
    }
}

} // namespace
