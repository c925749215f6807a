// The character count of a string.
#include <qlcs/mbstring.h>

#include "mbstring/char_width.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

// Eight bytes at once: when none has its top bit set they are eight
// characters of one byte in every UTF-8 walk, so the walk may take them in one
// step. The caller makes sure that all eight lie before the terminator.
bool EightAsciiBytes(const unsigned char *p)
{
    uint64_t word;
    memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ull) == 0;
}

size_t CountUtf8(const unsigned char *widthTable, const unsigned char *s, size_t length)
{
    size_t count = 0;
    size_t pos = 0;
    while (pos < length) {
        if (length - pos >= 8 && EightAsciiBytes(s + pos)) {
            pos += 8;
            count += 8;
            continue;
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
    if (instance == nullptr) {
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
