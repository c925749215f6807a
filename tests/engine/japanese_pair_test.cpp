// Strict EUC-JP to Shift-JIS and Shift-JIS to EUC-JP, whose common text
// (ASCII and the double-byte pairs) the engine converts and checks in one
// pass: it gives the plug-in's own conversion, character for character, and
// the faults after such text are where they are in the input.
#include <qlcs/engine.hpp>

#include "byterules/steppers.h"
#include "engine/shared_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

using EucJp = qlcs_byterules::EucJpStepper;
using ShiftJis = qlcs_byterules::ShiftJisStepper;
using qlcs_engine::Converter;
using qlcs_engine::FaultKind;

struct Direction {
    const char *from, *to; // the engine's names
    const char *pluginFrom, *pluginTo;
    bool (*isLead)(unsigned), (*isTrail)(unsigned); // the source's pairs
    unsigned pluginLeads; // the plug-in's converter reads the leads below this; the engine the rest
    bool unmappable;      // whether a defined pair may have no place in the target
    size_t fewestDefined;
};

// Every pair that converts strictly, alone, then all of them in one text
// between ASCII (NUL included): the same bytes as the general path (the
// conversion with replacement, which replaces nothing here), and as
// "MapString" where the plug-in's converter reads the pair. A pair that does
// not convert is one the source does not define, or (Shift-JIS's IBM rows)
// one that EUC-JP cannot hold.
// One case per direction, so that each stays short under the sanitizers.
const Direction kDirections[] = {
    {"EUC-JP", "Shift_JIS", "eucjp", "sjis", EucJp::IsPairLead, EucJp::IsPairTrail, 0x100, false, 6800},
    {"Shift_JIS", "EUC-JP", "sjis", "eucjp", ShiftJis::IsPairLead, ShiftJis::IsPairTrail, 0xF0, true, 7000},
};

void PrintTo(const Direction &d, std::ostream *os)
{
    *os << d.from << " to " << d.to;
}

class JapanesePairCommonText : public testing::TestWithParam<Direction> {};

TEST_P(JapanesePairCommonText, IsThePluginsOwnConversion)
{
    qlcs_engine::Options replacing;
    replacing.policy = qlcs_engine::Policy::Replace;
    {
        const Direction &d = GetParam();
        Converter strict(SharedPlugin(), d.from, d.to);
        ASSERT_TRUE(strict.ok()) << strict.error();
        Converter general(SharedPlugin(), d.from, d.to, replacing);
        ASSERT_TRUE(general.ok()) << general.error();
        qlcs_host::CharSet source(SharedPlugin(), d.pluginFrom);
        qlcs_host::Mapping plugin(source, d.pluginTo);
        ASSERT_TRUE(plugin.ok()) << plugin.error();
        std::string all;
        size_t defined = 0;
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
                if (!d.isLead(lead) || !d.isTrail(trail)) {
                    continue;
                }
                const std::string pair{char(lead), char(trail)};
                std::string output, expected;
                if (!strict.Convert(pair, &output)) {
                    ASSERT_NE(strict.fault(), nullptr);
                    EXPECT_TRUE(strict.fault()->kind == FaultKind::Undefined ||
                                (strict.fault()->kind == FaultKind::Unmappable && d.unmappable))
                        << std::hex << lead << " " << trail;
                    continue;
                }
                ++defined;
                ASSERT_TRUE(general.Convert(pair, &expected));
                EXPECT_EQ(output, expected) << std::hex << lead << " " << trail;
                if (lead < d.pluginLeads) {
                    EXPECT_EQ(output, plugin.Convert(pair)) << std::hex << lead << " " << trail;
                }
                all += pair;
                all += (defined % 7 == 0) ? std::string("a\n", 2) : defined % 11 == 0 ? std::string("\0b", 2) : "";
            }
        }
        EXPECT_GT(defined, d.fewestDefined);
        std::string output, expected;
        ASSERT_TRUE(strict.Convert(all, &output));
        ASSERT_TRUE(general.Convert(all, &expected));
        EXPECT_EQ(general.replaced(), 0u);
        EXPECT_EQ(output, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(BothDirections, JapanesePairCommonText, testing::ValuesIn(kDirections),
                         [](const testing::TestParamInfo<Direction> &info) {
                             std::string name = std::string("from_") + info.param.from;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A fault after common text, and text the general path takes (half-width
// kana, which the plug-in widens, JIS X 0212, Shift-JIS's IBM rows) between
// and after it, in each direction.
TEST(JapanesePair, WhatFollowsCommonTextIsInItsPlace)
{
    const std::string a = "\xa4\xa2", i = "\xa4\xa4"; // あ い in EUC-JP
    const std::string sa = "\x82\xa0", si = "\x82\xa2"; // and in Shift-JIS
    struct Row {
        const char *from;
        std::string input;
        bool converts;
        std::string output; // converted, or the text before the fault
        FaultKind kind;
        uint64_t offset;
    };
    const Row rows[] = {
        {"EUC-JP", "ab" + a + i + "\xa9\xa1" + a, false, "ab" + sa + si, FaultKind::Undefined, 6},
        {"EUC-JP", a + "\n" + i + "\x8f\xb0\xa1", false, sa + "\n" + si, FaultKind::Unmappable, 5},
        {"EUC-JP", a + i + "\xa4", false, sa + si, FaultKind::CutOff, 4},
        {"EUC-JP", a + "\x80" + a, false, sa, FaultKind::Malformed, 2},
        {"EUC-JP", a + "\x8e\xb6\x8e\xde" + i + "xyz", true, sa + "\x83\x4b" + si + "xyz", FaultKind::Malformed, 0},
        {"EUC-JP", a + "\x8f\xd4\xe3" + i + "\xa9\xa1", false, sa + "\xfa\x5c" + si, FaultKind::Undefined, 7},
        {"Shift_JIS", "ab" + sa + si + "\x85\x40" + sa, false, "ab" + a + i, FaultKind::Undefined, 6},
        {"Shift_JIS", sa + "\n" + si + "\x81", false, a + "\n" + i, FaultKind::CutOff, 5},
        {"Shift_JIS", sa + "\x80" + sa, false, a, FaultKind::Malformed, 2},
        {"Shift_JIS", sa + si + "\x81\x20", false, a + i, FaultKind::Malformed, 4},
        {"Shift_JIS", sa + "\xb6\xde" + si + "\xb1", true, a + "\xa5\xac" + i + "\xa5\xa2", FaultKind::Malformed, 0},
        {"Shift_JIS", sa + "\xfa\x40" + si + "\x85\x40", false, a + "\xfc\xf1" + i, FaultKind::Undefined, 6},
        // A run of IBM and user-defined characters, which the services take at once.
        {"Shift_JIS", sa + "\xfa\x40\xfa\x41\xf0\x40\xfa\x42", false, a + "\xfc\xf1\xfc\xf2", FaultKind::Unmappable, 6},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << ", input of " << row.input.size() << " bytes, offset "
                                        << row.offset);
        Converter strict(SharedPlugin(), row.from, row.from[0] == 'E' ? "Shift_JIS" : "EUC-JP");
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

// The line of a fault counts every line feed before it, whether the one
// pass read it sixteen bytes at a time, a byte at a time (next to a pair),
// or the general path did (after a half-width kana), in one piece or over
// many; and Shift-JIS's IBM rows, met only in a later piece, convert as the
// general path converts them.
TEST(JapanesePair, LinesAndLaterPiecesAreCounted)
{
    const std::string wide = "line of plain ASCII, long enough\n"; // over sixteen bytes
    struct Row {
        const char *from, *to;
        std::string body; // each repeated
        std::string fault; // after the body
        FaultKind kind;
    };
    const Row rows[] = {
        {"EUC-JP", "Shift_JIS", wide + "\xa4\xa2\n\xa4\xa4x\n", "\xa9\xa1", FaultKind::Undefined},
        {"EUC-JP", "Shift_JIS", "\xa4\xa2\x8e\xb6\n" + wide + "\xa4\xa4\n", "\x80", FaultKind::Malformed},
        {"Shift_JIS", "EUC-JP", "\x82\xa0\n" + wide + "\x82\xa2\n", "\x85\x40", FaultKind::Undefined},
        {"Shift_JIS", "EUC-JP", "\x82\xa0\xb6\n\x82\xa2" + wide, "\x81", FaultKind::CutOff},
        {"Shift_JIS", "EUC-JP", wide + "\x82\xa0\xfa\x40\n\xfb\xfc\n", "\x80", FaultKind::Malformed},
    };
    qlcs_engine::Options replacing;
    replacing.policy = qlcs_engine::Policy::Replace;
    for (const Row &row : rows) {
        for (const size_t block : {size_t(64), size_t(1) << 20}) {
            for (const int times : {1, 40}) {
                std::string body;
                for (int k = 0; k < times; ++k) {
                    body += row.body;
                }
                SCOPED_TRACE(testing::Message() << row.from << ", " << body.size() << " bytes, blocks of " << block);
                qlcs_engine::Options options;
                options.blockSize = block;
                replacing.blockSize = block;
                Converter strict(SharedPlugin(), row.from, row.to, options);
                Converter general(SharedPlugin(), row.from, row.to, replacing);
                ASSERT_TRUE(strict.ok() && general.ok()) << strict.error() << general.error();
                std::string output, expected;
                ASSERT_TRUE(general.Convert(body, &expected));
                ASSERT_TRUE(strict.Convert(body, &output)) << (strict.fault() ? strict.fault()->message : "");
                EXPECT_EQ(output, expected);
                ASSERT_FALSE(strict.Convert(body + row.fault, &output));
                ASSERT_NE(strict.fault(), nullptr);
                EXPECT_EQ(strict.fault()->kind, row.kind);
                EXPECT_EQ(strict.fault()->offset, body.size());
                EXPECT_EQ(strict.fault()->line, uint64_t(std::count(body.begin(), body.end(), '\n')) + 1);
            }
        }
    }
}

} // namespace
