// Shift-JIS to EUC-JP: double-byte JIS X 0208 by arithmetic, half-width
// katakana widened on the way (with their sound marks merged), everything
// else passed through. Never writes past the capacity it is given.
#include <qlcs/japanese.h>

#include "kana_tables.h"

#include <string.h>

namespace {

inline bool IsSjisLead(unsigned b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

inline bool IsSjisTrail(unsigned b)
{
    return b >= 0x40 && b <= 0xFC;
}

// EUC-JP bytes of the JIS X 0208 character with Shift-JIS bytes s1 s2. Out
// of range pairs give whatever the arithmetic gives, in 16 bits, low 8 bits
// kept, as the kana merges rely on.
inline void WriteEucPair(unsigned char *out, unsigned s1, unsigned s2)
{
    const unsigned adjust = s2 < 0x9F ? 1 : 0;
    const unsigned rowOffset = s1 < 0xA0 ? 112 : 176;
    const unsigned cellOffset = adjust ? (s2 > 0x7F ? 32 : 31) : 126;
    const uint16_t j1 = static_cast<uint16_t>((s1 - rowOffset) * 2 - adjust);
    const uint16_t j2 = static_cast<uint16_t>(s2 - cellOffset);
    out[0] = static_cast<unsigned char>(j1 + 0x80);
    out[1] = static_cast<unsigned char>(j2 + 0x80);
}

inline bool HasNoHighBit(const unsigned char *p)
{
    uint32_t a;
    uint32_t b;
    memcpy(&a, p, 4);
    memcpy(&b, p + 4, 4);
    return ((a | b) & 0x80808080u) == 0;
}

// Converts the run of single bytes below 0x80 and well-formed double-byte
// characters at `in`, at most `limit` bytes (both give as many bytes as they
// take, so one limit bounds input and output). Returns the bytes done.
size_t ConvertPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
    size_t done = 0;
    while (done < limit) {
        const unsigned s1 = in[done];
        if (s1 < 0x80) {
            while (limit - done >= 8 && HasNoHighBit(in + done)) {
                memcpy(out + done, in + done, 8);
                done += 8;
            }
            while (done < limit && in[done] < 0x80) {
                out[done] = in[done];
                ++done;
            }
            continue;
        }
        if (!IsSjisLead(s1) || limit - done < 2 || !IsSjisTrail(in[done + 1])) {
            break;
        }
        WriteEucPair(out + done, s1, in[done + 1]);
        done += 2;
    }
    return done;
}

// Full-width Shift-JIS pair of the half-width kana at `in`, merged with a
// sound mark after it when the kana takes that mark. `in[1]` is always
// readable: past the last input byte lies the caller's terminator, which is
// no mark. Returns the input bytes used (1 or 2).
size_t WidenKana(const unsigned char *in, unsigned *lead, unsigned *trail)
{
    const unsigned kana = in[0];
    const unsigned mark = in[1];
    *lead = SJISZenKana[kana - kHalfKanaFirst][0];
    *trail = SJISZenKana[kana - kHalfKanaFirst][1];
    if (mark == kHalfVoicedMark && (TakesVoicedMarkByNextCell(kana) || kana == kHalfKanaU)) {
        if ((*trail >= 0x4A && *trail <= 0x67) || (*trail >= 0x6E && *trail <= 0x7A)) {
            *trail += 1;
        } else if (*lead == kSjisZenVu[0] && *trail == 0x45) {
            *trail = kSjisZenVu[1];
        }
        return 2;
    }
    if (mark == kHalfSemiVoicedMark && TakesSemiVoicedMark(kana) && *trail >= 0x6E && *trail <= 0x7A) {
        *trail += 2;
        return 2;
    }
    return 1;
}

} // namespace

short _shift2euc(tag_TPYAPIServices *, _CSetMapOut *result, unsigned char *input, uint32_t inputLength,
                 const unsigned char *)
{
    const unsigned char *in = input;
    const unsigned char *const end = input + inputLength;
    unsigned char *const start = result->buffer;
    unsigned char *out = start;
    const uint32_t capacity = result->length;
    const unsigned char *notFitting = nullptr; // first character whose output did not fit

    while (in < end) {
        const size_t room = capacity - static_cast<size_t>(out - start);
        const size_t left = static_cast<size_t>(end - in);
        const size_t done = ConvertPlainRun(in, out, room < left ? room : left);
        in += done;
        out += done;
        if (in >= end) {
            break;
        }

        const unsigned c1 = *in;
        unsigned char converted[2];
        size_t consumed = 1;
        size_t produced = 2;
        if (IsSjisLead(c1)) {
            if (end - in == 1) {
                in = end; // a lead byte that ends the input is dropped
                break;
            }
            const unsigned c2 = in[1];
            if (IsSjisTrail(c2)) {
                WriteEucPair(converted, c1, c2);
            } else {
                converted[0] = static_cast<unsigned char>(c1);
                converted[1] = static_cast<unsigned char>(c2);
            }
            consumed = 2;
        } else if (IsHalfKana(c1)) {
            unsigned lead;
            unsigned trail;
            consumed = WidenKana(in, &lead, &trail);
            WriteEucPair(converted, lead, trail);
        } else {
            converted[0] = static_cast<unsigned char>(c1);
            produced = 1;
        }
        if (produced > capacity - static_cast<size_t>(out - start)) {
            notFitting = in;
            break;
        }
        memcpy(out, converted, produced);
        out += produced;
        in += consumed;
    }

    short status = QLCS_OK;
    const bool terminatorFits = static_cast<size_t>(out - start) < capacity;
    if (notFitting != nullptr) {
        result->excess = static_cast<int32_t>(end - notFitting + 1);
        status = QLCS_CUT_SHORT;
    } else if (!terminatorFits) {
        result->excess = 1;
        status = QLCS_CUT_SHORT;
    }
    if (terminatorFits) {
        *out++ = 0;
    }
    result->length = static_cast<uint32_t>(out - start);
    return status;
}
