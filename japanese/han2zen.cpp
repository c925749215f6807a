// Widening of half-width katakana (0x8E k) in an EUC-JP string, in place.
#include <qlcs/japanese.h>

#include "convert.h"
#include "kana_tables.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kSingleShift2 = 0x8E;

// Moves the unchanged bytes [from, from + count) down to `to` (to <= from).
inline unsigned char *KeepBytes(unsigned char *to, const unsigned char *from, size_t count)
{
    if (to != from) {
        memmove(to, from, count);
    }
    return to + count;
}

// Moves on to the next 0x8E that lies before windowEnd, moving the bytes
// passed over down to the write position. True with *read at that 0x8E;
// false when there is none, with every byte before *read moved. Until a
// merge has shortened the string nothing needs moving and memchr alone
// scans; after that the bytes are moved sixteen at a time in the same pass
// that looks at them.
inline bool SeekShift(const unsigned char **read, unsigned char **write, const unsigned char *windowEnd,
                      const unsigned char *end)
{
    if (*read >= windowEnd) {
        return false;
    }
    if (*write == *read) {
        const void *shift = memchr(*read, kSingleShift2, static_cast<size_t>(windowEnd - *read));
        *read = shift != nullptr ? static_cast<const unsigned char *>(shift) : windowEnd;
        *write = const_cast<unsigned char *>(*read);
        return shift != nullptr;
    }
#if defined(__SSE2__)
    // Loads stay before the terminator. A store of sixteen bytes must not
    // reach input not yet read: with no 0x8E in the block all of it has
    // been read; with one at offset k the store is still safe when the
    // write position trails by sixteen or more (its bytes past k are
    // overwritten by later output).
    const __m128i shiftByte = _mm_set1_epi8(static_cast<char>(kSingleShift2));
    while (*read < windowEnd && end - *read >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(*read));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, shiftByte)));
        if (found == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(*write), v);
            *read += 16;
            *write += 16;
            continue;
        }
        if (*read - *write < 16) {
            break;
        }
        const unsigned offset = static_cast<unsigned>(__builtin_ctz(found));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(*write), v);
        *read += offset;
        *write += offset;
        return *read < windowEnd;
    }
    if (*read >= windowEnd) {
        return false;
    }
#else
    (void)end;
#endif
    const void *shift = memchr(*read, kSingleShift2, static_cast<size_t>(windowEnd - *read));
    const unsigned char *stop = shift != nullptr ? static_cast<const unsigned char *>(shift) : windowEnd;
    *write = KeepBytes(*write, *read, static_cast<size_t>(stop - *read));
    *read = stop;
    return shift != nullptr;
}

} // namespace

namespace japanese {

size_t WidenHalfKana(unsigned char *string, size_t length)
{
    // Every step writes at most what it has read, so the bytes from the read
    // position to the terminator never change before they are read: the
    // length given holds for the whole pass.
    if (length < 4) {
        return length; // too short to hold a widened kana
    }
    const unsigned char *const end = string + length;
    // A kana is widened only when its 0x8E has at least three bytes after it;
    // one that begins in the last three bytes stays as it is.
    const unsigned char *const windowEnd = end - 3;

    const unsigned char *read = string;
    unsigned char *write = string;
    while (SeekShift(&read, &write, windowEnd, end)) {
        const unsigned kana = read[1];
        if (!IsHalfKana(kana)) {
            *write++ = *read++; // a stray 0x8E; the next byte is examined afresh
            continue;
        }
        unsigned char lead = EUCZenKana[kana - kHalfKanaFirst][0];
        unsigned char trail = EUCZenKana[kana - kHalfKanaFirst][1];
        size_t consumed = 2;
        if (read[2] == kSingleShift2) {
            const unsigned mark = read[3];
            if (mark == kHalfVoicedMark && TakesVoicedMarkByNextCell(kana)) {
                trail = static_cast<unsigned char>(trail + 1);
                consumed = 4;
            } else if (mark == kHalfVoicedMark && kana == kHalfKanaU) {
                lead = kEucZenVu[0];
                trail = kEucZenVu[1];
                consumed = 4;
            } else if (mark == kHalfSemiVoicedMark && TakesSemiVoicedMark(kana)) {
                trail = static_cast<unsigned char>(trail + 2);
                consumed = 4;
            }
        }
        write[0] = lead;
        write[1] = trail;
        write += 2;
        read += consumed;
    }
    write = KeepBytes(write, read, static_cast<size_t>(end - read));
    *write = 0;
    return static_cast<size_t>(write - string);
}

} // namespace japanese

uint32_t euc_han2zen(unsigned char *string)
{
    return static_cast<uint32_t>(japanese::WidenHalfKana(string, strlen(reinterpret_cast<const char *>(string))));
}
