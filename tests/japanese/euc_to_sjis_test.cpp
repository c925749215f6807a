// _euc2shift: the rules of its table, JIS X 0212 through the services, every
// capacity, and agreement with Python's codecs and glibc iconv.
#include "japanese_support.h"

#include <iconv.h>

using namespace jptest;

namespace {

const EucWidths kWidths;
const EucWidthsUnusual kUnusualWidths;

struct Case {
    const char *input;
    uint32_t capacity;
    const char *written; // every byte the call writes, terminator included
    short status;
    uint32_t length;
    int32_t excess;
};

const Case kCases[] = {
    {"61 62 63", 5, "61 62 63 00", 0, 3, 0},
    {"61 62 63", 4, "61 62 63", 1, 3, 1},        // no room for terminator and a free byte
    {"", 2, "00", 0, 0, 0},
    {"", 1, "", 1, 0, 1},
    {"", 0, "", 1, 0, 1},
    {"61 62 b0 a1", 3, "61 62", 1, 5, 3},         // the kanji does not fit: 2 bytes left + 1
    {"61 62 63 64 65 66", 3, "61 62 63", 1, 3, 1}, // output full with input left
    {"b0 a1", 100, "88 9f 00", 0, 2, 0},
    {"a4 a2", 100, "82 a0 00", 0, 2, 0},
    {"f4 a6", 100, "ea a4 00", 0, 2, 0},
    {"fe fe", 100, "ef fc 00", 0, 2, 0},
    {"a1 a1 df fe", 100, "81 40 e0 9e 00", 0, 4, 0},
    {"a0 a1", 100, "7e 00", 0, 1, 0},             // malformed pairs: one '~' each
    {"ff a1", 100, "7e 00", 0, 1, 0},
    // A lead whose next byte cannot follow it: one '~', and that byte is
    // read again as what it is (ASCII, another lead, a kana, JIS X 0212).
    {"b0 41", 100, "7e 41 00", 0, 2, 0},
    {"61 b0 62 20 63", 100, "61 7e 62 20 63 00", 0, 5, 0},
    {"b0 41 42", 100, "7e 41 42 00", 0, 3, 0},
    {"a0 41", 100, "7e 41 00", 0, 2, 0},
    {"b0 0a b0 a1", 100, "7e 0a 88 9f 00", 0, 4, 0},
    {"b0 8e b1", 100, "7e b1 00", 0, 2, 0},
    {"b0 8f b0 a1 41", 100, "7e 6a 6b 41 00", 0, 4, 0},
    {"b0 80 b0", 100, "7e 80 7e 00", 0, 3, 0},     // ... and a lone lead at the very end
    {"b0 41", 3, "7e 41", 1, 2, 1},                // the re-read byte still counts against the room
    // 0x8F short of its two bytes: one '~' with what it has, the rest read again.
    {"8f 41 b0 a1", 100, "7e 41 88 9f 00", 0, 4, 0},
    {"8f b0 0a 62", 100, "7e 0a 62 00", 0, 3, 0},
    {"8f 8f b0 a1", 100, "7e 6a 6b 00", 0, 3, 0},
    {"61 8f 0a", 100, "61 7e 0a 00", 0, 3, 0},     // not taken for a character cut off at the end
    {"61 8f b0 0a", 100, "61 7e 0a 00", 0, 3, 0},
    {"80 8d 90 9f", 100, "80 8d 90 9f 00", 0, 4, 0},
    {"8e b6 8e de", 100, "83 4b 00", 0, 2, 0},    // widened first: GA
    {"8e b1 41 42", 100, "83 41 41 42 00", 0, 4, 0},
    {"8e b1", 100, "b1 00", 0, 1, 0},             // left half-width in the tail
    {"8e 41", 100, "41 00", 0, 1, 0},
    {"41 42 8e b6 8e de 8e b1", 100, "41 42 83 4b b1 00", 0, 5, 0},
    // Cut off by the end of the input: one '~' for the lost character.
    {"61 b0", 100, "61 7e 00", 0, 2, 0},
    {"61 8f a1", 100, "61 7e 00", 0, 2, 0},
    {"8f", 100, "7e 00", 0, 1, 0},
    {"8f a1", 3, "7e 00", 0, 1, 0},
    // Too long for the output and cut off: not fitting comes first.
    {"61 8f a1", 3, "61", 1, 4, 3},
    {"61 b0", 2, "61", 1, 3, 2},
    {"8f a1", 2, "", 1, 3, 3},
};

TEST(Euc2Shift, Cases)
{
    for (const unsigned char *widths : {kWidths.width, kUnusualWidths.width}) {
        for (const Case &c : kCases) {
            SCOPED_TRACE(std::string(c.input) + " capacity " + std::to_string(c.capacity));
            FakeServices services; // JIS X 0212 comes out as its "6a 6b"
            const Outcome o = Convert(_euc2shift, Hex(c.input), c.capacity, widths, &services.object);
            const Bytes written = Hex(c.written);
            EXPECT_EQ(o.status, c.status);
            EXPECT_EQ(o.length, c.length);
            EXPECT_EQ(o.excess, c.excess);
            EXPECT_EQ(ToHex(o.Head(written.size())), ToHex(written));
            EXPECT_TRUE(o.UntouchedFrom(written.size())) << ToHex(o.buffer);
        }
    }
}

TEST(Euc2Shift, InputIsLeftWidened)
{
    const Outcome o = Convert(_euc2shift, Hex("8e b6 8e de 41 42"), 100, kWidths.width);
    EXPECT_EQ(ToHex(o.input.data(), 5), "a5 ac 41 42 00");
}

TEST(Euc2Shift, JisX0212GoesThroughTheServices)
{
    FakeServices services;
    services.writes = Hex("f0 40");
    const Outcome o = Convert(_euc2shift, Hex("61 8f b0 a1 62"), 10, kWidths.width, &services.object);
    EXPECT_EQ(services.calls, 1);
    EXPECT_EQ(services.sourceId, 65u);
    EXPECT_EQ(ToHex(services.input), "30 21");
    EXPECT_EQ(services.outputAddress, o.buffer.data() + 1);
    EXPECT_EQ(services.outputCapacity, 9u);
    EXPECT_EQ(services.replacement, '~');
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.length, 4u);
    EXPECT_EQ(ToHex(o.Head(5)), "61 f0 40 62 00");

    // Bytes that cannot follow 0x8F never reach the services.
    FakeServices malformed;
    const Outcome m = Convert(_euc2shift, Hex("8f 41 a1 62"), 10, kWidths.width, &malformed.object);
    EXPECT_EQ(malformed.calls, 0);
    EXPECT_EQ(ToHex(m.Head(m.length + 1)), "7e 41 7e 62 00");
}

TEST(Euc2Shift, FailingServicesStopTheConversion)
{
    FakeServices services;
    services.answer = 0;
    const Outcome o = Convert(_euc2shift, Hex("61 8f b0 a1 62"), 10, kWidths.width, &services.object);
    EXPECT_EQ(o.status, -2);
    EXPECT_EQ(o.length, 10u) << "length keeps the capacity";
    EXPECT_EQ(o.excess, 0);
    EXPECT_EQ(ToHex(o.Head(1)), "61");
    EXPECT_TRUE(o.UntouchedFrom(1));

    // No services at all: a failure too, not a crash.
    const Outcome none = Convert(_euc2shift, Hex("8f b0 a1"), 10, kWidths.width, nullptr);
    EXPECT_EQ(none.status, -2);
    // ... but only when a JIS X 0212 character needs them.
    EXPECT_EQ(Convert(_euc2shift, Hex("b0 a1"), 10, kWidths.width, nullptr).status, 0);
}

// Answers that the converter cannot check mean that the character did not
// fit: nothing is counted beyond the capacity.
TEST(Euc2Shift, ImplausibleServicesAnswerIsTreatedAsNotFitting)
{
    unsigned char elsewhere[4] = {1, 2, 3, 4};
    FakeServices longer;
    longer.lengthBeyondRoom = 1000;
    FakeServices moved;
    moved.otherAddress = elsewhere;
    for (FakeServices *services : {&longer, &moved}) {
        const Outcome o = Convert(_euc2shift, Hex("61 8f b0 a1 62"), 10, kWidths.width, &services->object);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.excess, 5); // the four bytes from 0x8F on, plus 1
        EXPECT_EQ(o.length, 1u + 5u);
        EXPECT_EQ(ToHex(o.Head(1)), "61");
        EXPECT_TRUE(o.UntouchedFrom(10)) << "nothing past the capacity";
    }
}

// A text of everything the converter meets: ASCII, kanji, kana that widen
// and merge, kana left in the tail, JIS X 0212, malformed pairs.
Bytes MixedEucText()
{
    return Hex("41 42 b0 a1 8e b6 8e de a4 a2 20 8e b1 8f b0 a1 43 a0 a1 b0 41 f4 a6 8e ca 8e df 80 fe fe"
               " 44 45 46 47 48 49 4a 4b 8e b1");
}

// For every capacity: nothing past it is written, what is written is the
// start of the whole output, and the input that `excess` says is left
// converts to the rest.
TEST(Euc2Shift, EveryCapacityOnAMixedText)
{
    const Bytes text = MixedEucText();
    for (const unsigned char *widths : {kWidths.width, kUnusualWidths.width}) {
        FakeServices services;
        const Outcome whole = Convert(_euc2shift, text, 1000, widths, &services.object);
        ASSERT_EQ(whole.status, 0);
        const Bytes full = whole.Head(whole.length);
        Bytes widened(whole.input.begin(), whole.input.begin() + static_cast<long>(strlen(reinterpret_cast<const char *>(whole.input.data()))));

        for (uint32_t capacity = 0; capacity <= full.size() + 3; ++capacity) {
            SCOPED_TRACE("capacity " + std::to_string(capacity));
            const Outcome o = Convert(_euc2shift, text, capacity, widths, &services.object);
            if (capacity >= full.size() + 2) {
                EXPECT_EQ(o.status, 0);
                EXPECT_EQ(o.length, full.size());
                EXPECT_EQ(ToHex(o.Head(o.length + 1)), ToHex(full + Bytes{0}));
                EXPECT_TRUE(o.UntouchedFrom(o.length + 1));
                continue;
            }
            ASSERT_EQ(o.status, 1);
            ASSERT_GE(o.excess, 1);
            const uint32_t written = o.excess == 1 ? o.length : o.length - static_cast<uint32_t>(o.excess);
            ASSERT_LE(written, capacity);
            EXPECT_EQ(ToHex(o.Head(written)), ToHex(Bytes(full.begin(), full.begin() + written)));
            EXPECT_TRUE(o.UntouchedFrom(written)) << ToHex(o.buffer);
            if (o.excess > 1) {
                const Bytes rest(widened.end() - (o.excess - 1), widened.end());
                const Outcome tail = Convert(_euc2shift, rest, 1000, widths, &services.object);
                EXPECT_EQ(ToHex(tail.Head(tail.length)), ToHex(Bytes(full.begin() + written, full.end())));
            }
        }
    }
}

// Every JIS X 0208 character that Python's euc_jp codec decodes gives the
// shift_jis encoding of the same character.
TEST(Euc2Shift, EveryJisX0208CharacterMatchesPython)
{
    const std::vector<JisRow> rows = JisX0208Fixture();
    ASSERT_EQ(rows.size(), 6879u);
    Bytes euc;
    Bytes sjis;
    for (const JisRow &row : rows) {
        Append(euc, row.euc);
        Append(sjis, row.sjis);
    }
    for (const unsigned char *widths : {kWidths.width, kUnusualWidths.width}) {
        const Outcome o = Convert(_euc2shift, euc, static_cast<uint32_t>(sjis.size() + 2), widths);
        ASSERT_EQ(o.status, 0);
        ASSERT_EQ(o.length, sjis.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(ToHex(o.buffer.data() + 2 * i, 2), ToHex(rows[i].sjis)) << "EUC-JP " << ToHex(rows[i].euc);
        }
    }
}

// A long text of ASCII, kanji and kana runs and of half-width kana with
// sound marks: the whole output as Python's codecs and NFKC make it.
TEST(Euc2Shift, LongMixedTextMatchesPython)
{
    const MixedText text = MakeMixedText(200000, 777);
    for (const unsigned char *widths : {kWidths.width, kUnusualWidths.width}) {
        const Outcome o = Convert(_euc2shift, text.euc, static_cast<uint32_t>(text.euc.size() + 2), widths);
        ASSERT_EQ(o.status, 0);
        ASSERT_EQ(o.length, text.sjisOfEuc.size());
        EXPECT_EQ(FirstDifference(o.buffer.data(), text.sjisOfEuc), -1);
    }
}

// A generated text of a few hundred kilobytes, one line at a time: lines of
// ASCII and JIS X 0208 must come out as glibc's iconv makes them; lines with
// half-width kana (which we widen and iconv does not) only keep the lines in
// step. Shift-JIS has no byte below 0x40 inside a character, so the newlines
// split both outputs alike.
Bytes GlibcEucToSjis(const Bytes &text)
{
    iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    Bytes out(text.size() * 2 + 16);
    char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(text.data()));
    size_t inLeft = text.size();
    char *o = reinterpret_cast<char *>(out.data());
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1)) << "iconv stopped at "
                                                                             << text.size() - inLeft;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<Bytes> Lines(const Bytes &text)
{
    std::vector<Bytes> lines(1);
    for (unsigned char b : text) {
        if (b == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(b);
        }
    }
    return lines;
}

TEST(Euc2Shift, AgreesWithGlibcIconvOnALongText)
{
    const std::vector<JisRow> rows = JisX0208Fixture();
    ASSERT_FALSE(rows.empty());
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    Bytes text;
    std::vector<bool> hasKana;
    while (text.size() < 300000) {
        const bool kana = next(4) == 0;
        hasKana.push_back(kana);
        const uint32_t tokens = 1 + next(60);
        for (uint32_t t = 0; t < tokens; ++t) {
            const uint32_t kind = next(10);
            if (kind < 3) {
                const uint32_t run = 1 + next(20);
                for (uint32_t i = 0; i < run; ++i) {
                    text.push_back(static_cast<unsigned char>(0x20 + next(0x5F)));
                }
            } else if (kana && kind == 3) {
                text.push_back(0x8E);
                text.push_back(static_cast<unsigned char>(0xA1 + next(63)));
            } else {
                const Bytes &euc = rows[next(static_cast<uint32_t>(rows.size()))].euc;
                text.insert(text.end(), euc.begin(), euc.end());
            }
        }
        text.push_back('\n');
    }
    const Bytes expected = GlibcEucToSjis(text);
    for (const unsigned char *widths : {kWidths.width, kUnusualWidths.width}) {
        const Outcome o = Convert(_euc2shift, text, static_cast<uint32_t>(text.size() + 2), widths);
        ASSERT_EQ(o.status, 0);
        const std::vector<Bytes> ours = Lines(o.Head(o.length));
        const std::vector<Bytes> theirs = Lines(expected);
        ASSERT_EQ(ours.size(), theirs.size());
        ASSERT_EQ(ours.size(), hasKana.size() + 1);
        size_t compared = 0;
        for (size_t i = 0; i < hasKana.size(); ++i) {
            if (!hasKana[i]) {
                ASSERT_EQ(ToHex(ours[i]), ToHex(theirs[i])) << "line " << i;
                ++compared;
            }
        }
        EXPECT_GT(compared, hasKana.size() / 2);
    }
}

} // namespace
