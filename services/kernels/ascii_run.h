// qlutil: copying a run of ASCII bytes, 16 at a time, and finding the bytes
// that are not ASCII among 16 or 32. Both forms of each are always compiled (the
// SSE2 one where the compiler targets it), so that a test can hold them
// against each other on any machine.
#ifndef QLUTIL_ASCII_RUN_H
#define QLUTIL_ASCII_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qlutil {

// Copies fewer than 16 bytes: a call of memcpy costs more than the copy.
inline void CopyShort(const unsigned char *source, size_t length, unsigned char *target)
{
    if (length >= 8) {
        uint64_t head, tail;
        memcpy(&head, source, 8);
        memcpy(&tail, source + length - 8, 8);
        memcpy(target, &head, 8);
        memcpy(target + length - 8, &tail, 8);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        target[i] = source[i];
    }
}

// Copies the bytes below 0x80 at the start of source[0, length) to target
// and returns how many there were. Writes nothing past them.
inline size_t CopyAsciiRunPortable(const unsigned char *source, size_t length, unsigned char *target)
{
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    size_t done = 0;
    while (length - done >= 16) {
        uint64_t first, second;
        memcpy(&first, source + done, 8);
        memcpy(&second, source + done + 8, 8);
        if ((first | second) & kHighBits) {
            break;
        }
        memcpy(target + done, source + done, 16);
        done += 16;
    }
    while (done < length && source[done] < 0x80) {
        target[done] = source[done];
        ++done;
    }
    return done;
}

#if defined(__SSE2__)
inline size_t CopyAsciiRunSse2(const unsigned char *source, size_t length, unsigned char *target)
{
    size_t done = 0;
    while (length - done >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + done));
        const int high = _mm_movemask_epi8(block);
        if (high != 0) {
            const size_t run = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
            CopyShort(source + done, run, target + done);
            return done + run;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + done), block);
        done += 16;
    }
    while (done < length && source[done] < 0x80) {
        target[done] = source[done];
        ++done;
    }
    return done;
}
#endif

// The bytes at or above 0x80 among source[0, 16): bit i set for source[i].
// Portable: the high bit of each byte of a word gathered by one multiply
// (every product bit lands on a place of its own, so nothing carries).
inline unsigned HighBitsOfWord(uint64_t word)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word); // source[0] in the lowest byte
#endif
    return static_cast<unsigned>((((word & 0x8080808080808080u) >> 7) * 0x0102040810204080u) >> 56);
}

inline unsigned NonAsciiMask16Portable(const unsigned char *source)
{
    uint64_t first, second;
    memcpy(&first, source, 8);
    memcpy(&second, source + 8, 8);
    return HighBitsOfWord(first) | HighBitsOfWord(second) << 8;
}

#if defined(__SSE2__)
inline unsigned NonAsciiMask16Sse2(const unsigned char *source)
{
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source))));
}
#endif

inline unsigned NonAsciiMask16(const unsigned char *source)
{
#if defined(__SSE2__)
    return NonAsciiMask16Sse2(source);
#else
    return NonAsciiMask16Portable(source);
#endif
}

// The same among source[0, 32): bit i set for source[i].
inline uint32_t NonAsciiMask32Portable(const unsigned char *source)
{
    return NonAsciiMask16Portable(source) | uint32_t{NonAsciiMask16Portable(source + 16)} << 16;
}

#if defined(__SSE2__)
inline uint32_t NonAsciiMask32Sse2(const unsigned char *source)
{
    return NonAsciiMask16Sse2(source) | uint32_t{NonAsciiMask16Sse2(source + 16)} << 16;
}
#endif

inline uint32_t NonAsciiMask32(const unsigned char *source)
{
#if defined(__SSE2__)
    return NonAsciiMask32Sse2(source);
#else
    return NonAsciiMask32Portable(source);
#endif
}

inline size_t CopyAsciiRun(const unsigned char *source, size_t length, unsigned char *target)
{
#if defined(__SSE2__)
    return CopyAsciiRunSse2(source, length, target);
#else
    return CopyAsciiRunPortable(source, length, target);
#endif
}

// The same for printable ASCII (0x20-0x7E), for sets that move some of the
// controls.
inline bool IsPrintableAscii(unsigned char byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

inline size_t CopyPrintableRunPortable(const unsigned char *source, size_t length, unsigned char *target)
{
    size_t done = 0;
    while (done < length && IsPrintableAscii(source[done])) {
        target[done] = source[done];
        ++done;
    }
    return done;
}

#if defined(__SSE2__)
inline size_t CopyPrintableRunSse2(const unsigned char *source, size_t length, unsigned char *target)
{
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    size_t done = 0;
    while (length - done >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + done));
        // Signed compare: bytes 0x80-0xFF are negative, so below space too.
        const __m128i outside = _mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del));
        const int stops = _mm_movemask_epi8(outside);
        if (stops != 0) {
            const size_t run = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stops)));
            CopyShort(source + done, run, target + done);
            return done + run;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + done), block);
        done += 16;
    }
    return done + CopyPrintableRunPortable(source + done, length - done, target + done);
}
#endif

inline size_t CopyPrintableRun(const unsigned char *source, size_t length, unsigned char *target)
{
#if defined(__SSE2__)
    return CopyPrintableRunSse2(source, length, target);
#else
    return CopyPrintableRunPortable(source, length, target);
#endif
}

} // namespace qlutil

#endif
