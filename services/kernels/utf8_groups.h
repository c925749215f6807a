// qlutil: three-byte UTF-8 sequences in a row (CJK text), checked and
// decoded together: four at a time (portable, SSE2) or five (SSSE3, with a
// byte shuffle); and how many sequences of one length follow each other.
// Every form the compiler can build is always compiled, so that a test can
// hold them against each other; the SSSE3 form carries its own target
// attribute and is called only where the processor has it.
#ifndef QLUTIL_UTF8_GROUPS_H
#define QLUTIL_UTF8_GROUPS_H

#include "../../byterules/scalar_codec.h"

#include <stddef.h>
#include <stdint.h>

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#define QLUTIL_X86_FORMS 1
#include <immintrin.h>
#endif

namespace qlutil {

// The form of `count` UTF-8 sequences of `length` bytes (2 or 3) in a row,
// as eight bytes from byte `start` in a little-endian word: the bits that
// are fixed (the lead's top bits, 10 in each continuation) and their value.
constexpr uint64_t FormWord(unsigned length, unsigned count, unsigned start, bool value)
{
    uint64_t word = 0;
    for (unsigned b = 0; b < 8; ++b) {
        const unsigned i = start + b;
        unsigned byte = 0;
        if (i < length * count) {
            const bool lead = i % length == 0;
            byte = value ? (lead ? (length == 2 ? 0xC0 : 0xE0) : 0x80) : (lead ? (length == 2 ? 0xE0 : 0xF0) : 0xC0);
        }
        word |= uint64_t{byte} << (8 * b);
    }
    return word;
}

// How many bytes the group decoders and HasForms read at p.
constexpr size_t kGroupReadBytes = 16;

// Whether `count` sequences of the form of `length` bytes (2 or 3) follow
// each other at p (a lead of that length, then continuations). Reads 16
// bytes. The form says nothing of overlong forms and surrogates.
template <unsigned Length, unsigned Count>
inline bool HasForms(const unsigned char *p)
{
    static_assert(Length * Count <= 16, "the form is read from 16 bytes");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t low, high = 0;
    memcpy(&low, p, 8);
    if (Length * Count > 8) {
        memcpy(&high, p + 8, 8);
    }
    // One test for both words: the bits that differ from the form.
    return (((low & FormWord(Length, Count, 0, false)) ^ FormWord(Length, Count, 0, true)) |
            ((high & FormWord(Length, Count, 8, false)) ^ FormWord(Length, Count, 8, true))) == 0;
#else
    for (unsigned k = 0; k < Count; ++k) {
        const unsigned char *s = p + Length * k;
        if ((s[0] & (Length == 2 ? 0xE0 : 0xF0)) != (Length == 2 ? 0xC0 : 0xE0)) {
            return false;
        }
        for (unsigned i = 1; i < Length; ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                return false;
            }
        }
    }
    return true;
#endif
}

// The byte at the place of each of `count` two-byte leads in a little-endian word.
constexpr uint64_t AtEveryLead(unsigned count, uint64_t byte)
{
    uint64_t word = 0;
    for (unsigned k = 0; k < count; ++k) {
        word |= byte << (16 * k);
    }
    return word;
}

// Whether `count` two-byte sequences (count <= 4) follow each other at p,
// none of them overlong (a lead of 0xC0 or 0xC1): their values are then
// characters. Reads 8 bytes.
template <unsigned Count>
inline bool HasWholeTwoByte(const unsigned char *p)
{
    static_assert(Count <= 4, "read from 8 bytes");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t word;
    memcpy(&word, p, 8);
    // A lead's bits 1-4 are not all 0: added to 0x7F, they reach bit 7 (and
    // never carry into the next byte).
    constexpr uint64_t kLeadBits = AtEveryLead(Count, 0x1E);
    constexpr uint64_t kSeven = AtEveryLead(Count, 0x7F);
    constexpr uint64_t kBit7 = AtEveryLead(Count, 0x80);
    return (((word & FormWord(2, Count, 0, false)) ^ FormWord(2, Count, 0, true)) |
            ((((word & kLeadBits) + kSeven) & kBit7) ^ kBit7)) == 0;
#else
    return HasForms<2, Count>(p) && [p] {
        for (unsigned k = 0; k < Count; ++k) {
            if (p[2 * k] < 0xC2) {
                return false;
            }
        }
        return true;
    }();
#endif
}

// True when p[0, 12) is four well-formed three-byte sequences (none overlong,
// none a surrogate); their code points are then in codePoints.
inline bool DecodeFourThreeBytePortable(const unsigned char *p, uint32_t codePoints[4])
{
    bool good = true;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned char *sequence = p + 3 * k;
        const uint32_t codePoint = codec::Utf8ThreeByteValue(sequence);
        // & rather than &&: no branch per byte.
        good = good & ((sequence[0] & 0xF0) == 0xE0) & ((sequence[1] & 0xC0) == 0x80) &
               ((sequence[2] & 0xC0) == 0x80) & (codePoint >= 0x800) & ((codePoint & 0xF800) != 0xD800);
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

#if defined(QLUTIL_X86_FORMS)
// True when p[0, 15) is five well-formed three-byte sequences; their code
// points are then in codePoints[0, 5) (the other three lanes are 0). Reads
// 16 bytes. One shuffle gathers the leads, one the continuations, as 16-bit
// lanes; a multiply-add joins each pair of continuations.
__attribute__((target("ssse3"))) inline bool DecodeFiveThreeByteSsse3(const unsigned char *p,
                                                                       uint16_t codePoints[8])
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i formMask = _mm_set_epi64x(static_cast<long long>(FormWord(3, 5, 8, false)),
                                            static_cast<long long>(FormWord(3, 5, 0, false)));
    const __m128i formValue = _mm_set_epi64x(static_cast<long long>(FormWord(3, 5, 8, true)),
                                             static_cast<long long>(FormWord(3, 5, 0, true)));
    const __m128i form = _mm_cmpeq_epi8(_mm_and_si128(x, formMask), formValue);
    // Lane k: the lead of sequence k in its low byte; then its second byte
    // high and its third low.
    const __m128i leads = _mm_shuffle_epi8(x, _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1));
    const __m128i trails = _mm_shuffle_epi8(x, _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1));
    // third * 1 + second * 64, of their low six bits each.
    const __m128i low12 = _mm_maddubs_epi16(_mm_and_si128(trails, _mm_set1_epi8(0x3F)), _mm_set1_epi16(0x4001));
    const __m128i codePoint = _mm_or_si128(low12, _mm_slli_epi16(_mm_and_si128(leads, _mm_set1_epi16(0x0F)), 12));
    // Overlong (top five bits 0) or a surrogate (top five bits 11011).
    const __m128i top = _mm_and_si128(codePoint, _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i bad = _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                                     _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(codePoints), codePoint);
    return (_mm_movemask_epi8(form) & 0x7FFF) == 0x7FFF && (_mm_movemask_epi8(bad) & 0x03FF) == 0;
}
#endif

#if defined(QLUTIL_X86_FORMS)
// Ten three-byte sequences, as two groups of five (p[0, 15) and p[15, 30))
// in the two halves of an AVX2 register, each read as the SSSE3 form reads
// its five. Returns how many of the two groups, in order, are five
// well-formed sequences: their code points are then in codePoints[0, 5)
// and codePoints[8, 13). Reads 31 bytes.
__attribute__((target("avx2"))) inline unsigned DecodeTenThreeByteAvx2(const unsigned char *p,
                                                                        uint16_t codePoints[16])
{
    const __m256i x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 15)), 1);
    const __m256i formMask = _mm256_set_epi64x(
        static_cast<long long>(FormWord(3, 5, 8, false)), static_cast<long long>(FormWord(3, 5, 0, false)),
        static_cast<long long>(FormWord(3, 5, 8, false)), static_cast<long long>(FormWord(3, 5, 0, false)));
    const __m256i formValue = _mm256_set_epi64x(
        static_cast<long long>(FormWord(3, 5, 8, true)), static_cast<long long>(FormWord(3, 5, 0, true)),
        static_cast<long long>(FormWord(3, 5, 8, true)), static_cast<long long>(FormWord(3, 5, 0, true)));
    const __m256i form = _mm256_cmpeq_epi8(_mm256_and_si256(x, formMask), formValue);
    const __m256i leads = _mm256_shuffle_epi8(
        x, _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1, 0, -1, 3, -1, 6, -1, 9, -1, 12,
                            -1, -1, -1, -1, -1, -1, -1));
    const __m256i trails = _mm256_shuffle_epi8(
        x, _mm256_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1, 2, 1, 5, 4, 8, 7, 11, 10, 14, 13,
                            -1, -1, -1, -1, -1, -1));
    const __m256i low12 =
        _mm256_maddubs_epi16(_mm256_and_si256(trails, _mm256_set1_epi8(0x3F)), _mm256_set1_epi16(0x4001));
    const __m256i codePoint =
        _mm256_or_si256(low12, _mm256_slli_epi16(_mm256_and_si256(leads, _mm256_set1_epi16(0x0F)), 12));
    const __m256i top = _mm256_and_si256(codePoint, _mm256_set1_epi16(static_cast<short>(0xF800)));
    const __m256i bad = _mm256_or_si256(_mm256_cmpeq_epi16(top, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi16(top, _mm256_set1_epi16(static_cast<short>(0xD800))));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(codePoints), codePoint);
    const unsigned formBits = static_cast<unsigned>(_mm256_movemask_epi8(form));
    const unsigned badBits = static_cast<unsigned>(_mm256_movemask_epi8(bad));
    const bool first = (formBits & 0x7FFF) == 0x7FFF && (badBits & 0x03FF) == 0;
    const bool second = (formBits & 0x7FFF0000u) == 0x7FFF0000u && (badBits & 0x03FF0000u) == 0;
    return first ? 1u + second : 0u;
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
