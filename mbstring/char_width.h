// Where a character begins and how many bytes it takes, for the character set
// of one instance. Every string function walks its string from a character
// start with these.
#ifndef QLCS_MBSTRING_CHAR_WIDTH_H
#define QLCS_MBSTRING_CHAR_WIDTH_H

#include "plugin/instance.h"

#include <stdint.h>

// One byte per character: no lead-byte test, no services call.
inline bool IsSingleByte(const _CSetInstance *instance)
{
    return static_cast<int16_t>(instance->maxBytes) == 1;
}

inline bool IsUtf8(const _CSetInstance *instance)
{
    return instance->charSetId == QLCS_CHARSET_UTF8;
}

// Continuation bytes 0x80-0xBF, 0xFE and 0xFF begin no UTF-8 character; every
// other byte does (five- and six-byte forms included).
inline int IsUtf8LeadByte(unsigned char b)
{
    return b < 0x80 || (b >= 0xC0 && b <= 0xFD);
}

// Width of a UTF-8 character by its first byte. The table holds 0 exactly for
// the bytes that are no lead byte, and those stand alone as one-byte
// characters; folding that into the lookup also keeps any width above 0.
inline unsigned Utf8Width(const unsigned char *widthTable, unsigned char b)
{
    unsigned width = widthTable[b];
    return width + (width == 0);
}

// Width of any other multibyte character: 2 for a lead byte, whatever
// maxBytes says, so a third byte of EUC-JP or LMBCS is read afresh as the
// start of the next character. Every call asks the services once: they own
// the lead bytes of the set, and nothing is cached.
inline unsigned ServicesWidth(const _CSetInstance *instance, unsigned char b)
{
    return instance->services->IsLeadByte(instance->services, b, instance->charSetId) != 0 ? 2u : 1u;
}

// Multibyte mode only: the number of bytes (1 to 6) of the character that
// begins with b.
inline unsigned CharWidth(const _CSetInstance *instance, unsigned char b)
{
    if (IsUtf8(instance)) {
        return Utf8Width(instance->widthTable, b);
    }
    return ServicesWidth(instance, b);
}

#endif
