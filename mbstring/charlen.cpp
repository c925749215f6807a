// The character count of a string.
#include <qlcs/mbstring.h>

#include "mbstring/char_width.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The number of bytes that a mask marks. A multiply sums the eight bits into
// the top byte; the target's popcount may be a library call.
unsigned MarkedBytes(uint64_t mask)
{
    return static_cast<unsigned>(((mask >> 7) * 0x0101010101010101ull) >> 56);
}

// UTF-8 is counted eight bytes at a time while the text is well formed: then
// the walk starts a character at exactly each byte that is no continuation
// byte, so the count of a block is the number of such bytes. A block is taken
// this way when the continuation bytes in it are exactly the bytes that lead
// bytes claim, its own or those of the block before (`claimedIn`). Masks hold
// bit 7 of each byte that they mark; byte k of a block is byte k of the
// little-endian word.
struct Block {
    bool wellFormed;     // false: count this stretch one character at a time
    unsigned chars;      // characters that start in the block
    uint64_t claimedOut; // the bytes of the next block that its last character claims
};

Block ReadBlock(const unsigned char *p, uint64_t claimedIn)
{
    uint64_t word;
    memcpy(&word, p, sizeof word);
    const uint64_t bit7 = word & kHighBits;
    if ((bit7 | claimedIn) == 0) {
        return {true, 8, 0}; // ASCII
    }
    // Bits 6, 5, 4 and 3 of every byte, moved to its bit 7.
    const uint64_t bit6 = (word << 1) & kHighBits;
    const uint64_t bit5 = (word << 2) & kHighBits;
    const uint64_t bit4 = (word << 3) & kHighBits;
    const uint64_t bit3 = (word << 4) & kHighBits;
    const uint64_t continuation = bit7 & ~bit6; // 0x80-0xBF
    const uint64_t lead2 = bit7 & bit6;         // 0xC0 and up: claims the next byte
    const uint64_t lead3 = lead2 & bit5;        // 0xE0 and up: and the one after
    const uint64_t lead4 = lead3 & bit4;        // 0xF0 and up: and a third
    const uint64_t claimed = claimedIn | (lead2 << 8) | (lead3 << 16) | (lead4 << 24);
    // 0xF8-0xFF (five- and six-byte forms, stray 0xFE and 0xFF) take the
    // ordinary way too.
    if ((lead4 & bit3) != 0 || claimed != continuation) {
        return {false, 0, 0};
    }
    return {true, 8 - MarkedBytes(continuation),
            (lead2 >> 56) | (lead3 >> 48) | (lead4 >> 40)};
}

size_t CountUtf8(const unsigned char *widthTable, const unsigned char *s, size_t length)
{
    size_t count = 0;
    size_t pos = 0; // always a character start of the walk
    while (pos < length) {
        uint64_t claimed = 0;
        while (kLittleEndian && length - pos >= 8) {
            const Block block = ReadBlock(s + pos, claimed);
            if (!block.wellFormed) {
                break;
            }
            count += block.chars;
            claimed = block.claimedOut;
            pos += 8;
        }
        // The bytes that the last counted character takes beyond the blocks.
        pos += MarkedBytes(claimed);
        if (pos >= length) {
            break;
        }
        pos += Utf8Width(widthTable, s[pos]);
        ++count;
    }
    return count;
}

size_t CountWithServices(const _CSetInstance *instance, const unsigned char *s, size_t length)
{
    size_t count = 0;
    for (size_t pos = 0; pos < length; ++count) {
        pos += ServicesWidth(instance, s[pos]);
    }
    return count;
}

} // namespace

// A last character cut short by the terminator counts as one. The position is
// as wide as any string, so the count is right at every length.
short QLCSCharlen(_CharSet *handle, unsigned char *s, unsigned int *count)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || s == nullptr || count == nullptr) {
        return QLCS_FAILED;
    }
    const size_t length = strlen(reinterpret_cast<const char *>(s));
    size_t chars;
    if (IsSingleByte(instance)) {
        chars = length;
    } else if (IsUtf8(instance)) {
        chars = CountUtf8(instance->widthTable, s, length);
    } else {
        chars = CountWithServices(instance, s, length);
    }
    *count = static_cast<unsigned int>(chars);
    return QLCS_OK;
}
