// The counting and decoding steps that the string functions share. Each takes
// the instance itself (the callers have reached it through the handle) and
// walks from a character start by the width rule; single-byte mode counts one
// byte per character and never asks the services.
#ifndef QLCS_MBSTRING_COUNTING_H
#define QLCS_MBSTRING_COUNTING_H

#include "mbstring/char_width.h"

#include <stdint.h>

// Bytes taken by the first `count` characters of s, or by all of s when it has
// fewer. A last character cut short by the terminator counts with its full
// width, so the result may pass the terminator by up to five bytes. In
// single-byte mode the count itself, even beyond the end of s.
uint32_t CharsToBytes(const _CSetInstance *instance, const unsigned char *s, uint32_t count);

// The largest character boundary of s, walking from its start, that is within
// both `limit` and the length of s: a character that straddles either is left
// out whole.
uint32_t ClampToCharBoundary(const _CSetInstance *instance, const unsigned char *s, uint32_t limit);

// Reads the character that starts at p. Returns its width with its code and
// byte count stored; 0 at the terminator, with the code 0 and the byte count
// left alone; -2 when the terminator cuts the character short, with the code
// of the bytes before it and their count. Multibyte mode only.
inline int16_t DecodeChar(const _CSetInstance *instance, const unsigned char *p, uint32_t *code, uint16_t *bytesRead)
{
    if (*p == 0) {
        *code = 0;
        return 0;
    }
    if (IsUtf8(instance) && *p < 0x80) {
        // The most common UTF-8 character, taken without the table.
        *code = *p;
        *bytesRead = 1;
        return 1;
    }
    const unsigned width = CharWidth(instance, *p);
    uint32_t value = 0;
    uint16_t k = 0;
    int16_t result = static_cast<int16_t>(width);
    for (; k < width; ++k) {
        if (p[k] == 0) {
            result = -2;
            break;
        }
        value = (value << 8) | p[k];
    }
    *bytesRead = k;
    *code = value;
    return result;
}

#endif
