#include "mbstring/counting.h"

#include <stddef.h>
#include <string.h>

namespace {

// No character is wider than this; it bounds how much of a string a count of
// characters can reach.
constexpr size_t kWidestChar = 6;

} // namespace

uint32_t CharsToBytes(const _CSetInstance *instance, const unsigned char *s, uint32_t count)
{
    if (IsSingleByte(instance)) {
        return count;
    }
    // `count` characters never reach past count * kWidestChar bytes, so the
    // length is needed only that far: a short count on a long string stays
    // cheap.
    size_t reach;
    if (__builtin_mul_overflow(static_cast<size_t>(count), kWidestChar, &reach)) {
        reach = SIZE_MAX;
    }
    const size_t length = strnlen(reinterpret_cast<const char *>(s), reach);
    size_t bytes = 0;
    for (uint32_t chars = 0; chars < count && bytes < length; ++chars) {
        bytes += CharWidth(instance, s[bytes]);
    }
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

uint32_t ClampToCharBoundary(const _CSetInstance *instance, const unsigned char *s, uint32_t limit)
{
    const size_t length = strnlen(reinterpret_cast<const char *>(s), limit);
    if (IsSingleByte(instance)) {
        return static_cast<uint32_t>(length);
    }
    size_t pos = 0;
    unsigned width = 0;
    while (pos < length) {
        width = CharWidth(instance, s[pos]);
        pos += width;
    }
    if (pos > length) {
        pos -= width;
    }
    return static_cast<uint32_t>(pos);
}
