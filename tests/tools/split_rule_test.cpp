// The engine's cut rules against the real plug-in: wherever a rule allows a
// cut, converting the two pieces apart gives exactly what one conversion of
// the whole string gives, as the engine converts (with -c: malformed and
// undefined characters replaced before the plug-in's own Japanese
// converters see them). Strings are drawn from the bytes that matter to each
// layout (lead and trail bytes, half-width kana, sound marks, surrogates,
// group bytes, ASCII), so that every awkward neighbourhood turns up.
#include "engine/charset_names.h"
#include "plugin_mapper.h"
#include "engine/checked.h"
#include "engine/split_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qlcs_engine::FindCharSetName;
using qlcs_engine::SplitRule;

struct Family {
    const char *from;
    const char *to;
    std::vector<uint8_t> alphabet;
    size_t unit; // bytes drawn at a time (2 for UTF-16 units)
};

std::string Hex(const std::string &bytes)
{
    std::string text;
    char digits[4];
    for (unsigned char c : bytes) {
        snprintf(digits, sizeof digits, "%02X ", c);
        text += digits;
    }
    return text;
}

const std::vector<Family> &Families()
{
    static const std::vector<Family> families = {
        // EUC-JP to Shift-JIS: widening, merges, kana near the end, JIS X 0212.
        {"eucjp", "sjis", {0x41, 0x0A, 0x8E, 0x8E, 0x8E, 0xB1, 0xB3, 0xB6, 0xCA, 0xDE, 0xDF, 0xB0, 0xA1, 0xA4, 0x8F, 0xFE, 0x80}, 1},
        // Shift-JIS to EUC-JP: lead bytes, kana and marks, bytes no lead takes.
        {"sjis", "eucjp", {0x41, 0x0A, 0x81, 0x88, 0x9F, 0xE0, 0xEF, 0xF0, 0xB1, 0xB3, 0xB6, 0xCA, 0xDE, 0xDF, 0x40, 0x7F, 0xFC, 0xA0}, 1},
        {"sjis", "utf8", {0x41, 0x0A, 0x81, 0x88, 0x9F, 0xE0, 0xFC, 0xB1, 0xDE, 0x40, 0x7E, 0x80, 0xA0, 0xFD}, 1},
        {"eucjp", "utf8", {0x41, 0x0A, 0x8E, 0x8F, 0xA1, 0xB0, 0xDF, 0xFE, 0x80, 0xA0}, 1},
        {"gbk", "utf8", {0x41, 0x0A, 0x81, 0xB0, 0xA1, 0xFE, 0x40, 0x7F, 0x80, 0xA0, 0xFF}, 1},
        {"big5", "utf8", {0x41, 0x0A, 0x81, 0xA4, 0xA1, 0xF9, 0x40, 0x7E, 0x7F, 0x80, 0xA0, 0xFF}, 1},
        {"ksc", "utf8", {0x41, 0x0A, 0x81, 0xB0, 0xA1, 0xFE, 0x5A, 0x61, 0x7B, 0x80, 0xA0, 0xFF}, 1},
        {"utf8", "unicode", {0x41, 0x0A, 0xC3, 0xA9, 0xE3, 0x81, 0x82, 0xF0, 0x9F, 0x98, 0x80, 0xBF, 0xED, 0xA0, 0xFF, 0xC0}, 1},
        // UTF-16 units, little-endian pairs of bytes: ASCII, BMP, surrogates, U+FEFF.
        {"unicode", "utf8", {0x41, 0x00, 0x42, 0x30, 0x3D, 0xD8, 0x00, 0xDE, 0xFF, 0xFE, 0xFF, 0xFE}, 2},
        // LMBCS: group bytes, the UTF-16 group with surrogate halves, bytes of
        // the optimisation group.
        {"lmbcs_1", "utf8", {0x41, 0x20, 0x0A, 0x01, 0x0F, 0x14, 0x14, 0x10, 0x81, 0x82, 0xE9, 0x30, 0x42, 0xD8, 0xDC, 0xDE}, 1},
        {"lmbcs_16", "utf8", {0x41, 0x20, 0x0A, 0x01, 0x14, 0x14, 0x10, 0x81, 0x82, 0xA0, 0xB1, 0x30, 0x42, 0xD8, 0xDC}, 1},
        {"cp037", "utf8", {0xC1, 0x40, 0x25, 0x15, 0x00, 0xFF, 0x4A}, 1},
    };
    return families;
}

std::string Draw(std::mt19937 &random, const Family &family, size_t length)
{
    std::string text;
    std::uniform_int_distribution<size_t> pick(0, family.alphabet.size() - 1);
    while (text.size() < length) {
        if (family.unit == 2) {
            // A unit made of two drawn bytes keeps surrogates and U+FEFF likely.
            const size_t i = pick(random) & ~size_t(1);
            text += char(family.alphabet[i]);
            text += char(family.alphabet[i + 1]);
        } else {
            text += char(family.alphabet[pick(random)]);
        }
    }
    return text;
}

void PrintTo(const Family &family, std::ostream *out) { *out << family.from << " to " << family.to; }

class SplitRuleTest : public ::testing::TestWithParam<Family> {
protected:
    static PluginMapper &Mapper()
    {
        static PluginMapper mapper;
        return mapper;
    }
};

// One piece converted as qlconv -c converts it, as hex.
std::string Replaced(qlcs_engine::CheckedConversion &checked, const std::string &text, bool final)
{
    std::vector<uint8_t> out;
    qlcs_engine::PieceFault fault, first;
    bool failed = false;
    bool hasFirst = true; // no search for the first replacement
    uint64_t replaced = 0;
    EXPECT_TRUE(checked.Convert(reinterpret_cast<const uint8_t *>(text.data()), text.size(), final, &out, &fault,
                                &failed, &replaced, &hasFirst, &first));
    return Hex(std::string(out.begin(), out.end()));
}

TEST_P(SplitRuleTest, CutsNeverChangeTheOutput)
{
    const Family &family = GetParam();
    PluginMapper &mapper = Mapper();
    ASSERT_TRUE(mapper.ok());
    const qlcs_engine::CharSetName *source = FindCharSetName(family.from);
    const qlcs_engine::CharSetName *target = FindCharSetName(family.to);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const SplitRule rule(*source, *target);
    qlcs_engine::PairMapping pair;
    std::string error;
    ASSERT_TRUE(pair.Open(mapper.functions(), *source, *target, mapper.baseDir(), &error)) << error;
    qlcs_engine::CheckedConversion checked(pair, true, nullptr);

    std::mt19937 random(20240517u);
    std::uniform_int_distribution<size_t> lengths(2, 24);
    size_t cuts = 0;
    for (int round = 0; round < 1200; ++round) {
        const std::string text = Draw(random, family, lengths(random));
        const std::string whole = Replaced(checked, text, true);
        for (size_t seen = 1; seen < text.size(); ++seen) {
            const size_t cut = rule.Find(reinterpret_cast<const uint8_t *>(text.data()), seen);
            ASSERT_LE(cut, seen);
            if (cut == 0) {
                continue;
            }
            ++cuts;
            const std::string first = Replaced(checked, text.substr(0, cut), false);
            const std::string second = Replaced(checked, text.substr(cut), true);
            ASSERT_EQ(first + second, whole)
                << family.from << " to " << family.to << ": " << Hex(text) << "cut at " << cut << " of "
                << seen << " seen";
        }
    }
    // The rule must also find cuts, or memory would grow with the input.
    EXPECT_GT(cuts, 1000u);
}

std::string FamilyName(const ::testing::TestParamInfo<Family> &info)
{
    std::string name = std::string(info.param.from) + "_to_" + info.param.to;
    for (char &c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SplitRuleTest, ::testing::ValuesIn(Families()), FamilyName);

// Text without ASCII (a long line of kanji or of half-width kana) is cut by
// walking the characters; these rules must find cuts there too.
TEST(SplitRuleWalk, FindsCutsInTextWithoutAscii)
{
    struct Case {
        const char *from;
        const char *to;
        std::string text;
    };
    const std::string kanjiEuc = "\xB0\xA1\xB0\xA2\xB0\xA3\xB0\xA4\xB0\xA5\xB0\xA6";
    const std::string kanjiSjis = "\x88\x9F\x88\xA0\x88\xA1\x88\xA2\x88\xA3\x88\xA4";
    const std::string kanaSjis = "\xB6\xDE\xB7\xDE\xB8\xDE\xB1\xB2\xB3\xDE\xCA\xDF";
    const std::string utf8Kanji = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5";
    const std::vector<Case> cases = {
        {"eucjp", "sjis", kanjiEuc},
        {"eucjp", "utf8", kanjiEuc},
        {"sjis", "eucjp", kanjiSjis},
        {"sjis", "eucjp", kanaSjis},
        {"sjis", "utf8", kanjiSjis},
        {"utf8", "unicode", utf8Kanji},
        {"gbk", "utf8", kanjiEuc},
    };
    for (const Case &c : cases) {
        const qlcs_engine::CharSetName *source = FindCharSetName(c.from);
        const qlcs_engine::CharSetName *target = FindCharSetName(c.to);
        const SplitRule rule(*source, *target);
        const size_t cut = rule.Find(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size());
        EXPECT_GT(cut, c.text.size() / 2) << c.from << " to " << c.to;
    }
}

// A half-width kana in EUC-JP is widened only with four bytes before the end
// of its string, so no cut may fall in the three bytes after a kana, and a
// kana that waits for its sound mark is never parted from it.
TEST(SplitRuleWalk, EucJpKanaKeepsItsTailAndItsMark)
{
    const qlcs_engine::CharSetName &eucjp = *FindCharSetName("eucjp");
    const SplitRule rule(eucjp, *FindCharSetName("sjis"));
    struct Case {
        std::string text;
        size_t cut;
    };
    const std::vector<Case> cases = {
        // KA, then kanji: the cut after the kanji is four bytes past the kana.
        {std::string("\x8E\xB6\xB0\xA1\xB0\xA2", 6), 6},
        // KA then the voiced mark: the mark may still follow, so no cut.
        {std::string("\x8E\xB6\x8E", 3), 0},
        // KA alone then one kanji: the cut after it would leave KA in the
        // last three bytes.
        {std::string("\x8E\xB6\xB0", 3), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rule.Find(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size()), c.cut)
            << Hex(c.text);
    }
}

} // namespace
