// Widening of half-width katakana (0x8E k) in an EUC-JP string, in place or
// into a separate buffer.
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

// The step at the 0x8E at `read`, which has at least three bytes after it:
// the full-width form of the kana it begins (merged with a sound mark that
// follows and that the kana takes), or the 0x8E alone when no kana follows
// it, in which case the next byte is examined afresh. Writes at `write` no
// more than it reads; returns the bytes read and sets *written.
inline size_t WidenAt(const unsigned char *read, unsigned char *write, size_t *written)
{
    const unsigned kana = read[1];
    if (!IsHalfKana(kana)) {
        write[0] = read[0];
        *written = 1;
        return 1;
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
    *written = 2;
    return consumed;
}

// Copies from `read` up to the next 0x8E before windowEnd (or to windowEnd)
// into the separate buffer at `write`, sixteen bytes at a time where it can.
// Returns the bytes copied.
inline size_t CopyToShift(const unsigned char *read, unsigned char *write, const unsigned char *windowEnd)
{
    size_t done = 0;
#if defined(__SSE2__)
    // Loads stay before windowEnd, and so do the stores at the same offsets
    // of the output, which is as long as the input.
    const __m128i shiftByte = _mm_set1_epi8(static_cast<char>(kSingleShift2));
    while (windowEnd - (read + done) >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(read + done));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(write + done), v);
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, shiftByte)));
        if (found != 0) {
            return done + static_cast<size_t>(__builtin_ctz(found));
        }
        done += 16;
    }
#endif
    const size_t left = static_cast<size_t>(windowEnd - (read + done));
    const void *shift = memchr(read + done, kSingleShift2, left);
    const size_t count = shift != nullptr ? static_cast<size_t>(static_cast<const unsigned char *>(shift) - (read + done))
                                          : left;
    memcpy(write + done, read + done, count);
    return done + count;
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
        size_t written = 0;
        read += WidenAt(read, write, &written);
        write += written;
    }
    write = KeepBytes(write, read, static_cast<size_t>(end - read));
    *write = 0;
    return static_cast<size_t>(write - string);
}

size_t WidenHalfKanaInto(unsigned char *to, const unsigned char *from, size_t length)
{
    if (length < 4) {
        if (length != 0) {
            memcpy(to, from, length); // too short to hold a widened kana
        }
        to[length] = 0;
        return length;
    }
    const unsigned char *const end = from + length;
    const unsigned char *const windowEnd = end - 3;
    const unsigned char *read = from;
    unsigned char *write = to;
    // A merge may carry the read position up to three bytes past windowEnd.
    while (read < windowEnd) {
        const size_t copied = CopyToShift(read, write, windowEnd);
        read += copied;
        write += copied;
        if (read >= windowEnd) {
            break;
        }
        size_t written = 0;
        read += WidenAt(read, write, &written);
        write += written;
    }
    const size_t rest = static_cast<size_t>(end - read);
    memcpy(write, read, rest);
    write[rest] = 0;
    return static_cast<size_t>(write + rest - to);
}

} // namespace japanese

uint32_t euc_han2zen(unsigned char *string)
{
    return static_cast<uint32_t>(japanese::WidenHalfKana(string, strlen(reinterpret_cast<const char *>(string))));
}
