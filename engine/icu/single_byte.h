// Single-byte sets between themselves and UTF-8 without ICU's per-call
// frame: the set's two tables read from its ICU converter once (every byte
// to Unicode, every BMP code point back to a byte), and loops that convert
// runs of ordinary characters through them. Only what the tables answer
// for certain is converted here; anything else (a byte without a
// character, a code point the set lacks or beyond the BMP, UTF-8 that is
// not well formed or cut off) is left to ICU's converter, which places and
// handles it, so that the results stay exactly ICU's.
#ifndef QLCS_ENGINE_ICU_SINGLE_BYTE_H
#define QLCS_ENGINE_ICU_SINGLE_BYTE_H

#include <unicode/ucnv.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include <memory>

namespace qlcs_engine {
namespace single_byte {

// A set's tables. Each set's are built once per process, at first use, and
// shared (read only) by every converter that opens it.
struct Tables {
    // Reading: the UTF-8 of each byte's character, 0 to 3 bytes (0: a byte
    // this table does not answer for).
    uint8_t utf8[256][4];
    uint8_t utf8Length[256];
    // The same where the character is one UTF-8 byte (below 0x80); 0x80
    // for every other byte. Sets whose ASCII is not at ASCII's bytes
    // (EBCDIC) read eight bytes at a time through it.
    uint8_t oneByte[256];
    // Writing: each BMP code point's byte, by pages of 256 (page k holds
    // U+kk00 to U+kkFF); -1: none here.
    int16_t pageOf[256];   // the page's number in pages, or -1 for a page with no byte
    const int16_t *pages;  // the pages that hold a byte, 256 entries each
    int16_t low[0x800];    // the same for U+0000-U+07FF, by code point: one- and two-byte UTF-8
    bool asciiReads;       // 0x00-0x7F read as themselves
    bool asciiWrites;      // U+0000-U+007F written as themselves
    bool writes;           // no sequence of code points maps to a byte (else writing is left to ICU)
    uint8_t lineFeed;      // the one byte read here as U+000A
    bool hasLineFeed;

    int Byte(uint32_t codePoint) const
    {
        const int page = pageOf[codePoint >> 8];
        return page < 0 ? -1 : pages[size_t(page) * 256 + (codePoint & 0xFF)];
    }
};

// The tables of ICU's converter `name` when it is a single-byte set, or
// null; with `writing`, the table that writes it too (which takes ICU a
// pass over the BMP to make). `swapsControls`: the engine reads the
// converter's U+001C, U+007F and U+001A as 0x1A, 0x1C and 0x7F (and writes
// them back so); the tables say what the engine reads and writes.
const Tables *For(const char *name, bool swapsControls, bool writing);

// What a loop converted: the input bytes taken, the bytes written and the
// line feeds among them.
struct Run {
    size_t taken;
    size_t written;
    uint64_t lines;
};

// Reads src[0, n) into UTF-8 at out (room for 3 bytes a byte and one more)
// up to a byte the tables do not answer for.
Run Read(const Tables &tables, const uint8_t *src, size_t n, uint8_t *out);

// Writes UTF-8 src[0, n) as the set's bytes at out (room for a byte a
// byte) up to a character the tables do not answer for: UTF-8 that is not
// well formed or is cut off, a code point beyond the BMP or one the set
// lacks.
Run Write(const Tables &tables, const uint8_t *src, size_t n, uint8_t *out);

// Shared by the loops of the table-driven sets.

// ICU's IBM PC code pages read 0x1A, 0x1C and 0x7F as U+001C, U+007F and
// U+001A: what the engine reads such a unit as, and what it gives ICU to
// write a unit.
inline UChar ReadControl(UChar unit) { return unit == 0x1C ? 0x1A : unit == 0x7F ? 0x1C : unit == 0x1A ? 0x7F : unit; }
inline UChar WrittenControl(UChar unit) { return unit == 0x1A ? 0x1C : unit == 0x1C ? 0x7F : unit == 0x7F ? 0x1A : unit; }

// Whether ICU's converter maps a sequence of code points to bytes (its
// extension tables may): writing code point by code point would then differ.
bool MapsSequences(UConverter *converter);

// Every BMP code point (surrogates aside), in order into *all, written
// through `converter` in one call that skips those it has no bytes for (at
// most `most` bytes each): *bytes what it wrote, *offsets for each byte the
// index in *all of its code point. False if ICU fails.
bool WriteEveryBmpCodePoint(UConverter *converter, size_t most, std::vector<UChar> *all, std::vector<char> *bytes,
                            std::vector<int32_t> *offsets);

// How many of a word's eight bytes are line feeds.
inline uint64_t LineFeeds(uint64_t word)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t x = word ^ 0x0A0A0A0A0A0A0A0Aull; // zero where a line feed is
    const uint64_t ones = (~(((x & kLow7) + kLow7) | x) & 0x8080808080808080ull) >> 7;
    return (ones * 0x0101010101010101ull) >> 56;
}

// Copies the ASCII at src[i] to *out eight bytes at a time, as far as
// whole words of it go; returns where it stopped and adds the line feeds.
inline __attribute__((always_inline)) size_t CopyAscii(const uint8_t *src, size_t i, size_t n, uint8_t **out, uint64_t *lines)
{
    uint8_t *o = *out;
    while (i + 8 <= n) {
        uint64_t word;
        memcpy(&word, src + i, 8);
        if ((word & 0x8080808080808080ull) != 0) {
            break;
        }
        memcpy(o, &word, 8);
        *lines += LineFeeds(word);
        i += 8;
        o += 8;
    }
    *out = o;
    return i;
}

// The code point of the well-formed UTF-8 character of the BMP at src[i]
// (i < n) and its length; 0 for anything else (not well formed, cut off
// at n, or four bytes long).
inline __attribute__((always_inline)) size_t NextBmp(const uint8_t *src, size_t i, size_t n, uint32_t *codePoint)
{
    const uint8_t lead = src[i];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (i + 1 >= n || (src[i + 1] & 0xC0) != 0x80) {
            return 0;
        }
        *codePoint = uint32_t(lead & 0x1F) << 6 | (src[i + 1] & 0x3F);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (i + 2 >= n) {
            return 0;
        }
        const uint8_t second = src[i + 1];
        const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        const uint8_t high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        if (second < low || second > high || (src[i + 2] & 0xC0) != 0x80) {
            return 0;
        }
        *codePoint = uint32_t(lead & 0x0F) << 12 | uint32_t(second & 0x3F) << 6 | (src[i + 2] & 0x3F);
        return 3;
    }
    return 0;
}

} // namespace single_byte
} // namespace qlcs_engine

#endif // QLCS_ENGINE_ICU_SINGLE_BYTE_H
