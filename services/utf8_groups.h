// qlutil: four three-byte UTF-8 sequences in a row (CJK text), checked and
// decoded together. Both forms are always compiled, so that a test can hold
// them against each other on any machine.
#ifndef QLUTIL_UTF8_GROUPS_H
#define QLUTIL_UTF8_GROUPS_H

#include <stddef.h>
#include <stdint.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qlutil {

// How many bytes the group decoders read at p (they use the first 12).
constexpr size_t kGroupReadBytes = 16;

// True when p[0, 12) is four well-formed three-byte sequences (none overlong,
// none a surrogate); their code points are then in codePoints.
inline bool DecodeFourThreeBytePortable(const unsigned char *p, uint32_t codePoints[4])
{
    bool good = true;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned lead = p[3 * k], second = p[3 * k + 1], third = p[3 * k + 2];
        const uint32_t codePoint = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
        // & rather than &&: no branch per byte.
        good = good & ((lead & 0xF0) == 0xE0) & ((second & 0xC0) == 0x80) & ((third & 0xC0) == 0x80) &
               (codePoint >= 0x800) & ((codePoint & 0xF800) != 0xD800);
        codePoints[k] = codePoint;
    }
    return good;
}

#if defined(__SSE2__)
inline bool DecodeFourThreeByteSse2(const unsigned char *p, uint32_t codePoints[4])
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Sequence k's bytes in the low three bytes of 32-bit lane k, lead lowest.
    const __m128i lanes = _mm_unpacklo_epi64(_mm_unpacklo_epi32(x, _mm_srli_si128(x, 3)),
                                             _mm_unpacklo_epi32(_mm_srli_si128(x, 6), _mm_srli_si128(x, 9)));
    const __m128i form = _mm_cmpeq_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x00C0C0F0)),
                                         _mm_set1_epi32(0x008080E0));
    const __m128i codePoint = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x0F)), 12),
                     _mm_and_si128(_mm_srli_epi32(lanes, 2), _mm_set1_epi32(0xFC0))),
        _mm_and_si128(_mm_srli_epi32(lanes, 16), _mm_set1_epi32(0x3F)));
    // Code points are below 0x10000 here, so the signed compares are exact.
    const __m128i overlong = _mm_cmplt_epi32(codePoint, _mm_set1_epi32(0x800));
    const __m128i surrogate = _mm_cmpeq_epi32(_mm_and_si128(codePoint, _mm_set1_epi32(0xF800)),
                                              _mm_set1_epi32(0xD800));
    const __m128i good = _mm_andnot_si128(_mm_or_si128(overlong, surrogate), form);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(codePoints), codePoint);
    return _mm_movemask_epi8(good) == 0xFFFF;
}
#endif

inline bool DecodeFourThreeByte(const unsigned char *p, uint32_t codePoints[4])
{
#if defined(__SSE2__)
    return DecodeFourThreeByteSse2(p, codePoints);
#else
    return DecodeFourThreeBytePortable(p, codePoints);
#endif
}

} // namespace qlutil

#endif
