// The loop both converters share for runs of plain text: sixteen bytes at a
// time where the processor has SSE2 (whole blocks of ASCII or of two-byte
// characters), then ASCII eight bytes at a time and every other character
// through the converter's own one-character step. Both encodings give as
// many bytes as they take on such runs, so one limit bounds the input and
// the output.
#ifndef QLCS_JAPANESE_PLAIN_RUN_H
#define QLCS_JAPANESE_PLAIN_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace japanese {

// True when none of the eight bytes at p has its high bit set.
inline bool HasNoHighBit(const unsigned char *p)
{
    uint32_t a;
    uint32_t b;
    memcpy(&a, p, 4);
    memcpy(&b, p + 4, 4);
    return ((a | b) & 0x80808080u) == 0;
}

// Continues a run from `done` up to `limit` bytes. Character converts the one
// character at `in` when it fits in `limit` and returns its bytes, or 0 when
// what stands there needs the caller's full per-character steps. Returns the
// bytes done.
template <size_t (*Character)(const unsigned char *in, unsigned char *out, size_t limit)>
inline size_t ContinuePlainRun(const unsigned char *in, unsigned char *out, size_t limit, size_t done)
{
    while (done < limit) {
        if (in[done] < 0x80) {
            while (limit - done >= 8 && HasNoHighBit(in + done)) {
                memcpy(out + done, in + done, 8);
                done += 8;
            }
        }
        const size_t step = Character(in + done, out + done, limit - done);
        if (step == 0) {
            break;
        }
        done += step;
    }
    return done;
}

#if defined(__SSE2__)
// Bytes of v in low..high, as a mask of 16 bits.
inline unsigned BytesInRange(__m128i v, unsigned low, unsigned high)
{
    const __m128i above = _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(low))),
                                        _mm_set1_epi8(static_cast<char>(high - low)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())));
}

// Converts sixteen bytes at a time while at least sixteen are allowed:
// whole blocks of ASCII or of eight two-byte characters, else the ASCII or
// the whole characters that begin the block. PairLanes gives bit 2k when
// bytes 2k and 2k + 1 of the block form a character that ConvertBlock
// converts in its 16-bit lane k. Never writes a byte that is not output.
// Returns the bytes done; it stops where the slower steps must take over.
template <unsigned (*PairLanes)(__m128i), __m128i (*ConvertBlock)(__m128i)>
inline size_t WalkBlocks(const unsigned char *in, unsigned char *out, size_t limit)
{
    size_t done = 0;
    while (limit - done >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + done));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (high == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + done), v);
            done += 16;
            continue;
        }
        if ((high & 1) == 0) {
            const size_t ascii = static_cast<size_t>(__builtin_ctz(high));
            for (size_t i = 0; i < ascii; ++i) {
                out[done + i] = in[done + i];
            }
            done += ascii;
            continue;
        }
        const unsigned pairs = PairLanes(v) & 0x5555u;
        if (pairs == 0x5555u) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + done), ConvertBlock(v));
            done += 16;
            continue;
        }
        const size_t pairBytes = static_cast<size_t>(__builtin_ctz((~pairs & 0x5555u) | 0x10000u));
        if (pairBytes == 0) {
            break;
        }
        unsigned char converted[16];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(converted), ConvertBlock(v));
        memcpy(out + done, converted, pairBytes);
        done += pairBytes;
    }
    return done;
}
#endif

// The whole plain run at `in`, at most `limit` bytes: the block walker where
// there is one, then the eight-byte and one-character steps. Returns the
// bytes done.
#if defined(__SSE2__)
template <unsigned (*PairLanes)(__m128i), __m128i (*ConvertBlock)(__m128i),
          size_t (*Character)(const unsigned char *, unsigned char *, size_t)>
inline size_t ConvertPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
    const size_t done = WalkBlocks<PairLanes, ConvertBlock>(in, out, limit);
    return ContinuePlainRun<Character>(in, out, limit, done);
}
#else
template <size_t (*Character)(const unsigned char *, unsigned char *, size_t)>
inline size_t ConvertPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
    return ContinuePlainRun<Character>(in, out, limit, 0);
}
#endif

} // namespace japanese

#endif
