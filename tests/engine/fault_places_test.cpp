// What a strict conversion says about the character that stopped it: the
// byte offset in the input, the bytes there and the code point, on the
// cases where a close reading of the bytes goes wrong easily (a trail byte
// equal to the replacement, a surrogate pair, a byte just past a set's
// range after an escape).
#include <qlcs/engine.hpp>

#include "engine/shared_plugin.h"

#include "support/platform_units.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::FaultKind;

// "3D D8 00 DE", as messages show bytes.
std::string Hex(const std::string &bytes)
{
    std::string text;
    for (const char c : bytes) {
        char pair[4];
        snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", unsigned(uint8_t(c)));
        text += pair;
    }
    return text;
}

TEST(FaultPlaces, TheFaultNamesItsOwnBytesAndCodePoint)
{
    struct Row {
        const char *from, *to;
        std::string input;
        FaultKind kind;
        uint64_t offset;
        std::string bytes;
        std::string message;
    };
    const Row rows[] = {
        // "~" is the replacement of the Shift-JIS -> EUC-JP converter, and
        // 0x7E a trail byte of ×: only the user-defined F0 40, written as
        // "~", is a character that did not convert.
        {"Shift_JIS", "EUC-JP", "\x81\x7e\xf0\x40", FaultKind::Unmappable, 2, "\xf0\x40",
         "line 1, byte offset 2: U+E000 (bytes F0 40) cannot be represented in EUC-JP"},
        {"Shift_JIS", "EUC-JP", "~\x81\x7e\x81\x7e\xf0\x40~", FaultKind::Unmappable, 5, "\xf0\x40",
         "line 1, byte offset 5: U+E000 (bytes F0 40) cannot be represented in EUC-JP"},
        // A character beyond the BMP keeps its plane in the message (the
        // plug-in's own UTF-16, in the machine's byte order).
        {"unicode", "Shift_JIS", PlatformUnits({'a', 0xD83D, 0xDE00}), FaultKind::Unmappable, 2,
         PlatformUnits({0xD83D, 0xDE00}),
         "line 1, byte offset 2: U+1F600 (bytes " + Hex(PlatformUnits({0xD83D, 0xDE00})) +
             ") cannot be represented in Shift_JIS"},
        {"unicode", "cp1252", PlatformUnits({0xDBFF, 0xDFFD}), FaultKind::Unmappable, 0,
         PlatformUnits({0xDBFF, 0xDFFD}),
         "line 1, byte offset 0: U+10FFFD (bytes " + Hex(PlatformUnits({0xDBFF, 0xDFFD})) +
             ") cannot be represented in cp1252"},
        // Half-width katakana end at 0x5F: 0x60 after ESC ( I is the fault,
        // at its own offset in the input.
        {"ISO-2022-JP", "UTF-8", "\x1b(I\x31\x60", FaultKind::Malformed, 4, "\x60",
         "line 1, byte offset 4: byte 60 is not valid ISO-2022-JP"},
        {"CP50221", "UTF-8", "\x1b(I\x5f\x1b(B\n\x1b(I\x7e", FaultKind::Malformed, 11, "\x7e",
         "line 2, byte offset 11: byte 7E is not valid ISO-2022-JP"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " to " << row.to << ": " << row.message);
        Converter converter(SharedPlugin(), row.from, row.to);
        ASSERT_TRUE(converter.ok()) << converter.error();
        std::string output;
        EXPECT_FALSE(converter.Convert(row.input, &output));
        const qlcs_engine::Fault *fault = converter.fault();
        ASSERT_NE(fault, nullptr);
        EXPECT_EQ(fault->kind, row.kind);
        EXPECT_EQ(fault->offset, row.offset);
        EXPECT_EQ(fault->message, row.message);
        EXPECT_EQ(fault->bytes, row.bytes);
    }
}

} // namespace
