// The engine through its public header, as an embedder uses it: any piece
// size and any output room give the bytes and the fault of one whole call.
#include <qlcs/engine.hpp>

#include "engine/charset_names.h"
#include "support/platform_units.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::FaultKind;
using qlcs_engine::Policy;
using qlcs_engine::Status;

qlcs_host::Plugin &SharedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

struct Outcome {
    std::string output;
    bool faulted = false;
    FaultKind kind = FaultKind::Malformed;
    uint64_t offset = 0;
    uint64_t replaced = 0;
};

Outcome Whole(Converter &converter, const std::string &input)
{
    Outcome outcome;
    outcome.faulted = !converter.Convert(input, &outcome.output);
    if (converter.fault() != nullptr) {
        outcome.kind = converter.fault()->kind;
        outcome.offset = converter.fault()->offset;
    }
    outcome.replaced = converter.replaced();
    return outcome;
}

// Feeds input in pieces of pieceSize into room of roomSize; with
// emptyLast, every piece goes without `last` and an empty piece ends it.
Outcome Fed(Converter &converter, const std::string &input, size_t pieceSize, size_t roomSize, bool emptyLast)
{
    converter.Reset();
    Outcome outcome;
    std::vector<char> room(roomSize);
    size_t position = 0;
    for (int calls = 0; calls < 1000000; ++calls) {
        const size_t length = std::min(pieceSize, input.size() - position);
        const bool last = emptyLast ? length == 0 : position + length == input.size();
        const qlcs_engine::Result result = converter.Feed(input.data() + position, length, room.data(), roomSize, last);
        EXPECT_LE(result.consumed, length);
        EXPECT_LE(result.written, roomSize);
        outcome.output.append(room.data(), result.written);
        position += result.consumed;
        if (result.status == Status::Fault || result.status == Status::Failed) {
            outcome.faulted = true;
            break;
        }
        if (result.status == Status::InputEmpty && last && position == input.size()) {
            break;
        }
    }
    if (converter.fault() != nullptr) {
        outcome.kind = converter.fault()->kind;
        outcome.offset = converter.fault()->offset;
    }
    outcome.replaced = converter.replaced();
    return outcome;
}

struct Case {
    const char *from;
    const char *to;
    std::string input;
};

// Valid and faulty text in every layout, through the services and through
// the plug-in's own Japanese converters.
const Case kCases[] = {
    {"Shift_JIS", "UTF-8", "ab\x82\xa0\x88\x9f\xb6\xde\xb1 \xfa\x40z\n\x82\xa2"},
    {"Shift_JIS", "UTF-8", "ab\x82\xa0\x81\x20z"},
    {"Shift_JIS", "UTF-8", "ab\x82\xa0\x82"},
    {"Shift_JIS", "EUC-JP", "a\xb6\xde\xca\xdf\x82\xa0\n\xb1"},
    {"Shift_JIS", "EUC-JP", "a\xb6\xde\x81\x20z"},
    {"EUC-JP", "Shift_JIS", "a\x8e\xb6\x8e\xde\xa4\xa2\x8f\xb0\xa1z\n\x8e\xb1"},
    {"EUC-JP", "Shift_JIS", "a\xa4\xa2\x8e\xe0" "b"},
    {"EUC-JP", "UTF-8", "a\xa4\xa2\x8e\xe0" "b"},
    {"EUC-JP", "Shift_JIS", "\x81\xff\xf0\xa4\xb4"},
    {"EUC-JP", "Shift_JIS", "\x8e\xa4\xfe\xa1\xca\xa4\xa4\xde\xb6\xb6\x80\xfe"},
    {"EUC-JP", "Shift_JIS", "a\xcf\xd4\x8e\xb6\x8e\xde\xb0\xa1"},
    {"Shift_JIS", "EUC-JP", "a\x85\x40\xfa\x40\xb6\xde\xfc\x4b\xf0\x40"},
    {"UTF-8", "Shift_JIS", "x\xe3\x81\x82y\xf0\x9f\x98\x80z"},
    {"UTF-8", "Shift_JIS", ""}, // nothing at all, or an empty first piece, before any mark could be seen
    {"UTF-8", "EUC-JP", "x\xe3\x81\x82\xc3\xa9\xe2\x91\xa0"},
    {"UTF-8", "UTF-16", "a\xe3\x81\x82\xf0\x9f\x98\x80"},
    {"UTF-16LE", "UTF-8", std::string("a\0\x42\x30\x3d\xd8\x00\xde", 8)},
    {"UTF-16", "UTF-8", std::string("\xff\xfe" "a\0\x42\x30", 6)},
    {"UTF-16", "UTF-8", std::string("a\0\0B", 4)},
    {"UTF-16", "UTF-8", std::string("a\0", 2) + std::string(300, 'x') + std::string("\0x", 2)},
    {"UTF-16BE", "UTF-8", std::string("\x30\x42\xd8\x3d", 4)},
    {"UTF-8", "ISO-2022-JP", "a\xe3\x81\x82\xe3\x81\x84" "b\xe3\x81\x86"},
    {"UTF-8", "ISO-2022-JP", "a\xe3\x81\x82\xe2\x91\xa0" "b\xef\xbd\xb1"},
    {"Shift_JIS", "ISO-2022-JP", "a\xed\xbc" "b\x82\xa0\xee\xfc~"},
    {"ISO-2022-JP", "UTF-8", "a\x1b$B$\"$$\x1b(Bb"},
    {"ISO-2022-JP", "UTF-8", "a\nb\x1b$B$\"\x82"},
    {"ISO-2022-JP", "cp866", "\x1b$B$J!"},
    {"US-ASCII", "UTF-8", "a\nb\x80"},
    {"windows-1252", "UTF-8", "caf\xe9 \x80 \x81"},
    {"UTF-8", "windows-1252", "caf\xc3\xa9 \xe2\x82\xac \xe3\x81\x82"},
    {"GBK", "UTF-8", "a\xc4\xe3\xba\xc3\x81"},
    {"Big5", "UTF-8", "a\xa7\x41\xa6\x6e\xff"},
    {"EUC-KR", "UTF-8", "a\xc7\xd1\xb1\xdb\xc7"},
    {"UTF-8", "lmbcs_1", "a\xc3\xa9\xe3\x81\x82z\xe4\xb8\x80"},
    {"lmbcs_16", "UTF-8", "\x10\x82\xa0\x14\xd8\x3d\x14\xde\x00" "a"},
    // A high surrogate without its low half, bytes that name no group, and
    // the UTF-16 group, which reads bytes from 0x80 up alone.
    {"lmbcs_1", "UTF-8", std::string("\x14\xd8\x00\x30\x18", 5)},
    {"lmbcs_1", "UTF-8", "\x14\xd8\x71\x3f\x3d\x14"},
    {"lmbcs_16", "Shift_JIS", "\x0c\x88\x9f"},
    {"lmbcs_20", "UTF-8", "\xe0\x13\x3c"},
    {"lmbcs_17", "Shift_JIS", "\x95\xff\xff\x61\xc4\xe3\xba\x80\xff"},
};

// The (piece, room) sizes to feed an input of `pieces` bytes with, into
// rooms of up to `rooms` bytes: every pair, while there are at most 4096 of
// them. Beyond that (a run costs as much as the input is long, so the grid
// as its cube), every piece size with the rooms that matter most, every
// room size with the pieces that matter most, and pairs of both drawn from
// a fixed seed; `thin`, for blocks of a few bytes (where every run converts
// byte by byte, whatever the pieces), fewer of each.
std::vector<std::pair<size_t, size_t>> PiecesAndRooms(size_t pieces, size_t rooms, bool thin)
{
    std::vector<std::pair<size_t, size_t>> sizes;
    if (pieces * rooms <= 4096) {
        for (size_t piece = 1; piece <= pieces; ++piece) {
            for (size_t room = 1; room <= rooms; ++room) {
                sizes.push_back({piece, room});
            }
        }
        return sizes;
    }
    const auto few = [thin](size_t most) {
        std::vector<size_t> picked = thin ? std::vector<size_t>{1, most} : std::vector<size_t>{1, 2, 3, 5, most / 2, most};
        picked.erase(std::remove_if(picked.begin(), picked.end(), [&](size_t n) { return n < 1 || n > most; }),
                     picked.end());
        return picked;
    };
    for (size_t piece = 1; piece <= pieces; ++piece) {
        for (size_t room : few(rooms)) {
            sizes.push_back({piece, room});
        }
    }
    for (size_t room = 1; room <= rooms; ++room) {
        for (size_t piece : few(pieces)) {
            sizes.push_back({piece, room});
        }
    }
    uint32_t seed = 12345;
    const auto next = [&](size_t most) {
        seed = seed * 1103515245u + 12345u;
        return size_t(seed >> 8) % most + 1;
    };
    for (int i = 0; i < (thin ? 256 : 1024); ++i) {
        const size_t piece = next(pieces);
        sizes.push_back({piece, next(rooms)});
    }
    return sizes;
}

class FeedTest : public testing::TestWithParam<std::pair<Case, Policy>> {};

TEST_P(FeedTest, AnyPieceAndAnyRoomGiveOneWholeCall)
{
    ASSERT_TRUE(SharedPlugin().ok()) << SharedPlugin().error();
    const Case &c = GetParam().first;
    qlcs_engine::Options options;
    options.policy = GetParam().second;
    // Every block size gives the result of the default one, whole or fed.
    Converter reference(SharedPlugin(), c.from, c.to, options);
    ASSERT_TRUE(reference.ok()) << reference.error();
    const Outcome expected = Whole(reference, c.input);
    for (size_t blockSize : {size_t(1), size_t(3), size_t(1) << 20}) {
        options.blockSize = blockSize;
        Converter converter(SharedPlugin(), c.from, c.to, options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        const Outcome whole = Whole(converter, c.input);
        if (options.policy != Policy::Strict) {
            EXPECT_FALSE(whole.faulted) << c.from << " " << c.to;
        }
        ASSERT_EQ(whole.output, expected.output) << c.from << " " << c.to << " block " << blockSize;
        ASSERT_EQ(whole.faulted, expected.faulted) << c.from << " " << c.to << " block " << blockSize;
        ASSERT_EQ(whole.replaced, expected.replaced) << c.from << " " << c.to << " block " << blockSize;
        ASSERT_EQ(int(whole.kind), int(expected.kind)) << c.from << " " << c.to << " block " << blockSize;
        ASSERT_EQ(whole.offset, expected.offset) << c.from << " " << c.to << " block " << blockSize;
        for (const auto &[piece, room] : PiecesAndRooms(c.input.size(), whole.output.size() + 1, blockSize < 16)) {
            const Outcome fed = Fed(converter, c.input, piece, room, room % 2 == 0);
            ASSERT_EQ(fed.output, whole.output) << c.from << " " << c.to << " piece " << piece << " room " << room;
            ASSERT_EQ(fed.faulted, whole.faulted) << c.from << " " << c.to << " piece " << piece;
            ASSERT_EQ(fed.replaced, whole.replaced) << c.from << " " << c.to << " piece " << piece;
            if (whole.faulted) {
                ASSERT_EQ(int(fed.kind), int(whole.kind)) << c.from << " " << c.to;
                ASSERT_EQ(fed.offset, whole.offset) << c.from << " " << c.to << " piece " << piece;
            }
        }
    }
}

// The same, on threads: every case through ConvertAll with tiny blocks, so
// that many pieces are in flight, gives the output, count and fault of one
// whole call.
TEST_P(FeedTest, OnThreadsGivesOneWholeCall)
{
    ASSERT_TRUE(SharedPlugin().ok());
    const Case &c = GetParam().first;
    qlcs_engine::Options options;
    options.policy = GetParam().second;
    options.blockSize = 2;
    Converter converter(SharedPlugin(), c.from, c.to, options);
    ASSERT_TRUE(converter.ok()) << converter.error();
    const Outcome whole = Whole(converter, c.input);
    for (unsigned threads : {1u, 2u, 5u}) {
        size_t position = 0;
        std::string output;
        const qlcs_engine::Status status = converter.ConvertAll(
            [&](void *buffer, size_t room) {
                const size_t n = std::min(room, c.input.size() - position);
                memcpy(buffer, c.input.data() + position, n);
                position += n;
                return long(n);
            },
            [&](const void *bytes, size_t n) {
                output.append(static_cast<const char *>(bytes), n);
                return true;
            },
            threads);
        EXPECT_EQ(output, whole.output) << c.from << " " << c.to << " on " << threads;
        EXPECT_EQ(status == Status::Fault, whole.faulted) << c.from << " " << c.to << " on " << threads;
        EXPECT_EQ(converter.replaced(), whole.replaced) << c.from << " " << c.to << " on " << threads;
        if (whole.faulted && converter.fault() != nullptr) {
            EXPECT_EQ(converter.fault()->offset, whole.offset) << c.from << " " << c.to << " on " << threads;
            EXPECT_EQ(int(converter.fault()->kind), int(whole.kind)) << c.from << " " << c.to;
        }
    }
}

std::vector<std::pair<Case, Policy>> AllCases()
{
    std::vector<std::pair<Case, Policy>> all;
    for (const Case &c : kCases) {
        all.push_back({c, Policy::Strict});
        all.push_back({c, Policy::Replace});
        all.push_back({c, Policy::Drop});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FeedTest, testing::ValuesIn(AllCases()));

struct FaultCase {
    const char *from;
    const char *to;
    std::string input;
    FaultKind kind;
    uint64_t offset;
    uint64_t line;
    std::string before; // the output written before the fault
};

// The first fault of a strict conversion: its kind, its absolute offset and
// line, and the text before it written.
TEST(Converter, StrictStopsAtTheFirstFaultWithTheTextBeforeIt)
{
    const FaultCase cases[] = {
        {"UTF-8", "Shift_JIS", "emoji\n\xf0\x9f\x98\x80 here", FaultKind::Unmappable, 6, 2, "emoji\n"},
        {"UTF-8", "Shift_JIS", "ab\xff", FaultKind::Malformed, 2, 1, "ab"},
        {"UTF-8", "EUC-JP", "ab\xe3\x81", FaultKind::CutOff, 2, 1, "ab"},
        {"Shift_JIS", "EUC-JP", "ab\x81\x20", FaultKind::Malformed, 2, 1, "ab"},
        {"Shift_JIS", "EUC-JP", "ab\x82", FaultKind::CutOff, 2, 1, "ab"},
        {"EUC-JP", "Shift_JIS", "a\x8e\xe0" "b", FaultKind::Malformed, 1, 1, "a"},
        {"EUC-JP", "UTF-8", "a\x8e\xe0" "b", FaultKind::Malformed, 1, 1, "a"},
        {"UTF-16LE", "UTF-8", std::string("a\0\x00\xdc", 4), FaultKind::Malformed, 2, 1, "a"},
        // ISO-2022-JP holds ASCII and JIS X 0208 alone: not the NEC row (①),
        // IBM's (髙), half-width katakana nor JIS X 0212.
        {"UTF-8", "ISO-2022-JP", "a\xe2\x91\xa0", FaultKind::Unmappable, 1, 1, "a"},
        {"UTF-8", "ISO-2022-JP", "a\xe3\x81\x82\xe9\xab\x99", FaultKind::Unmappable, 4, 1, "a\x1b$B$\"\x1b(B"},
        {"UTF-8", "ISO-2022-JP", "a\xef\xbd\xb1", FaultKind::Unmappable, 1, 1, "a"},
        {"EUC-JP", "ISO-2022-JP", "a\x8f\xb0\xa1", FaultKind::Unmappable, 1, 1, "a"},
        // The IBM rows that NEC selected (Shift-JIS ED40-EEFC) through the
        // plug-in's own converter, which writes them in EUC-JP rows 89-92.
        {"Shift_JIS", "ISO-2022-JP", "a\xed\xbc" "b", FaultKind::Unmappable, 1, 1, "a"},
        {"Shift_JIS", "ISO-2022-JP-1", "a\n\x82\xa0\xee\xfc", FaultKind::Unmappable, 4, 2, "a\n\x1b$B$\"\x1b(B"},
        {"UTF-8", "CP50221", "a\xe4\xb8\x82", FaultKind::Unmappable, 1, 1, "a"},
        // Bytes the ISO-2022-JP and ASCII readers refuse, at their own
        // offset and line; a fault in the text before them comes first.
        {"ISO-2022-JP", "UTF-8", "ab\x82", FaultKind::Malformed, 2, 1, "ab"},
        {"ISO-2022-JP", "UTF-8", "a\n\x1b$B$\"!", FaultKind::CutOff, 7, 2, "a\n\xe3\x81\x82"},
        {"ISO-2022-JP-1", "UTF-8", "a\x1b$(D0!\x1b(B\n\n\xa1", FaultKind::Malformed, 12, 3, "a\xe4\xb8\x82\n\n"},
        {"CP50221", "UTF-8", "a\x1b$B$\"\x1b(Bb\xff", FaultKind::Malformed, 10, 1, "a\xe3\x81\x82" "b"},
        {"US-ASCII", "UTF-8", "ok\nab\x82", FaultKind::Malformed, 5, 2, "ok\nab"},
        {"ISO-2022-JP", "cp866", "\x1b$B$J!", FaultKind::Unmappable, 3, 1, ""},
        {"ISO-2022-JP", "cp866", "a\x1b$B$J\x82", FaultKind::Unmappable, 4, 1, "a"},
        // Codes the source set does not define, which the plug-in's own
        // converters would translate by arithmetic.
        {"Shift_JIS", "EUC-JP", "a\x85\x40", FaultKind::Undefined, 1, 1, "a"},
        {"EUC-JP", "Shift_JIS", "a\xcf\xd4", FaultKind::Undefined, 1, 1, "a"},
        {"EUC-JP", "Shift_JIS", "a\x8f\xa2\xa1", FaultKind::Undefined, 1, 1, "a"},
        // A user-defined character EUC-JP has no code for.
        {"Shift_JIS", "EUC-JP", "a\xf0\x40", FaultKind::Unmappable, 1, 1, "a"},
    };
    ASSERT_TRUE(SharedPlugin().ok());
    for (const FaultCase &c : cases) {
        Converter converter(SharedPlugin(), c.from, c.to);
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        EXPECT_FALSE(converter.Convert(c.input, &output)) << c.from << " " << c.to;
        ASSERT_NE(converter.fault(), nullptr) << c.from << " " << c.to << ": " << converter.error();
        EXPECT_EQ(int(converter.fault()->kind), int(c.kind)) << c.from << " " << c.to << ": " << converter.fault()->message;
        EXPECT_EQ(converter.fault()->offset, c.offset) << c.from << " " << c.to;
        EXPECT_EQ(converter.fault()->line, c.line) << c.from << " " << c.to;
        EXPECT_EQ(output, c.before) << c.from << " " << c.to;
    }
}

TEST(Converter, ReplaceCountsAndPlacesTheFirst)
{
    ASSERT_TRUE(SharedPlugin().ok());
    qlcs_engine::Options options;
    options.policy = Policy::Replace;
    Converter converter(SharedPlugin(), "UTF-8", "Shift_JIS", options);
    std::string output;
    ASSERT_TRUE(converter.Convert("a\xf0\x9f\x98\x80" "b\xf0\x9f\x98\x81", &output));
    EXPECT_EQ(output, "a?b?");
    EXPECT_EQ(converter.replaced(), 2u);
    ASSERT_NE(converter.firstReplaced(), nullptr);
    EXPECT_EQ(converter.firstReplaced()->offset, 1u);
    EXPECT_TRUE(converter.firstReplaced()->hasCodePoint);
    EXPECT_EQ(converter.firstReplaced()->codePoint, 0x1F600u);
}

// What the ASCII and ISO-2022-JP readers replace is counted, and the first
// placed, as what the converter replaces.
TEST(Converter, ReadersCountWhatTheyReplace)
{
    const struct {
        const char *from;
        std::string input, output;
        uint64_t replaced, offset, line;
        std::string message;
    } cases[] = {
        {"US-ASCII", "ok\ncaf\xc3\xa9", "ok\ncaf??", 2, 6, 2, "line 2, byte offset 6: byte C3 is not ASCII"},
        {"ISO-2022-JP", "a\n\x1b$B$\"\x82", "a\n\xe3\x81\x82?", 1, 7, 2,
         "line 2, byte offset 7: byte 82 is not valid ISO-2022-JP"},
        {"ISO-2022-JP", "\x82\xe3\x81\x82", "????", 4, 0, 1, "line 1, byte offset 0: byte 82 is not valid ISO-2022-JP"},
    };
    qlcs_engine::Options options;
    options.policy = Policy::Replace;
    for (const auto &c : cases) {
        Converter converter(SharedPlugin(), c.from, "UTF-8", options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        ASSERT_TRUE(converter.Convert(c.input, &output)) << c.from;
        EXPECT_EQ(output, c.output) << c.from;
        EXPECT_EQ(converter.replaced(), c.replaced) << c.from;
        ASSERT_NE(converter.firstReplaced(), nullptr) << c.from;
        EXPECT_EQ(converter.firstReplaced()->offset, c.offset) << c.from;
        EXPECT_EQ(converter.firstReplaced()->line, c.line) << c.from;
        EXPECT_EQ(converter.firstReplaced()->message, c.message) << c.from;
    }
}

struct OutputCase {
    const char *from;
    const char *to;
    std::string input;
    std::string output;
};

// Names and wrapped forms: IANA and iconv names, UTF-16 marks, ISO-2022-JP.
TEST(Converter, OpensByAnyNameAndWrapsUtf16AndIso2022Jp)
{
    const OutputCase cases[] = {
        {"SHIFT_JIS", "utf-8", "\x82\xa0", "\xe3\x81\x82"},
        {"CP932", "EUCJP", "\x82\xa0", "\xa4\xa2"},
        {"UTF-16", "UTF-8", "\x30\x42", "\xe3\x81\x82"}, // no mark, no NUL: big-endian
        {"UTF-16", "UTF-8", std::string("\xff\xfe\x42\x30", 4), "\xe3\x81\x82"},
        // No mark: the order in which the first bytes hold their NULs,
        // from the same bytes whatever the pieces (these give 0x6100 0x0042).
        {"UTF-16", "UTF-8", std::string("a\0\0B", 4), "\xe6\x84\x80" "B"},
        {"UTF-8", "UTF-16LE", std::string("a\0", 2), std::string("a\0\0\0", 4)}, // a trailing NUL gives two bytes
        {"UTF-8", "UTF-16BE", "\xe3\x81\x82", "\x30\x42"},
        {"UTF-8", "ISO-2022-JP", "\xe3\x81\x82", "\x1b$B$\"\x1b(B"},
        {"ISO-2022-JP", "UTF-8", "\x1b&@\x1b$B$\"\x1b(B", "\xe3\x81\x82"},
        {"ISO-8859-1", "UTF-8", "\xe9", "\xc3\xa9"},
        // The extended forms of ISO-2022-JP, each under its own name.
        {"UTF-8", "ISO-2022-JP-1", "\xe4\xb8\x82", "\x1b$(D0!\x1b(B"},
        {"UTF-8", "CP50221", "\xe2\x91\xa0\xef\xbd\xb1", "\x1b$B-!\x1b(I1\x1b(B"},
        {"Shift_JIS", "CP50221", "\xed\xbc", "\x1b$Bz>\x1b(B"},
        // IBM's extensions of code page 932 (髙 is FB FC) through the services' tables.
        {"Shift_JIS", "EUC-JP", "\xfa\x40\xfb\xfc\xfc\x4b\x88\x9f", "\xfc\xf1\xfc\xe2\xfc\xee\xb0\xa1"},
    };
    ASSERT_TRUE(SharedPlugin().ok());
    for (const OutputCase &c : cases) {
        Converter converter(SharedPlugin(), c.from, c.to);
        ASSERT_TRUE(converter.ok()) << c.from << " " << c.to << ": " << converter.error();
        std::string output;
        EXPECT_TRUE(converter.Convert(c.input, &output))
            << c.from << " " << c.to << ": " << (converter.fault() ? converter.fault()->message : converter.error());
        EXPECT_EQ(output, c.output) << c.from << " " << c.to;
    }
}

// The canonical name of every spelling of a set, wrapped forms too; it
// resolves to itself.
TEST(Resolve, GivesThePluginsNameOrTheWrappedFormsOwn)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SHIFT_JIS", "sjis"},     {"utf-8", "utf8"},         {"UTF-16LE", "UTF-16LE"},
        {"utf16be", "UTF-16BE"},   {"UTF-16", "UTF-16"},      {"iso-2022-jp", "ISO-2022-JP"},
        {"csISO2022JP", "ISO-2022-JP"}, {"ISO2022JP1", "ISO-2022-JP-1"}, {"cp50221", "CP50221"},
        {"ASCII", "US-ASCII"},     {"unicode", "unicode"},    {"eucjp", "eucjp"},
    };
    for (const auto &c : cases) {
        std::string canonical, again;
        ASSERT_TRUE(qlcs_engine::Resolve(c.first, &canonical)) << c.first;
        EXPECT_EQ(canonical, c.second) << c.first;
        ASSERT_TRUE(qlcs_engine::Resolve(canonical.c_str(), &again)) << canonical;
        EXPECT_EQ(again, canonical);
    }
}

// A refused name is shown on one line: its control and non-ASCII bytes
// escaped, a long one cut.
TEST(Converter, RefusalsShowTheNameEscapedAndCut)
{
    const std::pair<std::string, std::string> cases[] = {
        {"sjis\nsecond line", "unknown character set \"sjis\\x0Asecond line\""},
        {"\x1B[31mred\x7F\xE3\x81\x82\"", "unknown character set \"\\x1B[31mred\\x7F\\xE3\\x81\\x82\\x22\""},
        {std::string(4096, 'u'), "unknown character set \"" + std::string(64, 'u') + "... (4096 bytes)\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Converter(SharedPlugin(), c.first.c_str(), "UTF-8").error(), c.second);
        EXPECT_EQ(Converter(SharedPlugin(), "UTF-8", c.first.c_str()).error(), c.second);
    }
}

TEST(Converter, UnknownNamesAndUnloadedPluginsAreRefused)
{
    EXPECT_FALSE(Converter(SharedPlugin(), "no-such-set", "UTF-8").ok());
    EXPECT_FALSE(Converter(SharedPlugin(), "UTF-8", "US-ASCII").ok());
    qlcs_host::Plugin missing("/nonexistent/libqlcs.so");
    Converter converter(missing, "UTF-8", "UTF-16");
    EXPECT_FALSE(converter.ok());
    EXPECT_FALSE(converter.error().empty());
    char room[4];
    EXPECT_EQ(int(converter.Feed("a", 1, room, sizeof room, true).status), int(Status::Failed));
}

} // namespace

namespace {

// A malformed sequence and a character cut off at the end, in each layout
// that has them, by the plug-in's name of a set of that layout.
struct Broken {
    const char *set;
    std::string malformed;
    std::string cutOff;
};

const Broken kBroken[] = {
    {"utf8", "\xff", "\xe3\x81"},
    {"sjis", "\x81\x20", "\x82"},
    {"eucjp", "\x8e\xe0", "\x8f\xb0"},
    {"gbk", "\x81\x20", "\xb0"},
    {"big5", "\x81\x20", "\xa4"},
    {"ksc", "\x81\x20", "\xb0"},
    {"unicode", PlatformUnits({0xDC00}), PlatformUnits({0xD83D})},
};

// The plug-in's names, one for each set (LMBCS by one group).
std::vector<std::string> OneNamePerSet()
{
    std::vector<std::string> names;
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < qlcs_engine::kCharSetNameCount; ++i) {
        const qlcs_engine::CharSetName &row = qlcs_engine::kCharSetNames[i];
        if (std::find(seen.begin(), seen.end(), row.charSetId) == seen.end()) {
            seen.push_back(row.charSetId);
            names.push_back(row.name);
        }
    }
    return names;
}

std::string Ascii(const char *set, const std::string &text)
{
    if (std::string(set) != "unicode") {
        return text;
    }
    std::string units;
    for (const char c : text) {
        units += PlatformUnits({uint16_t(uint8_t(c))});
    }
    return units;
}

} // namespace

// Every source with malformed and cut-off input into every target: strict
// stops at the place with the kind and the text before it; replace goes on
// and counts.
TEST(Converter, EveryPairFaultsOnMalformedAndCutOffInput)
{
    ASSERT_TRUE(SharedPlugin().ok());
    const std::vector<std::string> targets = OneNamePerSet();
    qlcs_engine::Options replacing;
    replacing.policy = Policy::Replace;
    for (const Broken &broken : kBroken) {
        const std::string prefix = Ascii(broken.set, "ab");
        for (const std::string &target : targets) {
            const std::string what = std::string(broken.set) + " -> " + target;
            Converter strict(SharedPlugin(), broken.set, target.c_str());
            ASSERT_TRUE(strict.ok()) << what << ": " << strict.error();
            std::string before;
            ASSERT_TRUE(strict.Convert(prefix, &before)) << what;
            const struct {
                std::string input;
                FaultKind kind;
            } inputs[] = {{prefix + broken.malformed + prefix, FaultKind::Malformed},
                          {prefix + broken.cutOff, FaultKind::CutOff}};
            for (const auto &input : inputs) {
                std::string output;
                EXPECT_FALSE(strict.Convert(input.input, &output)) << what;
                ASSERT_NE(strict.fault(), nullptr) << what;
                EXPECT_EQ(int(strict.fault()->kind), int(input.kind)) << what << ": " << strict.fault()->message;
                EXPECT_EQ(strict.fault()->offset, prefix.size()) << what;
                EXPECT_EQ(output, before) << what;
                Converter replace(SharedPlugin(), broken.set, target.c_str(), replacing);
                EXPECT_TRUE(replace.Convert(input.input, &output)) << what;
                EXPECT_GE(replace.replaced(), 1u) << what;
                ASSERT_NE(replace.firstReplaced(), nullptr) << what;
                EXPECT_EQ(replace.firstReplaced()->offset, prefix.size()) << what;
            }
        }
    }
}

// A character no target but the Unicode ones holds, into every target.
TEST(Converter, EveryTargetFaultsOnWhatItCannotHold)
{
    ASSERT_TRUE(SharedPlugin().ok());
    for (const std::string &target : OneNamePerSet()) {
        Converter strict(SharedPlugin(), "UTF-8", target.c_str());
        ASSERT_TRUE(strict.ok()) << target;
        std::string output;
        const bool holds = target == "utf8" || target == "unicode" || target.rfind("lmbcs", 0) == 0;
        EXPECT_EQ(strict.Convert("ab\xf0\x90\x8d\x88" "cd", &output), holds) << target;
        if (!holds) {
            ASSERT_NE(strict.fault(), nullptr) << target;
            EXPECT_EQ(int(strict.fault()->kind), int(FaultKind::Unmappable)) << target;
            EXPECT_EQ(strict.fault()->offset, 2u) << target;
            EXPECT_TRUE(strict.fault()->hasCodePoint) << target;
            EXPECT_EQ(strict.fault()->codePoint, 0x10348u) << target;
        }
    }
}

namespace {

struct SkipCase {
    const char *from;
    const char *to;
    std::string input;
    std::string output; // with every fault stepped over
    std::vector<std::pair<uint64_t, uint64_t>> faults; // offset and line of each
};

// Feeds `input` strictly in pieces of `piece` bytes into `room` bytes,
// stepping over every fault; the faults met, in order, and the output.
struct Skipped {
    std::string output;
    std::vector<std::pair<uint64_t, uint64_t>> faults;
    uint64_t skipped = 0;
};

Skipped FeedSkipping(Converter &converter, const std::string &input, size_t piece, size_t room)
{
    converter.Reset();
    Skipped got;
    std::vector<char> out(room);
    size_t position = 0;
    for (int calls = 0; calls < 100000; ++calls) {
        const size_t length = std::min(piece, input.size() - position);
        const bool last = position + length == input.size();
        const qlcs_engine::Result result = converter.Feed(input.data() + position, length, out.data(), room, last);
        got.output.append(out.data(), result.written);
        position += result.consumed;
        if (result.status == Status::Fault) {
            got.faults.push_back({converter.fault()->offset, converter.fault()->line});
            EXPECT_EQ(int(converter.Feed(input.data() + position, 0, out.data(), room, false).status),
                      int(Status::Fault)) << "a fault is given again until it is stepped over";
            if (!converter.SkipFault()) {
                ADD_FAILURE() << converter.error();
                break;
            }
            EXPECT_EQ(converter.fault(), nullptr);
            continue;
        }
        EXPECT_NE(int(result.status), int(Status::Failed)) << converter.error();
        if (result.status == Status::Failed || (result.status == Status::InputEmpty && last)) {
            break;
        }
    }
    got.skipped = converter.skipped();
    return got;
}

} // namespace

// A strict conversion goes on after SkipFault from the byte after the
// fault, whatever the pieces, the room and the block: the text after it is
// written, the offsets and lines of later faults count from the start, and
// nothing taken before the fault is lost (a piece of one byte holds the
// fault's bytes and what follows them in earlier calls).
TEST(SkipFault, GoesOnAfterTheFaultWithOffsetsAndLinesKept)
{
    const SkipCase cases[] = {
        {"UTF-8", "Shift_JIS", "emoji\n\xf0\x9f\x98\x80 here\n\xff!", "emoji\n here\n!", {{6, 2}, {16, 3}}},
        {"UTF-8", "EUC-JP", "ab\xe3\x81", "ab", {{2, 1}}},
        {"Shift_JIS", "UTF-8", "\x82\xa0\n\x81\x20z\n\x82\xa2\x82", "\xe3\x81\x82\n z\n\xe3\x81\x84", {{3, 2}, {9, 3}}},
        {"EUC-JP", "Shift_JIS", "a\x8e\xe0" "b\n\xcf\xd4" "c", "ab\nc", {{1, 1}, {2, 1}, {5, 2}}},
        {"UTF-16LE", "UTF-8", std::string("a\0\x00\xdc" "b\0", 6), "ab", {{2, 1}}},
        {"UTF-8", "ISO-2022-JP", "a\xe3\x81\x82\xe2\x91\xa0\xe3\x81\x84",
         "a\x1b$B$\"\x1b(B\x1b$B$$\x1b(B", {{4, 1}}},
        {"windows-1252", "Shift_JIS", "caf\xe9\n\x81", "caf\n", {{3, 1}, {5, 2}}},
    };
    ASSERT_TRUE(SharedPlugin().ok());
    for (const SkipCase &c : cases) {
        for (size_t blockSize : {size_t(1), size_t(1) << 20}) {
            qlcs_engine::Options options;
            options.blockSize = blockSize;
            Converter converter(SharedPlugin(), c.from, c.to, options);
            ASSERT_TRUE(converter.ok()) << converter.error();
            for (size_t piece : {size_t(1), size_t(2), size_t(5), c.input.size()}) {
                for (size_t room : {size_t(1), size_t(3), size_t(4096)}) {
                    const Skipped got = FeedSkipping(converter, c.input, piece, room);
                    const std::string what = std::string(c.from) + " -> " + c.to + " piece " + std::to_string(piece) +
                                             " room " + std::to_string(room) + " block " + std::to_string(blockSize);
                    EXPECT_EQ(got.output, c.output) << what;
                    EXPECT_EQ(got.faults, c.faults) << what;
                    EXPECT_EQ(got.skipped, c.faults.size()) << what;
                }
            }
        }
    }
}

// Faults that cannot be stepped over say so, and leave the conversion
// stopped; with no fault there is nothing to step over.
TEST(SkipFault, RefusesWhatItCannotStepOver)
{
    ASSERT_TRUE(SharedPlugin().ok());
    char out[64];
    Converter ascii(SharedPlugin(), "US-ASCII", "UTF-8");
    EXPECT_EQ(int(ascii.Feed("ok\x82z", 4, out, sizeof out, true).status), int(Status::Fault));
    EXPECT_FALSE(ascii.SkipFault());
    EXPECT_NE(ascii.error().find("cannot be stepped over"), std::string::npos) << ascii.error();
    EXPECT_NE(ascii.fault(), nullptr);
    EXPECT_EQ(int(ascii.Feed("", 0, out, sizeof out, true).status), int(Status::Fault));

    Converter clean(SharedPlugin(), "UTF-8", "Shift_JIS");
    EXPECT_FALSE(clean.SkipFault());
    EXPECT_EQ(clean.error(), "there is no fault to step over");
    EXPECT_EQ(clean.skipped(), 0u);

    // The input after a fault of ConvertAll went with its reader.
    const std::string faulty = "a\xff" "b";
    bool read = false;
    EXPECT_EQ(int(clean.ConvertAll(
                  [&](void *buffer, size_t room) -> long {
                      if (read || room < faulty.size()) {
                          return 0;
                      }
                      read = true;
                      memcpy(buffer, faulty.data(), faulty.size());
                      return long(faulty.size());
                  },
                  [](const void *, size_t) { return true; }, 1)),
              int(Status::Fault));
    EXPECT_FALSE(clean.SkipFault());
    EXPECT_NE(clean.error().find("whole-stream"), std::string::npos) << clean.error();

    // Reset forgets the faults stepped over.
    const Skipped got = FeedSkipping(clean, "a\xff" "b", 3, 64);
    EXPECT_EQ(got.output, "ab");
    clean.Reset();
    EXPECT_EQ(clean.skipped(), 0u);
}

// After the last piece has given InputEmpty, more input would be lost: it
// is refused, with the reason, until Reset or NextInput.
TEST(Converter, FeedAfterTheEndIsRefused)
{
    ASSERT_TRUE(SharedPlugin().ok());
    Converter converter(SharedPlugin(), "UTF-8", "Shift_JIS");
    char out[64];
    qlcs_engine::Result result = converter.Feed("ab", 2, out, sizeof out, true);
    ASSERT_EQ(int(result.status), int(Status::InputEmpty));
    EXPECT_EQ(result.written, 2u);
    for (bool last : {false, true}) {
        result = converter.Feed("cd", 2, out, sizeof out, last);
        EXPECT_EQ(int(result.status), int(Status::Failed));
        EXPECT_EQ(result.consumed, 0u);
        EXPECT_EQ(result.written, 0u);
        EXPECT_NE(converter.error().find("complete"), std::string::npos) << converter.error();
    }
    converter.NextInput();
    result = converter.Feed("cd", 2, out, sizeof out, true);
    EXPECT_EQ(int(result.status), int(Status::InputEmpty));
    EXPECT_EQ(std::string(out, result.written), "cd");

    // The output drained in several calls: one InputEmpty at the end, then
    // the refusal.
    converter.Reset();
    result = converter.Feed("abc", 3, out, 1, true);
    EXPECT_EQ(int(result.status), int(Status::OutputFull));
    EXPECT_EQ(int(converter.Feed("", 0, out, 1, true).status), int(Status::OutputFull));
    EXPECT_EQ(int(converter.Feed("", 0, out, sizeof out, true).status), int(Status::InputEmpty));
    EXPECT_EQ(int(converter.Feed("", 0, out, sizeof out, true).status), int(Status::Failed));
}

// Opening by names alone loads the plug-in QLCS_PLUGIN names, else the
// installed one; refusals carry their kind.
TEST(Converter, OpensByNamesAloneAndSaysWhyNot)
{
    ASSERT_EQ(setenv("QLCS_PLUGIN", QLCS_PLUGIN_PATH, 1), 0);
    EXPECT_EQ(qlcs_engine::DefaultPluginPath(), QLCS_PLUGIN_PATH);
    Converter converter("Shift_JIS", "UTF-8");
    ASSERT_TRUE(converter.ok()) << converter.error();
    std::string output;
    EXPECT_TRUE(converter.Convert("\x82\xa0", &output));
    EXPECT_EQ(output, "\xe3\x81\x82");

    const struct {
        const char *from, *to;
        qlcs_engine::Options options;
        qlcs_engine::OpenError why;
    } refusals[] = {
        {"no-such-set", "UTF-8", {}, qlcs_engine::OpenError::UnknownName},
        {"UTF-8", nullptr, {}, qlcs_engine::OpenError::BadArgument},
        {"UTF-8", "US-ASCII", {}, qlcs_engine::OpenError::NoSuchPair},
        {"UTF-8", "UTF-8", [] { qlcs_engine::Options o; o.policy = Policy::Translit; return o; }(),
         qlcs_engine::OpenError::Unsupported},
        {"UTF-8", "UTF-16LE", [] { qlcs_engine::Options o; o.lineEnd = qlcs_engine::LineEnd::Dos; return o; }(),
         qlcs_engine::OpenError::Unsupported},
        {"UTF-8", "UTF-8", [] { qlcs_engine::Options o; o.replacement = "?"; return o; }(),
         qlcs_engine::OpenError::BadArgument},
        {"UTF-8", "ISO-2022-JP",
         [] { qlcs_engine::Options o; o.policy = Policy::Replace; o.replacement = "\x1b"; return o; }(),
         qlcs_engine::OpenError::BadArgument},
        {"UTF-8", "UTF-8", [] { qlcs_engine::Options o; o.plugin = "/nonexistent/libqlcs.so"; return o; }(),
         qlcs_engine::OpenError::PluginNotFound},
        {"UTF-8", "UTF-8", [] { qlcs_engine::Options o; o.baseDir = "/nonexistent/"; return o; }(),
         qlcs_engine::OpenError::ServicesFailed},
    };
    for (const auto &r : refusals) {
        Converter refused(r.from, r.to, r.options);
        EXPECT_FALSE(refused.ok()) << (r.to ? r.to : "null");
        EXPECT_EQ(int(refused.openError()), int(r.why)) << refused.error();
        EXPECT_FALSE(refused.error().empty());
    }
    EXPECT_EQ(int(converter.openError()), int(qlcs_engine::OpenError::None));
    ASSERT_EQ(unsetenv("QLCS_PLUGIN"), 0);
}

// A replacement of the caller's stands for each character that does not
// convert, after the writer's mark or escape back to ASCII, counted.
TEST(Converter, WritesTheCallersReplacement)
{
    const struct {
        const char *to;
        std::string replacement, input, output;
        bool mark;
        uint64_t replaced;
    } cases[] = {
        {"Shift_JIS", "\x81\x48", "a\xf0\x9f\x98\x80" "b\xff", "a\x81\x48" "b\x81\x48", false, 2},
        {"UTF-16LE", std::string("\xfd\xff", 2), "\xff" "a", std::string("\xff\xfe\xfd\xff" "a\0", 6), true, 1},
        {"ISO-2022-JP", "[?]", "\xe3\x81\x82\xe2\x91\xa0\xe3\x81\x82", "\x1b$B$\"\x1b(B[?]\x1b$B$\"\x1b(B", false, 1},
    };
    for (const auto &c : cases) {
        qlcs_engine::Options options;
        options.policy = Policy::Replace;
        options.replacement = c.replacement;
        options.writeByteOrderMark = c.mark;
        Converter converter(SharedPlugin(), "UTF-8", c.to, options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        for (size_t piece : {size_t(1), c.input.size()}) {
            const Outcome fed = Fed(converter, c.input, piece, 2, false);
            EXPECT_EQ(fed.output, c.output) << c.to << " piece " << piece;
            EXPECT_FALSE(fed.faulted) << c.to;
            EXPECT_EQ(fed.replaced, c.replaced) << c.to;
        }
        std::string output;
        EXPECT_TRUE(converter.Convert(c.input, &output));
        EXPECT_EQ(output, c.output) << c.to;
        ASSERT_NE(converter.firstReplaced(), nullptr) << c.to;
    }
}
