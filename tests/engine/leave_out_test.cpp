// Policy::Drop (//IGNORE) leaves out what the ASCII and ISO-2022-JP readers
// cannot read, as it does what the converter cannot convert: nothing in its
// place, counted, the first placed.
#include <qlcs/engine.hpp>

#include "engine/shared_plugin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::Policy;

TEST(LeaveOut, WhatTheReadersRefuseIsLeftOutAndCounted)
{
    struct Row {
        const char *from, *to;
        std::string input, output;
        uint64_t count, offset;
        std::string first;
    };
    const Row rows[] = {
        {"US-ASCII", "UTF-8", "a\x80" "b", "ab", 1, 1, "line 1, byte offset 1: byte 80 is not valid US-ASCII"},
        {"US-ASCII", "UTF-8", "ok\ncaf\xc3\xa9!", "ok\ncaf!", 2, 6, "line 2, byte offset 6: byte C3 is not valid US-ASCII"},
        // A byte that begins no escape, then one from 0x80 up.
        {"ISO-2022-JP", "UTF-8", "a\x1b(Z\x80" "b", "a(Zb", 2, 1, "line 1, byte offset 1: byte 1B is not valid ISO-2022-JP"},
        // Inside JIS X 0208, which goes on after it; and a character cut off
        // at the end.
        {"ISO-2022-JP", "UTF-8", "a\n\x1b$B$\"\x82$\"", "a\n\u3042\u3042", 1, 7,
         "line 2, byte offset 7: byte 82 is not valid ISO-2022-JP"},
        {"ISO-2022-JP", "UTF-8", "\x1b$B$\"$", "\u3042", 1, 5,
         "line 1, byte offset 5: byte 24 is a character cut off at the end of the input"},
        // The reader's and the converter's, counted together: the first is
        // the one nearer the start, whichever found it.
        {"ISO-2022-JP", "cp866", "z\x1b$B$J\x1b(B\x82" "z", "zz", 2, 4,
         "line 1, byte offset 4: U+306A (bytes A4 CA) cannot be represented in cp866 (the bytes as read into EUC-JP)"},
        {"ISO-2022-JP", "cp866", "\x82\x1b$B$J\x1b(Bz", "z", 2, 0, "line 1, byte offset 0: byte 82 is not valid ISO-2022-JP"},
    };
    qlcs_engine::Options options;
    options.policy = Policy::Drop;
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.to << ": " << row.first);
        for (size_t block : {size_t(1), size_t(0)}) {
            options.blockSize = block;
            Converter converter(SharedPlugin(), row.from, row.to, options);
            ASSERT_TRUE(converter.ok()) << converter.error();
            std::string output;
            ASSERT_TRUE(converter.Convert(row.input, &output));
            EXPECT_EQ(output, row.output);
            EXPECT_EQ(converter.replaced(), row.count);
            ASSERT_NE(converter.firstReplaced(), nullptr);
            EXPECT_EQ(converter.firstReplaced()->offset, row.offset);
            EXPECT_EQ(converter.firstReplaced()->message, row.first);
        }
    }
}

} // namespace
