// _shift2euc: its arithmetic and pass-through rules, kana widening with
// merges, the capacity it is given, and agreement with Python's codecs.
#include "japanese_support.h"

using namespace jptest;

namespace {

const EucWidths kWidths; // passed along as string mapping does; not used

struct Case {
    const char *input;
    uint32_t capacity;   // 0xFFFFFFFF: twice the input plus one
    const char *written; // every byte the call writes, terminator included
    short status;
    int32_t excess;      // 12345: left as it was
};

constexpr uint32_t kRoomy = 0xFFFFFFFFu;
constexpr int32_t kKept = 12345;

const Case kCases[] = {
    {"88 9f", kRoomy, "b0 a1 00", 0, kKept},
    {"82 a0", kRoomy, "a4 a2 00", 0, kKept},
    {"e0 40", kRoomy, "df a1 00", 0, kKept},
    {"9f fc", kRoomy, "de fe 00", 0, kKept},
    {"ef fc", kRoomy, "fe fe 00", 0, kKept},
    {"81 fc", kRoomy, "a2 fe 00", 0, kKept},
    {"61 62 63", kRoomy, "61 62 63 00", 0, kKept},
    {"b1", kRoomy, "a5 a2 00", 0, kKept},
    {"c2", kRoomy, "a5 c4 00", 0, kKept},
    {"b0", kRoomy, "a1 bc 00", 0, kKept},
    {"a1", kRoomy, "a1 a3 00", 0, kKept},
    {"b6 de", kRoomy, "a5 ac 00", 0, kKept},
    {"c2 de", kRoomy, "a5 c5 00", 0, kKept},
    {"ca de", kRoomy, "a5 d0 00", 0, kKept},
    {"ca df", kRoomy, "a5 d1 00", 0, kKept},
    {"ce df", kRoomy, "a5 dd 00", 0, kKept},
    {"b3 de", kRoomy, "a5 f4 00", 0, kKept},
    {"b1 de", kRoomy, "a5 a2 a1 ab 00", 0, kKept},
    {"b6 df", kRoomy, "a5 ab a1 ac 00", 0, kKept},
    {"b6 de de", kRoomy, "a5 ac a1 ab 00", 0, kKept},
    {"81", kRoomy, "00", 0, kKept},                 // a lead byte at the end is dropped
    {"61 81", kRoomy, "61 00", 0, kKept},
    {"81 20", kRoomy, "81 20 00", 0, kKept},        // no trail byte: both pass unchanged
    {"81 fd", kRoomy, "81 fd 00", 0, kKept},
    {"81 7f", kRoomy, "a1 e0 00", 0, kKept},
    {"81 80", kRoomy, "a1 e0 00", 0, kKept},
    {"f0 40", kRoomy, "f0 40 00", 0, kKept},
    {"80 a0 fd fe ff", kRoomy, "80 a0 fd fe ff 00", 0, kKept},
    {"61 00 62", kRoomy, "61 00 62 00", 0, kKept}, // NUL inside the length is a byte
    {"", kRoomy, "00", 0, kKept},
    // Smaller capacities: stop before what does not fit, terminate if a byte
    // is left, and tell how much input is left (plus one).
    {"88 9f", 3, "b0 a1 00", 0, kKept},
    {"88 9f", 2, "b0 a1", 1, 1},
    {"88 9f", 1, "00", 1, 3},
    {"88 9f", 0, "", 1, 3},
    {"61 62 63", 3, "61 62 63", 1, 1},
    {"61 b6 de 62", 2, "61 00", 1, 4},
    {"61 b6 de 62", 3, "61 a5 ac", 1, 2},
    {"", 0, "", 1, 1},
};

TEST(Shift2Euc, Cases)
{
    for (const Case &c : kCases) {
        const Bytes input = Hex(c.input);
        const uint32_t capacity = c.capacity == kRoomy ? static_cast<uint32_t>(2 * input.size() + 1) : c.capacity;
        SCOPED_TRACE(std::string(c.input) + " capacity " + std::to_string(capacity));
        const Outcome o = Convert(_shift2euc, input, capacity, kWidths.width, nullptr, kKept);
        const Bytes written = Hex(c.written);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.length, written.size()) << "length counts every byte written";
        EXPECT_EQ(o.excess, c.excess);
        EXPECT_EQ(ToHex(o.Head(written.size())), ToHex(written));
        EXPECT_TRUE(o.UntouchedFrom(written.size())) << ToHex(o.buffer);
    }
}

// Every half-width kana, alone and before each sound mark, against NFKC
// (gen_fixtures.py).
TEST(Shift2Euc, EveryKanaAndSoundMarkMatchesNfkc)
{
    unsigned rows = 0;
    for (const KanaRow &row : KanaFixture()) {
        Bytes input = {static_cast<unsigned char>(row.kana)};
        if (row.mark != 0) {
            input.push_back(static_cast<unsigned char>(row.mark));
        }
        const Bytes expected = row.euc + Hex("41 00");
        const Outcome o = Convert(_shift2euc, input + Hex("41"), 100, kWidths.width);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(ToHex(o.Head(o.length)), ToHex(expected)) << std::hex << row.kana << " " << row.mark;
        // The kana as the last input byte: the mark test meets the terminator.
        if (row.mark == 0) {
            const Outcome last = Convert(_shift2euc, input, 100, kWidths.width);
            EXPECT_EQ(ToHex(last.Head(last.length)), ToHex(row.euc + Hex("00")));
        }
        ++rows;
    }
    EXPECT_EQ(rows, 3 * 63u);
}

// Every double-byte code that Python's shift_jis codec decodes gives the
// euc_jp encoding of the same character.
TEST(Shift2Euc, EveryDoubleByteCodeMatchesPython)
{
    const std::vector<JisRow> rows = JisX0208Fixture();
    ASSERT_EQ(rows.size(), 6879u);
    Bytes sjis;
    for (const JisRow &row : rows) {
        Append(sjis, row.sjis);
    }
    const Outcome o = Convert(_shift2euc, sjis, static_cast<uint32_t>(2 * sjis.size() + 1), kWidths.width);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(o.length, sjis.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(ToHex(o.buffer.data() + 2 * i, 2), ToHex(rows[i].euc)) << "Shift-JIS " << ToHex(rows[i].sjis);
    }
}

// A long text of ASCII, kanji and kana runs and of half-width kana with
// sound marks: the whole output as Python's codecs and NFKC make it.
TEST(Shift2Euc, LongMixedTextMatchesPython)
{
    const MixedText text = MakeMixedText(200000, 778);
    const Outcome o = Convert(_shift2euc, text.sjis, static_cast<uint32_t>(2 * text.sjis.size() + 1), kWidths.width);
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(o.length, text.eucOfSjis.size() + 1);
    EXPECT_EQ(FirstDifference(o.buffer.data(), text.eucOfSjis), -1);
    EXPECT_EQ(o.buffer[text.eucOfSjis.size()], 0);
}

// For every capacity: nothing past it is written, what is written is the
// start of the whole output, and the input that `excess` says is left
// converts to the rest.
TEST(Shift2Euc, EveryCapacityOnAMixedText)
{
    const Bytes text = Hex("41 42 88 9f b6 de 82 a0 20 b1 43 81 20 e0 40 ca df 80 a0 f0 40 b3 de 61 00 62 81 7f"
                           " 44 45 46 47 48 49 4a 4b 4c b1 de a1 81");
    const Outcome whole = Convert(_shift2euc, text, static_cast<uint32_t>(2 * text.size() + 1), kWidths.width);
    ASSERT_EQ(whole.status, 0);
    const Bytes full = whole.Head(whole.length); // terminator included

    for (uint32_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        const Outcome o = Convert(_shift2euc, text, capacity, kWidths.width, nullptr, kKept);
        ASSERT_LE(o.length, capacity);
        EXPECT_TRUE(o.UntouchedFrom(o.length)) << ToHex(o.buffer);
        if (capacity >= full.size()) {
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.excess, kKept);
            EXPECT_EQ(ToHex(o.Head(o.length)), ToHex(full));
            continue;
        }
        ASSERT_EQ(o.status, 1);
        ASSERT_GE(o.excess, 1);
        // What is left converts to the rest of the whole output, so the
        // bytes before it are the ones this call had to write, followed by
        // a terminator whenever a byte was left for it.
        const Bytes rest(text.end() - (o.excess - 1), text.end());
        const Outcome tail = Convert(_shift2euc, rest, static_cast<uint32_t>(2 * rest.size() + 1), kWidths.width);
        ASSERT_LE(tail.length, full.size());
        EXPECT_EQ(ToHex(tail.Head(tail.length)), ToHex(Bytes(full.end() - tail.length, full.end())));
        const uint32_t data = static_cast<uint32_t>(full.size() - tail.length);
        EXPECT_EQ(ToHex(o.Head(data)), ToHex(Bytes(full.begin(), full.begin() + data)));
        if (data < capacity) {
            EXPECT_EQ(o.length, data + 1);
            EXPECT_EQ(o.buffer[data], 0);
        } else {
            EXPECT_EQ(o.length, data);
        }
    }
}

} // namespace
