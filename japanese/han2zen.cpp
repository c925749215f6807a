// Widening of half-width katakana (0x8E k) in an EUC-JP string, in place.
#include <qlcs/japanese.h>

#include "kana_tables.h"

#include <string.h>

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

} // namespace

uint32_t euc_han2zen(unsigned char *string)
{
    // Every step writes at most what it has read, so the bytes from the read
    // position to the terminator never change before they are read: the
    // length measured here holds for the whole pass.
    const size_t length = strlen(reinterpret_cast<const char *>(string));
    if (length < 4) {
        return static_cast<uint32_t>(length); // too short to hold a widened kana
    }
    const unsigned char *const end = string + length;
    // A kana is widened only when its 0x8E has at least three bytes after it;
    // one that begins in the last three bytes stays as it is.
    const unsigned char *const windowEnd = end - 3;

    const unsigned char *read = string;
    unsigned char *write = string;
    while (read < windowEnd) {
        const unsigned char *shift =
            static_cast<const unsigned char *>(memchr(read, kSingleShift2, static_cast<size_t>(windowEnd - read)));
        if (shift == nullptr) {
            break;
        }
        write = KeepBytes(write, read, static_cast<size_t>(shift - read));
        read = shift;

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
    return static_cast<uint32_t>(write - string);
}
