// Stepping through a string one character at a time from the host's
// iterator. Each call decodes at the stored position and never rescans from
// the start, so a whole walk costs one step per character.
#include <qlcs/mbstring.h>

#include "mbstring/counting.h"

#include <stdint.h>

// The character at it->position: its width (moving the position past it), 0
// at the terminator, -2 when the terminator cuts it short (moving the position
// onto the terminator, so that the next call returns 0). At the end of a
// single-byte string the code is left as it was.
short QLCSNextChar(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || it == nullptr || it->string == nullptr || code == nullptr) {
        return QLCS_FAILED;
    }
    const unsigned char *p = it->string + it->position;
    if (IsSingleByte(instance)) {
        if (*p == 0) {
            return 0;
        }
        *code = *p;
        it->position += 1;
        return 1;
    }
    uint16_t bytesRead = 0;
    uint32_t value;
    const int16_t result = DecodeChar(instance, p, &value, &bytesRead);
    *code = value;
    if (result != 0) {
        it->position += bytesRead;
    }
    return result;
}

// The character at it->position without moving: its width (1 in single-byte
// mode), 0 with the code 0 at the terminator, -2 for a character cut short.
short QLCSCurrChar(_CharSet *handle, _CSetStrIteratorRec *it, unsigned int *code)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || it == nullptr || it->string == nullptr || code == nullptr) {
        return QLCS_FAILED;
    }
    const unsigned char *p = it->string + it->position;
    short result = 1;
    if (IsSingleByte(instance)) {
        *code = *p;
    } else {
        uint16_t bytesRead = 0;
        uint32_t value;
        result = DecodeChar(instance, p, &value, &bytesRead);
        *code = value;
    }
    return *code == 0 ? 0 : result;
}
