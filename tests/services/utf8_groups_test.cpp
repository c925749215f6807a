// The decoder of four three-byte UTF-8 sequences at once: the SSE2 form
// (where the machine has it) and the portable form agree with a plain
// reading of each sequence, on well-formed groups around every boundary of
// the three-byte range and on groups with one byte changed at every place.
#include "../services/kernels/utf8_groups.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Decode = bool (*)(const unsigned char *, uint32_t[4]);

struct Form {
    const char *name;
    Decode decode;
};

const Form kForms[] = {
    {"portable", qlutil::DecodeFourThreeBytePortable},
#if defined(__SSE2__)
    {"sse2", qlutil::DecodeFourThreeByteSse2},
#endif
    {"default", qlutil::DecodeFourThreeByte},
};

using Block = std::array<unsigned char, qlutil::kGroupReadBytes>;

// Sequence by sequence: the code points when all four are well-formed.
bool Reference(const Block &block, uint32_t codePoints[4])
{
    for (int k = 0; k < 4; ++k) {
        const unsigned lead = block[3 * k], second = block[3 * k + 1], third = block[3 * k + 2];
        if (lead < 0xE0 || lead > 0xEF || second < (lead == 0xE0 ? 0xA0 : 0x80) ||
            second > (lead == 0xED ? 0x9F : 0xBF) || third < 0x80 || third > 0xBF) {
            return false;
        }
        codePoints[k] = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
    }
    return true;
}

Block GroupOf(const uint32_t codePoints[4])
{
    Block block;
    block.fill('x'); // the bytes after the group are not part of it
    for (int k = 0; k < 4; ++k) {
        const uint32_t c = codePoints[k];
        block[3 * k] = static_cast<unsigned char>(0xE0 | (c >> 12));
        block[3 * k + 1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        block[3 * k + 2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return block;
}

TEST(Utf8Groups, EveryFormAgreesWithAPlainReading)
{
    // Every boundary of the range, the surrogates included (they have the
    // form of a sequence and must not be taken), and ordinary CJK.
    const uint32_t edges[] = {0x0800, 0x0FFF, 0x1000, 0x4E00, 0x9FFF, 0xAC00, 0xD7A3,
                              0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    std::vector<Block> blocks;
    for (uint32_t a : edges) {
        for (uint32_t b : edges) {
            const uint32_t group[4] = {a, 0x65E5, b, 0x672C};
            blocks.push_back(GroupOf(group));
            const uint32_t shifted[4] = {0x8A9E, a, 0x306E, b};
            blocks.push_back(GroupOf(shifted));
        }
    }
    // One byte changed at every place of an ordinary group: overlong leads,
    // ASCII, continuations, leads of other lengths.
    const uint32_t ordinary[4] = {0x65E5, 0x672C, 0xD55C, 0xAE00};
    const unsigned char changes[] = {0x00, 0x20, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0,
                                     0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xFF};
    for (size_t place = 0; place < qlutil::kGroupReadBytes; ++place) {
        for (unsigned char changed : changes) {
            Block block = GroupOf(ordinary);
            block[place] = changed;
            blocks.push_back(block);
        }
    }
    for (const Form &form : kForms) {
        for (const Block &block : blocks) {
            uint32_t expected[4] = {}, got[4] = {};
            const bool whole = Reference(block, expected);
            ASSERT_EQ(form.decode(block.data(), got), whole)
                << form.name << " group " << std::hex << int(block[0]) << ' ' << int(block[1]) << ' ' << int(block[2]);
            if (whole) {
                for (int k = 0; k < 4; ++k) {
                    ASSERT_EQ(got[k], expected[k]) << form.name << " sequence " << k;
                }
            }
        }
    }
}

} // namespace
