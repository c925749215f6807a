// Strict EUC-JP to Shift-JIS, whose common text (ASCII and JIS X 0208) the
// engine converts and checks in one pass: it gives the plug-in's own
// conversion, character for character, and the faults after such text are
// where they are in the input.
#include <qlcs/engine.hpp>

#include "engine/shared_plugin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::FaultKind;

// Every JIS X 0208 pair that converts strictly, alone, then all of them in
// one text between ASCII (NUL included): the same bytes as "MapString".
TEST(JapanesePair, CommonTextIsThePluginsOwnConversion)
{
    Converter strict(SharedPlugin(), "EUC-JP", "Shift_JIS");
    ASSERT_TRUE(strict.ok()) << strict.error();
    qlcs_host::CharSet euc(SharedPlugin(), "eucjp");
    qlcs_host::Mapping plugin(euc, "sjis");
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    std::string all;
    size_t defined = 0;
    for (unsigned lead = 0xA1; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string pair{char(lead), char(trail)};
            std::string output;
            if (!strict.Convert(pair, &output)) {
                ASSERT_NE(strict.fault(), nullptr);
                EXPECT_EQ(strict.fault()->kind, FaultKind::Undefined) << std::hex << lead << " " << trail;
                continue;
            }
            ++defined;
            EXPECT_EQ(output, plugin.Convert(pair)) << std::hex << lead << " " << trail;
            all += pair;
            all += (defined % 7 == 0) ? std::string("a\n", 2) : defined % 11 == 0 ? std::string("\0b", 2) : "";
        }
    }
    EXPECT_GT(defined, 6800u); // JIS X 0208 and the NEC rows
    std::string output;
    ASSERT_TRUE(strict.Convert(all, &output));
    EXPECT_EQ(output, plugin.Convert(all));
}

// A fault after common text, and text the general path takes (half-width
// kana, which the plug-in widens, JIS X 0212) between and after it.
TEST(JapanesePair, WhatFollowsCommonTextIsInItsPlace)
{
    const std::string a = "\xa4\xa2", i = "\xa4\xa4"; // あ い
    struct Row {
        std::string input;
        bool converts;
        std::string output; // converted, or the text before the fault
        FaultKind kind;
        uint64_t offset;
    };
    const Row rows[] = {
        {"ab" + a + i + "\xa9\xa1" + a, false, "ab\x82\xa0\x82\xa2", FaultKind::Undefined, 6},
        {a + "\n" + i + "\x8f\xb0\xa1", false, "\x82\xa0\n\x82\xa2", FaultKind::Unmappable, 5},
        {a + i + "\xa4", false, "\x82\xa0\x82\xa2", FaultKind::CutOff, 4},
        {a + "\x80" + a, false, "\x82\xa0", FaultKind::Malformed, 2},
        {a + "\x8e\xb6\x8e\xde" + i + "xyz", true, "\x82\xa0\x83\x4b\x82\xa2xyz", FaultKind::Malformed, 0},
        {a + "\x8f\xd4\xe3" + i + "\xa9\xa1", false, "\x82\xa0\xfa\x5c\x82\xa2", FaultKind::Undefined, 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "input of " << row.input.size() << " bytes, offset " << row.offset);
        Converter strict(SharedPlugin(), "EUC-JP", "Shift_JIS");
        ASSERT_TRUE(strict.ok()) << strict.error();
        std::string output;
        EXPECT_EQ(strict.Convert(row.input, &output), row.converts);
        EXPECT_EQ(output, row.output);
        if (!row.converts) {
            ASSERT_NE(strict.fault(), nullptr);
            EXPECT_EQ(strict.fault()->kind, row.kind);
            EXPECT_EQ(strict.fault()->offset, row.offset);
        }
    }
}

} // namespace
