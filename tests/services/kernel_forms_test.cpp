// UTF-8 into a set with tables, in every form this processor has
// (portable, SSE2, SSSE3), against a plain reading of the same text with the
// scalar codec and a map of our own: every prefix of texts made of the
// shapes that matter (ASCII runs and single spaces, two-byte letters, CJK
// and Hangul pairs, unmapped characters, four-byte characters, malformed and
// cut-off sequences), so that every length around the group and block
// sizes is met. Each input is an exact-size heap block (AddressSanitizer
// sees any read past it), each target is filled with a pattern that must
// survive past the reported length, and a target too small for the result
// makes the loop move into the object's buffer halfway.
#include "../services/kernels/utf8_to_tables_forms.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using qlutil::EncodeTable;

constexpr unsigned char kPattern = 0xA5;
constexpr unsigned char kSubstitution = '#';
constexpr uint32_t kReplacement = '?';

// A target set of our own: ASCII as itself, Cyrillic as single bytes, é and
// the CJK and Hangul ranges as pairs, the euro sign as one byte from three,
// a few CJK characters unmapped.
uint32_t EntryOf(uint32_t c)
{
    if (c < 0x80) {
        return (1u << 24) | c;
    }
    if (c >= 0x410 && c < 0x450) {
        return (1u << 24) | (0xB0 + (c - 0x410));
    }
    if (c == 0xE9) {
        return (2u << 24) | 0x8188;
    }
    if (c == 0x20AC) {
        return (1u << 24) | 0x80;
    }
    const bool cjk = c >= 0x4E00 && c < 0x9FA0 && c % 97 != 0;
    const bool hangul = c >= 0xAC00 && c < 0xD7A4;
    if (cjk || hangul) {
        const uint32_t index = cjk ? c - 0x4E00 : 0x5200 + (c - 0xAC00);
        return (2u << 24) | ((0x81 + index / 188) << 8) | (0x40 + index % 188);
    }
    return 0;
}

// The tables of that set, laid out as the library lays out its own.
struct OwnTables {
    std::unique_ptr<EncodeTable> table = std::make_unique<EncodeTable>();
    std::vector<uint32_t> blocks;
    std::vector<uint16_t> pairs = std::vector<uint16_t>(0x10000, 0);

    OwnTables()
    {
        EncodeTable &t = *table;
        blocks.assign(256, 0); // block 0: nothing representable
        for (uint32_t block = 0; block < EncodeTable::kBlocks; ++block) {
            bool any = false;
            for (uint32_t c = block << 8; c < (block + 1) << 8 && !any; ++c) {
                any = EntryOf(c) != 0;
            }
            t.blockOf[block] = 0;
            if (any) {
                t.blockOf[block] = static_cast<uint16_t>(blocks.size() / 256);
                for (uint32_t c = block << 8; c < (block + 1) << 8; ++c) {
                    blocks.push_back(EntryOf(c));
                }
            }
        }
        t.blocks = blocks.data();
        for (uint32_t c = 0; c < 0x800; ++c) {
            const uint32_t entry = EntryOf(c);
            t.singleOfLow[c] = (entry >> 24) == 1 ? static_cast<uint16_t>(0x100 | (entry & 0xFF)) : 0;
        }
        for (uint32_t c = 0; c < 0x10000; ++c) {
            const uint32_t entry = EntryOf(c);
            if ((entry >> 24) == 2) {
                const unsigned char bytes[2] = {static_cast<unsigned char>(entry >> 8),
                                                static_cast<unsigned char>(entry)};
                memcpy(&pairs[c], bytes, 2);
            }
        }
        t.pairOfBmp = pairs.data();
        t.unmappable = 0x4E00 + 97 * 2;
        t.maxBytes = 2;
        t.asciiIdentity = true;
        t.printableIdentity = true;
    }
};

// The plain reading: one character at a time with the scalar codec.
Bytes PlainReading(const Bytes &input)
{
    Bytes out;
    size_t i = 0;
    while (i < input.size()) {
        const qlutil::codec::Step step = qlutil::codec::DecodeUtf8(input.data() + i, input.size() - i);
        i += step.length;
        const uint32_t c = step.kind == qlutil::codec::Kind::Whole ? step.codePoint : kReplacement;
        const uint32_t entry = EntryOf(c);
        if (entry == 0) {
            out.push_back(kSubstitution);
        }
        for (unsigned k = entry >> 24; k > 0; --k) {
            out.push_back(static_cast<unsigned char>(entry >> (8 * (k - 1))));
        }
    }
    return out;
}

// Texts of every shape, long enough that every prefix length up to a few
// groups and blocks is met.
std::vector<Bytes> Texts()
{
    const std::vector<std::string> pieces = {
        "a", " ", "The quick brown fox ", "0123456789abcdef",   // ASCII: single bytes and runs
        "Мороз", "и", "солнце",                                 // two-byte letters as single bytes
        "é",                                                    // a two-byte letter as a pair
        "吾輩は猫である", "名前", "無", "日本語の文章です。",   // CJK pairs (kana unmapped)
        "대한민국은", "민주", "공화국이다",                      // Hangul with spaces between words
        "€",                                                    // three bytes into one
        "\xE4\xB9\x81", "\xE4\xB8\xB5",                         // unmapped CJK (U+4E41, U+4E35)
        "\xF0\x9F\x98\x80",                                     // four bytes, unmapped
        "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", // stray continuations, overlong forms
        "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",             // a surrogate, past U+10FFFF, no lead
        "\xE6\x97", "\xC3", "\xF0\x9F\x98",                     // cut-off sequences
    };
    std::mt19937 random(2024);
    std::vector<Bytes> texts;
    // One text of each piece repeated, then mixtures.
    for (const std::string &piece : pieces) {
        Bytes text;
        while (text.size() < 70) {
            text.insert(text.end(), piece.begin(), piece.end());
        }
        texts.push_back(text);
    }
    for (int i = 0; i < 60; ++i) {
        Bytes text;
        while (text.size() < 90) {
            const std::string &piece = pieces[random() % pieces.size()];
            text.insert(text.end(), piece.begin(), piece.end());
        }
        texts.push_back(text);
    }
    return texts;
}

struct Answer {
    bool converted;
    Bytes bytes;
    bool tailKept; // the pattern after the reported length is untouched
};

Answer Convert(const qlutil::Utf8ToTablesForm &form, const qlutil::TableEncoder &encoder, const Bytes &text,
           size_t length, size_t capacity)
{
    // An exact-size block, so that a read past the end is seen.
    std::unique_ptr<unsigned char[]> input(new unsigned char[length > 0 ? length : 1]);
    memcpy(input.get(), text.data(), length);
    Bytes target(capacity + 16, kPattern);
    qlutil::ServicesObject object{};
    qlutil::Output output{target.data(), target.data(), target.data() + capacity, false};
    Answer answer;
    answer.converted = form.run(object, encoder, kReplacement, input.get(), length, output);
    answer.bytes.assign(output.start, output.cursor);
    answer.tailKept = true;
    // Moved into the object's buffer: what was written before the move is
    // the caller's to drop, but nothing past the capacity is written.
    const size_t written = output.own ? capacity : answer.bytes.size();
    for (size_t i = written; i < target.size(); ++i) {
        answer.tailKept = answer.tailKept && target[i] == kPattern;
    }
    free(object.ownBuffer);
    return answer;
}

TEST(KernelForms, Utf8IntoATableSetAgreesWithThePlainReadingAtEveryLength)
{
    const OwnTables tables;
    const qlutil::TableEncoder encoder{tables.table.get(), &kSubstitution, 1};
    size_t formCount = 0;
    const qlutil::Utf8ToTablesForm *forms = qlutil::Utf8ToTablesForms(&formCount);
    int formsRun = 0;
    for (size_t f = 0; f < formCount; ++f) {
        const qlutil::Utf8ToTablesForm &form = forms[f];
        if (!form.available) {
            continue; // the processor lacks its instructions
        }
        ++formsRun;
        for (const Bytes &text : Texts()) {
            for (size_t length = 0; length <= text.size(); ++length) {
                const Bytes prefix(text.begin(), text.begin() + length);
                const Bytes expected = PlainReading(prefix);
                // Room for all of it (the most a character writes per byte:
                // two), and room for a third of it, so that the result moves.
                for (const size_t capacity : {2 * length, length / 3}) {
                    const Answer answer = Convert(form, encoder, text, length, capacity);
                    ASSERT_TRUE(answer.converted) << form.name;
                    ASSERT_EQ(answer.bytes, expected) << form.name << ", length " << length << ", capacity "
                                                      << capacity << ", text starting " << std::hex
                                                      << int(text[0]);
                    ASSERT_TRUE(answer.tailKept) << form.name << ": bytes past the result written, length "
                                                 << length;
                }
            }
        }
    }
    EXPECT_GE(formsRun, 1);
}

// The group decoders the forms are built on: the SSSE3 decoder of five
// sequences against the portable reading of four, on groups with one byte
// changed at every place.
TEST(KernelForms, FiveAtOnceAgreesWithFourAtOnce)
{
#if defined(QLUTIL_X86_FORMS)
    if (!__builtin_cpu_supports("ssse3")) {
        GTEST_SKIP() << "no SSSE3";
    }
    const unsigned char ordinary[16] = {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xED, 0x95,
                                        0x9C, 0xEA, 0xB8, 0x80, 0xE8, 0xAA, 0x9E, 'x'};
    const unsigned char changes[] = {0x00, 0x20, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0,
                                     0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xFF};
    for (size_t place = 0; place < 16; ++place) {
        for (unsigned char changed : changes) {
            unsigned char block[32] = {};
            memcpy(block, ordinary, 16);
            block[place] = changed;
            uint32_t first[4], second[4];
            const bool whole = qlutil::DecodeFourThreeBytePortable(block, first) &&
                               qlutil::DecodeFourThreeBytePortable(block + 3, second) &&
                               qlutil::codec::DecodeUtf8(block + 12, 3).kind == qlutil::codec::Kind::Whole &&
                               qlutil::codec::DecodeUtf8(block + 12, 3).length == 3;
            uint16_t five[8];
            ASSERT_EQ(qlutil::DecodeFiveThreeByteSsse3(block, five), whole) << "place " << place;
            if (whole) {
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(five[k], first[k]);
                }
                ASSERT_EQ(five[4], second[3]);
            }
        }
    }
#else
    GTEST_SKIP() << "not an x86 processor";
#endif
}

} // namespace
