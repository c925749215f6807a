// Bounded copy and append that never split a character. The limits are
// measured by the counting steps; the bytes are moved by the standard memcpy,
// memset, strncpy and strncat, so padding and missing terminators are
// exactly theirs.
#include <qlcs/mbstring.h>

#include "mbstring/counting.h"

#include <stdint.h>
#include <string.h>

namespace {

// Largest count that the signed 16-bit result of "charncpy" can carry.
constexpr uint32_t kLargestShortCount = 32767;

const char *AsChars(const unsigned char *s)
{
    return reinterpret_cast<const char *>(s);
}

char *AsChars(unsigned char *s)
{
    return reinterpret_cast<char *>(s);
}

} // namespace

// n is the size of dest. A source shorter than n arrives whole and terminated,
// the rest of the n bytes zeroed; a longer one gives its whole characters
// within n bytes, unterminated, and leaves the bytes after them as they were.
short QLCSStrncpy(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || dest == nullptr || src == nullptr) {
        return QLCS_FAILED;
    }
    // The zero-fill is due when n passes the source's full length by a
    // positive signed 32-bit difference; the length is needed only up to n.
    const size_t length = strnlen(AsChars(src), n);
    const bool zeroFill = length < n && n - length <= INT32_MAX;
    const uint32_t kept = ClampToCharBoundary(instance, src, n);
    memcpy(dest, src, kept);
    if (zeroFill) {
        memset(dest + kept, 0, n - kept);
    }
    return QLCS_OK;
}

// n limits the bytes taken from src; dest needs room for its own length plus
// those bytes plus a terminator.
short QLCSStrncat(_CharSet *handle, unsigned char *dest, const unsigned char *src, unsigned int n)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || dest == nullptr || src == nullptr) {
        return QLCS_FAILED;
    }
    const uint32_t kept = ClampToCharBoundary(instance, src, n);
    strncat(AsChars(dest), AsChars(src), kept);
    return QLCS_OK;
}

// Copies the first m characters without a terminator, and returns their byte
// count (32767 for any larger count, all bytes still copied). A last character
// cut short by the source's terminator gets its missing bytes as zeros; in
// single-byte mode this is strncpy(dest, src, m) exactly.
short QLCSCharncpy(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || dest == nullptr || src == nullptr) {
        return QLCS_FAILED;
    }
    const uint32_t bytes = CharsToBytes(instance, src, m);
    if (bytes == 0) {
        return 0;
    }
    strncpy(AsChars(dest), AsChars(src), bytes);
    return static_cast<short>(bytes > kLargestShortCount ? kLargestShortCount : bytes);
}

// Appends the first m characters of src and a terminator.
short QLCSCharncat(_CharSet *handle, unsigned char *dest, unsigned char *src, unsigned int m)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || dest == nullptr || src == nullptr) {
        return QLCS_FAILED;
    }
    const uint32_t bytes = CharsToBytes(instance, src, m);
    if (bytes != 0) {
        strncat(AsChars(dest), AsChars(src), bytes);
    }
    return QLCS_OK;
}

// Appends the character whose code is given, most significant byte first, so
// that a code read by "nextchar" or a search is written back as the same
// bytes. Zero bytes of the code are skipped wherever they stand; only the
// maxBytes low bytes count (4 at most).
short QLCSCharcat(_CharSet *handle, unsigned char *s, uint32_t code)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || s == nullptr) {
        return QLCS_FAILED;
    }
    unsigned char *end = s + strlen(AsChars(s));
    if (IsSingleByte(instance)) {
        end[0] = static_cast<unsigned char>(code);
        end[1] = 0;
        return QLCS_OK;
    }
    int byteCount = static_cast<int16_t>(instance->maxBytes);
    if (byteCount > 4) {
        byteCount = 4;
    }
    for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8) {
        const unsigned char b = static_cast<unsigned char>(code >> shift);
        if (b != 0) {
            *end++ = b;
        }
    }
    *end = 0;
    return QLCS_OK;
}
