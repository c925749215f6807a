// The kana tables against Python's NFKC and codecs, and in-place widening of
// half-width katakana in EUC-JP.
#include "japanese/convert.h"
#include "japanese/kana_tables.h"
#include "japanese_support.h"

using namespace jptest;

namespace {

Bytes Widen(const Bytes &text, uint32_t *result)
{
    Bytes string = text;
    string.push_back(0);
    *result = euc_han2zen(string.data());
    return string;
}

TEST(KanaTables, EveryRowMatchesThePythonCodecs)
{
    unsigned rows = 0;
    for (const KanaRow &row : KanaFixture()) {
        if (row.mark != 0) {
            continue;
        }
        const unsigned i = row.kana - kHalfKanaFirst;
        ++rows;
        EXPECT_EQ(ToHex(EUCZenKana[i], 2), ToHex(row.euc)) << "EUCZenKana row " << std::hex << row.kana;
        const Bytes sjis = {static_cast<unsigned char>(SJISZenKana[i][0]), static_cast<unsigned char>(SJISZenKana[i][1])};
        EXPECT_EQ(SJISZenKana[i][0] >> 8 | SJISZenKana[i][1] >> 8, 0);
        EXPECT_EQ(ToHex(sjis), ToHex(row.sjis)) << "SJISZenKana row " << std::hex << row.kana;
    }
    EXPECT_EQ(rows, kHalfKanaCount);
    EXPECT_EQ(ToHex(kEucZenVu, 2), "a5 f4");
}

struct WidenCase {
    const char *input;
    const char *expected;
};

// Results are the new length, checked as the size of the expected bytes.
const WidenCase kWidenCases[] = {
    {"", ""},
    {"41", "41"},
    {"8e b1", "8e b1"},                         // two bytes: in the tail
    {"8e b1 41 42", "a5 a2 41 42"},             // exactly four bytes still widen
    {"41 42 8e b1", "41 42 8e b1"},             // kana begins in the last three bytes
    {"41 8e b1 42", "41 8e b1 42"},
    {"8e b6 8e de", "a5 ac"},                   // KA + voiced = GA
    {"8e c2 8e de", "a5 c5"},                   // TU + voiced = DU
    {"8e c2 41 42", "a5 c4 41 42"},
    {"8e ca 8e df", "a5 d1"},                   // HA + semi-voiced = PA
    {"8e ce 8e de", "a5 dc"},                   // HO + voiced = BO
    {"8e b3 8e de", "a5 f4"},                   // U + voiced = VU
    {"8e b1 8e de", "a5 a2 8e de"},             // A takes no mark; the mark stays in the tail
    {"8e b1 8e de 41 41", "a5 a2 a1 ab 41 41"}, // ... or widens alone when four bytes remain
    {"8e b6 8e df", "a5 ab 8e df"},             // KA takes no semi-voiced mark
    {"8e b6 8e df 41 41", "a5 ab a1 ac 41 41"},
    {"b0 a1 8f a2 af 41", "b0 a1 8f a2 af 41"}, // JIS X 0208 and JIS X 0212 pass unchanged
    {"8e 41 8e e0 8e a0 41", "8e 41 8e e0 8e a0 41"}, // 0x8E without a kana byte
    {"8e 8e b1 41 42", "8e a5 a2 41 42"},       // a stray 0x8E, then a kana
    {"41 8e b1 8e b6 8e de 8e ca 8e df 42 43", "41 a5 a2 a5 ac a5 d1 42 43"},
    {"8e b6 8e de 8e de", "a5 ac 8e de"},       // the second mark is in the tail
    {"8e b6 8e de 8e de 41 41", "a5 ac a1 ab 41 41"},
};

TEST(Han2Zen, Cases)
{
    for (const WidenCase &c : kWidenCases) {
        uint32_t result = 0;
        const Bytes widened = Widen(Hex(c.input), &result);
        const Bytes expected = Hex(c.expected);
        SCOPED_TRACE(c.input);
        EXPECT_EQ(result, expected.size());
        EXPECT_EQ(ToHex(widened.data(), result), ToHex(expected));
        EXPECT_EQ(widened[result], 0) << "terminator at the new length";
    }
}

// Every kana with each sound mark, away from the end of the string, against
// what NFKC makes of the pair (gen_fixtures.py).
TEST(Han2Zen, EveryKanaAndSoundMarkMatchesNfkc)
{
    unsigned pairs = 0;
    for (const KanaRow &row : KanaFixture()) {
        if (row.mark == 0) {
            continue;
        }
        ++pairs;
        const Bytes input = {0x8E, static_cast<unsigned char>(row.kana), 0x8E, static_cast<unsigned char>(row.mark),
                             0x41, 0x41};
        uint32_t result = 0;
        const Bytes widened = Widen(input, &result);
        EXPECT_EQ(ToHex(widened.data(), result), ToHex(row.euc + Hex("41 41"))) << std::hex << row.kana << " "
                                                                                 << row.mark;
    }
    EXPECT_EQ(pairs, 2 * kHalfKanaCount);
}

// A long string of kana, merges and plain runs of every length from 0 to
// 40 bytes between them: every kana widened, every other byte moved down
// unchanged, none lost or doubled. A pass that measured the rest of the
// string at every step would take hours here.
TEST(Han2Zen, LongStringIsWidenedWhole)
{
    const Bytes plain = Hex("b0 a1 41 42 a4 a2 43 b0 a1 b0 a1 44 45 46 47 a5 a2 48 49 4a b0 a1 20 21 22 23"
                            " 8f a2 af 24 25 26 27 28 29 2a 2b 2c 2d 2e");
    Bytes text;
    Bytes expected;
    for (int i = 0; i < 60000; ++i) {
        const long run = i % 41;
        Append(text, Hex("8e b6 8e de"));     // GA, merged: the string shrinks
        Append(expected, Hex("a5 ac"));
        text.insert(text.end(), plain.begin(), plain.begin() + run);
        expected.insert(expected.end(), plain.begin(), plain.begin() + run);
        Append(text, Hex("8e b1"));           // A
        Append(expected, Hex("a5 a2"));
    }
    Append(text, Hex("41 41 41"));
    Append(expected, Hex("41 41 41"));
    uint32_t result = 0;
    const Bytes widened = Widen(text, &result);
    ASSERT_EQ(result, expected.size());
    for (size_t i = 0; i < result; ++i) {
        ASSERT_EQ(widened[i], expected[i]) << "at byte " << i;
    }
    EXPECT_EQ(widened[result], 0);
}

// Widening into a separate buffer (how string mapping makes its copy) gives
// the bytes of widening in place, for every prefix of a text of kana,
// merges, stray 0x8E bytes and plain runs, and reads nothing past the
// length it is given.
TEST(Han2Zen, IntoASeparateBufferAsInPlace)
{
    const Bytes pieces[] = {Hex("8e b6 8e de"), Hex("8e b1"), Hex("8e 41"), Hex("8e 8e"), Hex("8e b3 8e de"),
                            Hex("8e ca 8e df"), Hex("41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51"),
                            Hex("b0 a1"), Hex("8f a2 af"), Hex("8e b1 8e de")};
    Bytes text;
    uint32_t seed = 99;
    while (text.size() < 3000) {
        seed = seed * 1103515245u + 12345u;
        Append(text, pieces[(seed >> 8) % (sizeof pieces / sizeof pieces[0])]);
    }
    for (size_t length = 0; length <= text.size(); ++length) {
        const Bytes prefix(text.begin(), text.begin() + static_cast<long>(length));
        uint32_t inPlace = 0;
        const Bytes expected = Widen(prefix, &inPlace);
        Bytes to(length + 1, 0xEE);
        const size_t into = japanese::WidenHalfKanaInto(to.data(), prefix.data(), prefix.size());
        ASSERT_EQ(into, inPlace) << "length " << length;
        ASSERT_EQ(ToHex(to.data(), into + 1), ToHex(expected.data(), inPlace + 1)) << "length " << length;
    }
}

} // namespace
