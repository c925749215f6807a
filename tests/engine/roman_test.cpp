// ISO-2022-JP's JIS X 0201 Roman (ESC ( J), where 0x5C is ¥ and 0x7E is ‾:
// written for those two characters with the bytes glibc iconv writes, and
// read back as them, in every piece size and block size.
#include <qlcs/engine.hpp>

#include "engine/shared_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::FaultKind;
using qlcs_engine::Policy;
using qlcs_engine::Status;

// The whole input fed in pieces of `piece` bytes into room of `room`: the
// output, or "(fault)" when it stopped.
std::string Fed(Converter &converter, const std::string &input, size_t piece, size_t room)
{
    converter.Reset();
    std::string output;
    std::vector<char> buffer(room);
    size_t at = 0;
    for (;;) {
        const size_t length = std::min(piece, input.size() - at);
        const bool last = at + length == input.size();
        const qlcs_engine::Result result = converter.Feed(input.data() + at, length, buffer.data(), room, last);
        output.append(buffer.data(), result.written);
        at += result.consumed;
        if (result.status == Status::Fault || result.status == Status::Failed) {
            return "(fault)";
        }
        if (result.status == Status::InputEmpty && last && at == input.size()) {
            return output;
        }
    }
}

// The output of one Convert call, and the same from every piece size and
// room size up to the input's length, with a block of one byte and the
// default one.
void ExpectAnyPieceGives(const char *from, const char *to, const std::string &input, const std::string &expected)
{
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    for (size_t block : {size_t(1), size_t(0)}) {
        qlcs_engine::Options options;
        options.blockSize = block;
        Converter converter(SharedPlugin(), from, to, options);
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        ASSERT_TRUE(converter.Convert(input, &output)) << converter.fault()->message;
        EXPECT_EQ(output, expected);
        for (size_t piece = 1; piece <= input.size(); ++piece) {
            for (size_t room : {size_t(1), size_t(3), size_t(4096)}) {
                EXPECT_EQ(Fed(converter, input, piece, room), expected) << "pieces of " << piece << ", room " << room
                                                                         << ", block " << block;
            }
        }
    }
}

// ¥ and ‾ in ESC ( J, which stays designated for the graphic characters
// ASCII and Roman share and gives way to ASCII before a space, a line end,
// "\" and "~" (glibc iconv's bytes: Python's codec goes back at once).
TEST(Roman, YenAndOverlineAreWrittenInJisX0201Roman)
{
    struct Row {
        const char *from, *to;
        std::string input, expected;
    };
    const Row rows[] = {
        {"UTF-8", "ISO-2022-JP", "\u00A5" "100 \u203E", "\x1b(J\\100\x1b(B \x1b(J~\x1b(B"},
        {"UTF-8", "ISO-2022-JP-1", "\u00A5" "100 \u203E", "\x1b(J\\100\x1b(B \x1b(J~\x1b(B"},
        {"UTF-8", "CP50221", "\u00A5" "100 \u203E", "\x1b(J\\100\x1b(B \x1b(J~\x1b(B"},
        {"UTF-8", "ISO-2022-JP", "a\\~\u00A5\n", "a\\~\x1b(J\\\x1b(B\n"},
        {"UTF-8", "ISO-2022-JP", "\u203E\u65E5\u00A5", "\x1b(J~\x1b$BF|\x1b(J\\\x1b(B"},
        {"UTF-8", "ISO-2022-JP", "\u00A5\u00A5 \u00A5", "\x1b(J\\\\\x1b(B \x1b(J\\\x1b(B"},
        {"UTF-8", "CP50221", "\u00A5\uFF71", "\x1b(J\\\x1b(I1\x1b(B"},
        {"cp1252", "ISO-2022-JP", "\xa5" "5", "\x1b(J\\5\x1b(B"},
        // Sets that read 0x5C as "\" have no ¥ of their own: ASCII stays.
        {"Shift_JIS", "ISO-2022-JP", "\\~", "\\~"},
        {"EUC-JP", "ISO-2022-JP", "\\~", "\\~"},
    };
    for (const Row &row : rows) {
        ExpectAnyPieceGives(row.from, row.to, row.input, row.expected);
    }
}

TEST(Roman, ReadingItGivesYenAndOverline)
{
    const std::string input = "\x1b(J\\~a\x1b(B\\~";
    struct Row {
        const char *to;
        std::string expected;
    };
    const Row rows[] = {
        {"UTF-8", "\u00A5\u203E" "a\\~"},
        {"ISO-2022-JP", "\x1b(J\\~a\x1b(B\\~"},
        {"Shift_JIS", "\\~a\\~"}, // as ¥ and ‾ typed in UTF-8 are
        {"EUC-JP", "\\~a\\~"},
    };
    for (const Row &row : rows) {
        ExpectAnyPieceGives("ISO-2022-JP", row.to, input, row.expected);
    }
    // ‾ written as "~", the Japanese pair's replacement, beside a character
    // that the pair converts through the services, where replacements are
    // counted.
    ExpectAnyPieceGives("ISO-2022-JP-1", "Shift_JIS", "\x1b(J~\x1b$(DTc\x1b(B", "~\xfa\x5c");
    ExpectAnyPieceGives("CP50221", "UTF-16LE", "\x1b(I1\x1b(J\\", std::string("\x71\xff\xa5\x00", 4));
    ExpectAnyPieceGives("UTF-8", "ISO-2022-JP", "\u00A5\u203E" "a\\~", "\x1b(J\\~a\x1b(B\\~");
}

// ¥ and ‾ where the target has no place for them, and C1 controls (which
// the conversion services write into EUC-JP as single bytes) where ISO-2022-JP
// has none: each is a character the target cannot hold, named.
TEST(Roman, WhatTheTargetCannotHoldIsNamed)
{
    struct Row {
        const char *from, *to;
        std::string input;
        uint64_t offset;
        uint32_t codePoint;
        std::string message;
        std::string replaced; // the output with Policy::Replace
    };
    const Row rows[] = {
        {"ISO-2022-JP", "cp1252", "\x1b(J\\~", 4, 0x203E,
         "line 1, byte offset 4: U+203E (byte 7E) cannot be represented in cp1252 (the bytes as read into EUC-JP)",
         "\xa5?"},
        {"ISO-2022-JP", "KOI8-R", "a\n\x1b(J\\", 5, 0xA5,
         "line 2, byte offset 5: U+00A5 (byte 5C) cannot be represented in KOI8-R (the bytes as read into EUC-JP)",
         "a\n?"},
        {"UTF-8", "ISO-2022-JP", "\xc2\x80" "a", 0, 0x80,
         "line 1, byte offset 0: U+0080 (bytes C2 80) cannot be represented in ISO-2022-JP", "?a"},
        {"UTF-8", "CP50221", "a\xc2\x9f", 1, 0x9F,
         "line 1, byte offset 1: U+009F (bytes C2 9F) cannot be represented in CP50221", "a?"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.to);
        Converter strict(SharedPlugin(), row.from, row.to);
        ASSERT_TRUE(strict.ok()) << strict.error();
        std::string output;
        EXPECT_FALSE(strict.Convert(row.input, &output));
        ASSERT_NE(strict.fault(), nullptr);
        EXPECT_EQ(strict.fault()->kind, FaultKind::Unmappable);
        EXPECT_EQ(strict.fault()->offset, row.offset);
        EXPECT_EQ(strict.fault()->codePoint, row.codePoint);
        EXPECT_EQ(strict.fault()->message, row.message);

        qlcs_engine::Options options;
        options.policy = Policy::Replace;
        Converter replacing(SharedPlugin(), row.from, row.to, options);
        EXPECT_TRUE(replacing.Convert(row.input, &output));
        EXPECT_EQ(output, row.replaced);
        EXPECT_EQ(replacing.replaced(), 1u);
    }
}

} // namespace
