// Double-byte sets (one or two bytes a character, no state: the Japanese,
// Chinese and Korean code pages, GB 18030 and EUC-TW) between themselves
// and UTF-8 without ICU's per-call frame: tables read from the set's ICU
// converter once (each single byte and each lead and trail to Unicode,
// each BMP code point back to its bytes), and loops that convert runs of
// the characters they answer for. GB 18030's four-byte sequences map to
// Unicode by ranges of consecutive characters, and EUC-TW's four-byte form
// is a plane byte and a pair: both are read from ICU's converter too.
// Anything else (bytes without a character, a code point the set lacks,
// UTF-8 that is not well formed) is left to ICU's converter, which places
// and handles it.
#ifndef QLCS_ENGINE_ICU_DOUBLE_BYTE_H
#define QLCS_ENGINE_ICU_DOUBLE_BYTE_H

#include "single_byte.h"

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace double_byte {

constexpr uint16_t kNone = 0xFFFF; // a cell these tables do not answer for

// A run of consecutive four-byte sequences (by their number: the first,
// 81 30 81 30, is 0) that read as consecutive code points.
struct Range {
    uint32_t first; // the first sequence's number, or the first code point
    uint32_t last;  // the last of them
    uint32_t to;    // what `first` converts to
};

struct Tables {
    uint16_t single[256];  // the code point of a byte alone, or kNone
    int16_t rowOf[256];    // a lead byte's row in rows, or -1
    const uint16_t *rows;  // 256 code points a row, by trail byte (kNone: none)
    // Reading: the same as UTF-8, four bytes a cell: up to three bytes of
    // UTF-8 and their number last (0: none here).
    uint8_t singleUtf8[256][4];
    const uint8_t (*rowsUtf8)[4];
    // GB 18030's four-byte sequences of the BMP: by sequence number to read
    // (sorted), by code point to write (sorted); and whether those beyond
    // the BMP are U+10000 on from 90 30 81 30, one after another.
    bool fourByte;
    const Range *readRanges;
    size_t readRangeCount;
    const Range *writeRanges;
    size_t writeRangeCount;
    bool linearBeyondBmp;
    // Sets whose four-byte form is a byte of its own, a plane and a pair
    // (EUC-TW: 8E, A1-B0, then a pair as in the two-byte form): that byte
    // (-1: none), each second byte's plane (-1: none), and each plane's
    // rows in rows by lead (-1: none). Writing: each BMP code point's four
    // bytes, first byte highest (0: none), when any is written so.
    int quadLead;
    int16_t planeOf[256];
    const int16_t *planeRows;
    const uint32_t *quads;
    // Writing: each BMP code point's bytes, by pages of 256; 0: none here,
    // else the byte alone (0x100 | byte) or the pair (lead << 8 | trail).
    int16_t pageOf[256];
    const uint16_t *pages;
    const uint16_t *flat; // the same by code point, all 65536 (null: not written here)
    bool writes;
    bool asciiReads;  // 0x00-0x7F read as themselves
    bool asciiWrites; // U+0000-U+007F written as themselves

    uint16_t Bytes(uint32_t codePoint) const
    {
        return flat == nullptr ? 0 : flat[codePoint];
    }
};

// The tables of ICU's converter `name` when it is such a set, or null;
// with `writing`, the table that writes it too. `swapsControls` as for
// single-byte sets.
const Tables *For(const char *name, bool swapsControls, bool writing);

// Reads src[0, n) into UTF-8 at out (room for 3 bytes a byte and one more)
// up to bytes the tables do not answer for (a lead byte at the end among
// them, which ICU then holds for the next piece).
single_byte::Run Read(const Tables &tables, const uint8_t *src, size_t n, uint8_t *out);

// Writes UTF-8 src[0, n) as the set's bytes at out (room for two bytes a
// byte: GB 18030 writes some two-byte UTF-8 as four bytes) up to a
// character the tables do not answer for.
single_byte::Run Write(const Tables &tables, const uint8_t *src, size_t n, uint8_t *out);

} // namespace double_byte
} // namespace qlcs_engine

#endif // QLCS_ENGINE_ICU_DOUBLE_BYTE_H
