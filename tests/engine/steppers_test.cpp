// Each stepper against the converter whose byte rules it states: through
// the real plug-in, every one- and two-byte sequence (and every EUC-JP code
// set 3 triple) that the stepper calls whole becomes exactly one character
// of the target, and every one it calls malformed gives a replacement.
#include "engine/charset_names.h"
#include "byterules/steppers.h"
#include "tools/plugin_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qlcs_byterules::Step;
using qlcs_byterules::StepKind;

// Code points of UTF-8 text, or -1 for text that is not UTF-8.
std::vector<long> CodePoints(const std::string &utf8)
{
    std::vector<long> points;
    for (size_t i = 0; i < utf8.size();) {
        const auto *s = reinterpret_cast<const uint8_t *>(utf8.data() + i);
        const Step step = qlcs_byterules::Utf8Stepper::At(s, utf8.size() - i);
        if (step.kind != StepKind::Whole) {
            return {-1};
        }
        long value = step.length == 1 ? s[0] : s[0] & (0x7F >> step.length);
        for (size_t k = 1; k < step.length; ++k) {
            value = (value << 6) | (s[k] & 0x3F);
        }
        points.push_back(value);
        i += step.length;
    }
    return points;
}

using StepFn = Step (*)(const uint8_t *, size_t);

struct Layout {
    const char *set;
    StepFn step;
    // Sequences the stepper calls malformed that the services read as a
    // character anyway; the engine walks the source itself to refuse them.
    bool (*servicesRead)(const std::string &sequence);
};

// The services read EUC-JP's bytes 0x80-0x8D and 0x90-0x9F as the C1
// controls, and 8E E0-E2 as the cent, pound and not signs of IBM's table.
bool EucJpServicesRead(const std::string &s)
{
    const unsigned lead = uint8_t(s[0]);
    return (lead >= 0x80 && lead <= 0x9F && lead != 0x8E && lead != 0x8F) ||
           (lead == 0x8E && s.size() > 1 && uint8_t(s[1]) >= 0xE0 && uint8_t(s[1]) <= 0xE2);
}

Step ShiftJis(const uint8_t *s, size_t n) { return qlcs_byterules::ShiftJisStepper{false}.At(s, n); }
Step Gbk(const uint8_t *s, size_t n) { return qlcs_byterules::DoubleByteStepper{}.At(s, n); }
Step Ksc(const uint8_t *s, size_t n)
{
    return qlcs_byterules::DoubleByteStepper{qlcs_byterules::DoubleByteStepper::Trails::Korean}.At(s, n);
}

// Sequences followed by "A": a whole character must be one code point
// before the "A"; a malformed start must leave a "?" (no "?" is in the
// input).
void CheckAgainstServices(PluginMapper &mapper, const Layout &layout, const std::vector<std::string> &sequences)
{
    size_t whole = 0, malformed = 0;
    for (const std::string &sequence : sequences) {
        if (sequence.find('?') != std::string::npos) {
            continue;
        }
        const std::string input = sequence + "A";
        const Step step = layout.step(reinterpret_cast<const uint8_t *>(input.data()), input.size());
        std::string output;
        ASSERT_TRUE(mapper.Map(layout.set, "utf8", input, &output)) << layout.set;
        const std::vector<long> points = CodePoints(output);
        if (step.kind == StepKind::Whole && step.length == sequence.size()) {
            ++whole;
            ASSERT_EQ(points.size(), 2u) << layout.set << " " << testing::PrintToString(sequence);
            EXPECT_EQ(points[1], 'A') << layout.set << " " << testing::PrintToString(sequence);
        } else if (step.kind == StepKind::Malformed && !(layout.servicesRead && layout.servicesRead(sequence))) {
            ++malformed;
            EXPECT_NE(output.find('?'), std::string::npos)
                << layout.set << " " << testing::PrintToString(sequence) << " -> " << output;
        }
    }
    EXPECT_GT(whole, 0u);
    EXPECT_GT(malformed, 0u) << layout.set;
}

std::vector<std::string> OneAndTwoBytes()
{
    std::vector<std::string> sequences;
    for (unsigned a = 1; a < 256; ++a) {
        sequences.push_back(std::string(1, char(a)));
        for (unsigned b = 1; b < 256; ++b) {
            sequences.push_back(std::string{char(a), char(b)});
        }
    }
    return sequences;
}

TEST(Steppers, AgreeWithTheServicesOnEveryOneAndTwoByteSequence)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    const std::vector<std::string> sequences = OneAndTwoBytes();
    const Layout layouts[] = {
        {"sjis", ShiftJis, nullptr},
        {"eucjp", qlcs_byterules::EucJpStepper::At, EucJpServicesRead},
        {"gbk", Gbk, nullptr},
        {"big5", Gbk, nullptr},
        {"ksc", Ksc, nullptr},
    };
    for (const Layout &layout : layouts) {
        CheckAgainstServices(mapper, layout, sequences);
    }
}

TEST(Steppers, AgreeWithTheServicesOnEveryEucJpCodeSet3Triple)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    std::vector<std::string> sequences;
    for (unsigned a = 1; a < 256; ++a) {
        for (unsigned b : {0x41u, 0xA1u, 0xB0u, 0xFEu, 0xFFu}) {
            sequences.push_back(std::string{char(0x8F), char(a), char(b)});
        }
        for (unsigned b = 1; b < 256; ++b) {
            sequences.push_back(std::string{char(0x8F), char(0xB0), char(b)});
        }
    }
    for (unsigned a = 0xA1; a <= 0xFE; ++a) {
        for (unsigned b = 0xA1; b <= 0xFE; ++b) {
            sequences.push_back(std::string{char(0x8F), char(a), char(b)});
        }
    }
    CheckAgainstServices(mapper, {"eucjp", qlcs_byterules::EucJpStepper::At, EucJpServicesRead}, sequences);
}

// The plug-in's own Shift-JIS to EUC-JP converter: a pair the stepper calls
// whole becomes two EUC-JP bytes of code set 1; a pair it calls malformed
// the converter passes through unchanged (often bytes that look like EUC-JP,
// E0 FD say), which only the stepper can refuse.
TEST(Steppers, AgreeWithThePluginsShiftJisToEucJpConverter)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    const qlcs_byterules::ShiftJisStepper stepper{true};
    for (unsigned a = 0x80; a < 256; ++a) {
        if (qlcs_byterules::ShiftJisStepper::IsSingle(a)) {
            continue;
        }
        for (unsigned b = 1; b < 256; ++b) {
            const std::string input{char(a), char(b)};
            const Step step = stepper.At(reinterpret_cast<const uint8_t *>(input.data()), 2);
            std::string output;
            ASSERT_TRUE(mapper.Map("sjis", "eucjp", input, &output));
            const bool codeSet1 = output.size() == 2 && qlcs_byterules::EucJpStepper::IsByte(uint8_t(output[0])) &&
                                  qlcs_byterules::EucJpStepper::IsByte(uint8_t(output[1]));
            if (step.kind == StepKind::Whole) {
                EXPECT_TRUE(codeSet1 && output != input) << std::hex << a << " " << b;
            } else if (b != 0x7F) { // 0x7F: see the next test
                EXPECT_EQ(output.substr(0, 1), input.substr(0, 1)) << std::hex << a << " " << b;
            }
        }
    }
}

// The one place the converter and the layout disagree: it reads trail 0x7F
// as 0x80 (81 7F gives the cell of 81 80), where Shift-JIS has no such
// character. The stepper calls it malformed, so strict mode refuses it.
TEST(Steppers, ShiftJisTrail7FIsMalformedThoughTheConverterTakesIt)
{
    const uint8_t pair[2] = {0x81, 0x7F};
    EXPECT_EQ(qlcs_byterules::ShiftJisStepper{true}.At(pair, 2).kind, StepKind::Malformed);
}

// The kana rule as the plug-in's converter applies it: each half-width
// kana with each sound mark gives one full-width character exactly when
// KanaMergesWith says so.
TEST(Steppers, KanaMergeRuleIsTheConvertersOwn)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    for (unsigned kana = kHalfKanaFirst; kana <= kHalfKanaLast; ++kana) {
        for (unsigned mark : {kHalfVoicedMark, kHalfSemiVoicedMark}) {
            std::string output;
            ASSERT_TRUE(mapper.Map("sjis", "eucjp", std::string{char(kana), char(mark)}, &output));
            EXPECT_EQ(output.size() == 2, KanaMergesWith(kana, mark)) << std::hex << kana << " " << mark;
        }
    }
}

constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

struct StepCase {
    qlcs_byterules::Layout layout;
    const char *name;
    std::string bytes;
    StepKind kind;
    size_t length;
};

// The edges of each layout, one row each, asked through the one dispatcher
// from a layout to its stepper (so that a layout given the wrong stepper,
// or GBK's trails for Unified Hangul's, shows).
TEST(Steppers, EdgesOfEachLayout)
{
    using L = qlcs_byterules::Layout;
    const StepCase cases[] = {
        {L::Utf8, "ascii", "A", StepKind::Whole, 1},
        {L::Utf8, "overlong", "\xC0\xAF", StepKind::Malformed, 1},
        {L::Utf8, "surrogate", "\xED\xA0\x80", StepKind::Malformed, 1},
        {L::Utf8, "cut", "\xE3\x81", StepKind::CutOff, 2},
        {L::Utf8, "above 10FFFF", "\xF4\x90\x80\x80", StepKind::Malformed, 1},
        {L::Utf8, "four", "\xF0\x9F\x98\x80", StepKind::Whole, 4},
        {L::EucJp, "8E before E0", "\x8E\xE0", StepKind::Malformed, 1},
        {L::EucJp, "8E kana", "\x8E\xB1", StepKind::Whole, 2},
        {L::EucJp, "8F cut", "\x8F\xB0", StepKind::CutOff, 2},
        {L::EucJp, "8F triple", "\x8F\xB0\xA1", StepKind::Whole, 3},
        {L::ShiftJis, "FA40", "\xFA\x40", StepKind::Whole, 2},
        {L::ShiftJis, "lone lead", "\x81", StepKind::CutOff, 1},
        {L::ShiftJis, "81 20", "\x81\x20", StepKind::Malformed, 1},
        {L::ShiftJis, "kana", "\xB1", StepKind::Whole, 1},
        {L::ShiftJis, "A0", "\xA0", StepKind::Malformed, 1},
        {L::Gbk, "81 40", "\x81\x40", StepKind::Whole, 2},
        {L::Big5, "A1 7E", "\xA1\x7E", StepKind::Whole, 2},
        {L::Ksc, "81 40", "\x81\x40", StepKind::Malformed, 1},
        {L::Ksc, "81 41", "\x81\x41", StepKind::Whole, 2},
        {L::Ksc, "80 alone", "\x80\x41", StepKind::Whole, 1},
        {L::SingleByte, "FF", "\xFF\xFF", StepKind::Whole, 1},
        {L::Utf16, "odd byte", "A", StepKind::CutOff, 1},
        {L::Utf16, "lone low surrogate", std::string("\x00\xDC\x41\x00", 4), StepKind::Malformed, 2},
        {L::Utf16, "pair", std::string("\x3D\xD8\x00\xDE", 4), StepKind::Whole, 4},
        {L::Utf16, "high surrogate cut", std::string("\x3D\xD8\x00", 3), StepKind::CutOff, 3},
        {L::Lmbcs, "group byte cut", "\x10\x41", StepKind::CutOff, 2},
    };
    for (const StepCase &c : cases) {
        if (c.layout == L::Utf16 && kBigEndian) {
            continue; // the rows are written in little-endian units
        }
        const auto *s = reinterpret_cast<const uint8_t *>(c.bytes.data());
        const Step step = qlcs_byterules::LayoutStepper(c.layout).At(s, c.bytes.size());
        EXPECT_EQ(int(step.kind), int(c.kind)) << int(c.layout) << " " << c.name;
        EXPECT_EQ(step.length, c.length) << int(c.layout) << " " << c.name;
    }
}

// What each stepper says of single bytes and pairs (IsLead, IsTrail,
// IsPairLead and IsPairTrail, IsHighSingle, which the walk's tables, the
// cut rules, the defined cells and detection ask) agrees with what it steps,
// for every byte and pair, in every layout and every LMBCS group.
TEST(Steppers, ByteQuestionsAgreeWithTheSteps)
{
    using L = qlcs_byterules::Layout;
    std::vector<qlcs_byterules::LayoutStepper> steppers;
    for (L layout : {L::SingleByte, L::Utf8, L::Utf16, L::ShiftJis, L::EucJp, L::Gbk, L::Big5, L::Ksc}) {
        steppers.emplace_back(layout);
    }
    for (const qlcs_charsets::CharSet &set : qlcs_charsets::kCharSets) {
        if (set.layout == L::Lmbcs) {
            steppers.emplace_back(L::Lmbcs, set.lmbcsGroup);
        }
    }
    for (const qlcs_byterules::LayoutStepper &stepper : steppers) {
        const int layout = int(stepper.layout());
        for (unsigned b = 0; b < 256; ++b) {
            // One byte given; the buffer is longer so that a stepper that
            // read past what it was given would read zeros, not overrun.
            const uint8_t one[8] = {uint8_t(b)};
            const Step alone = stepper.At(one, 1);
            if (stepper.layout() != L::Utf16) { // its unit is two bytes: no byte leads
                EXPECT_EQ(stepper.IsLead(b), alone.kind == StepKind::CutOff) << layout << " " << b;
            }
            if (stepper.IsHighSingle(b)) {
                EXPECT_TRUE(b >= 0x80 && alone.kind == StepKind::Whole) << layout << " " << b;
            }
            if (stepper.IsPairLead(b)) {
                EXPECT_TRUE(stepper.IsLead(b)) << layout << " " << b;
            }
            for (unsigned t = 0; t < 256 && stepper.IsLead(b); ++t) {
                const uint8_t pair[2] = {uint8_t(b), uint8_t(t)};
                const Step step = stepper.At(pair, 2);
                if (stepper.layout() != L::Lmbcs) { // any byte follows a group byte
                    EXPECT_EQ(stepper.IsTrail(b, t), step.kind != StepKind::Malformed) << layout << " " << b << " " << t;
                }
                if (stepper.IsPairLead(b)) {
                    EXPECT_EQ(stepper.IsPairTrail(t), step.kind == StepKind::Whole && step.length == 2)
                        << layout << " " << b << " " << t;
                }
            }
        }
    }
}

// Shift-JIS's and EUC-JP's pair numbers, which tables by pair are indexed
// by: one number below kPairCells for each pair of a pair lead and a pair
// trail, each number once, and kPairCells for any other two bytes.
template <typename Stepper>
void CheckPairCells(const char *name)
{
    std::vector<int> seen(Stepper::kPairCells, 0);
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const unsigned cell = Stepper::PairCell(lead, trail);
            const bool pair = Stepper::IsPairLead(lead) && Stepper::IsPairTrail(trail);
            ASSERT_EQ(cell < Stepper::kPairCells, pair) << name << " " << lead << " " << trail;
            if (pair) {
                ASSERT_EQ(seen[cell]++, 0) << name << " " << lead << " " << trail;
            }
        }
    }
    for (size_t cell = 0; cell < seen.size(); ++cell) {
        EXPECT_EQ(seen[cell], 1) << name << " " << cell;
    }
}

TEST(Steppers, PairCellsNumberEachPairOnce)
{
    CheckPairCells<qlcs_byterules::ShiftJisStepper>("sjis");
    CheckPairCells<qlcs_byterules::EucJpStepper>("eucjp");
}

} // namespace

namespace {

struct LmbcsCase {
    const char *set; // an LMBCS name of the plug-in, whose row gives its group
    std::string bytes;
    StepKind kind;
    size_t length;
    std::string utf8; // what the services make of bytes + "A", "?" for each malformed start
};

// LMBCS: the bytes that name no group, a high surrogate whose low half does
// not follow, and the groups that read bytes from 0x80 up alone or in
// pairs, each as the stepper and the services both read it, so that a cut
// the stepper allows cannot change the result.
TEST(Steppers, LmbcsAgreesWithTheServices)
{
    const LmbcsCase cases[] = {
        {"lmbcs_1", "\x07", StepKind::Malformed, 1, "?A"},
        {"lmbcs_1", "\x0C", StepKind::Malformed, 1, "?A"},
        {"lmbcs_1", "\x0E", StepKind::Malformed, 1, "?A"},
        {"lmbcs_1", "\x15", StepKind::Malformed, 1, "?A"},
        {"lmbcs_1", "\x1F", StepKind::Malformed, 1, "?A"},
        {"lmbcs_1", "\x19", StepKind::Whole, 1, "\x19" "A"},
        {"lmbcs_1", std::string("\x14\xD8\x3D\x14\xDE\x00", 6), StepKind::Whole, 6, "\xF0\x9F\x98\x80" "A"},
        {"lmbcs_1", std::string("\x14\xD8\x00\x30", 4), StepKind::Malformed, 3, "?0A"},
        {"lmbcs_1", std::string("\x14\xD8\x00\x14\x30\x42", 6), StepKind::Malformed, 3, "?\xE3\x81\x82" "A"},
        {"lmbcs_16", "\x88\x9F", StepKind::Whole, 2, "\xE4\xBA\x9C" "A"},
        {"lmbcs_16", "\x0C", StepKind::Malformed, 1, "?A"},
        {"lmbcs_20", "\xE0", StepKind::Whole, 1, "\xC3\x93" "A"},
        {"lmbcs_17", "\xFF", StepKind::Whole, 1, "\xEF\xA3\xB7" "A"},
        {"lmbcs_18", "\x80", StepKind::Whole, 1, "\xC2\x80" "A"},
        {"lmbcs_19", "\x80", StepKind::Whole, 1, "\xE2\x82\xAC" "A"},
        {"lmbcs_19", "\x81\x41", StepKind::Whole, 2, "\xE4\xB8\x84" "A"},
    };
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    for (const LmbcsCase &c : cases) {
        const std::string input = c.bytes + "A";
        const qlcs_engine::CharSetName *row = qlcs_engine::FindCharSetName(c.set);
        ASSERT_NE(row, nullptr) << c.set;
        const Step step = qlcs_byterules::LmbcsStepper::ForGroup(row->lmbcsGroup).At(
            reinterpret_cast<const uint8_t *>(input.data()), input.size());
        EXPECT_EQ(int(step.kind), int(c.kind)) << c.set << " " << testing::PrintToString(c.bytes);
        EXPECT_EQ(step.length, c.length) << c.set << " " << testing::PrintToString(c.bytes);
        std::string output;
        ASSERT_TRUE(mapper.Map(c.set, "utf8", input, &output)) << c.set;
        EXPECT_EQ(output, c.utf8) << c.set << " " << testing::PrintToString(c.bytes);
    }
}

} // namespace
