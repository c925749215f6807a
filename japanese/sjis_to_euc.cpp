// Shift-JIS to EUC-JP: double-byte JIS X 0208 by arithmetic, half-width
// katakana widened on the way (with their sound marks merged), everything
// else passed through. Never writes past the capacity it is given.
#include <qlcs/japanese.h>

#include "conversion.h"
#include "kana_tables.h"
#include "plain_run.h"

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

// One byte below 0x80 or one well-formed double-byte character, if that is
// what stands at `in` and it fits in `limit`; returns the bytes done (0:
// neither).
inline size_t ConvertPlainCharacter(const unsigned char *in, unsigned char *out, size_t limit)
{
    if (limit == 0) {
        return 0;
    }
    const unsigned s1 = in[0];
    if (s1 < 0x80) {
        out[0] = static_cast<unsigned char>(s1);
        return 1;
    }
    if (!IsSjisLead(s1) || limit < 2 || !IsSjisTrail(in[1])) {
        return 0;
    }
    WriteEucPair(out, s1, in[1]);
    return 2;
}

#if defined(__SSE2__)
// Lanes of sixteen bytes that hold a lead byte and a trail byte.
inline unsigned DoubleByteLanes(__m128i v)
{
    const unsigned lead = japanese::BytesInRange(v, 0x81, 0x9F) | japanese::BytesInRange(v, 0xE0, 0xEF);
    const unsigned trail = japanese::BytesInRange(v, 0x40, 0xFC);
    return lead & (trail >> 1);
}

// EUC-JP of sixteen bytes taken as eight Shift-JIS pairs (meaningful in the
// lanes that hold a lead and a trail byte).
inline __m128i EucOfBlock(__m128i v)
{
    // Little-endian 16-bit lanes: s1 in the low byte, s2 in the high byte.
    const __m128i s1 = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
    const __m128i s2 = _mm_srli_epi16(v, 8);
    const __m128i adjust = _mm_cmpgt_epi16(_mm_set1_epi16(0x9F), s2); // s2 < 0x9F
    const __m128i rowOffset =
        _mm_add_epi16(_mm_set1_epi16(112), _mm_and_si128(_mm_cmpgt_epi16(s1, _mm_set1_epi16(0x9F)), _mm_set1_epi16(64)));
    const __m128i cellAdjusted =
        _mm_add_epi16(_mm_set1_epi16(31), _mm_and_si128(_mm_cmpgt_epi16(s2, _mm_set1_epi16(0x7F)), _mm_set1_epi16(1)));
    const __m128i cellOffset =
        _mm_or_si128(_mm_and_si128(adjust, cellAdjusted), _mm_andnot_si128(adjust, _mm_set1_epi16(126)));
    // adjust is -1 or 0, so adding it takes the 1 off.
    const __m128i e1 = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(s1, rowOffset), 1), adjust),
                                     _mm_set1_epi16(0x80));
    const __m128i e2 = _mm_add_epi16(_mm_sub_epi16(s2, cellOffset), _mm_set1_epi16(0x80));
    return _mm_or_si128(_mm_and_si128(e1, _mm_set1_epi16(0x00FF)), _mm_slli_epi16(e2, 8));
}
#endif

// Converts the run of single bytes below 0x80 and well-formed double-byte
// characters at `in`, at most `limit` bytes. Returns the bytes done.
size_t ConvertPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
#if defined(__SSE2__)
    return japanese::ConvertPlainRun<DoubleByteLanes, EucOfBlock, ConvertPlainCharacter>(in, out, limit);
#else
    return japanese::ConvertPlainRun<ConvertPlainCharacter>(in, out, limit);
#endif
}

// Full-width Shift-JIS pair of the half-width kana at `in`, merged with a
// sound mark after it when the kana takes that mark. Nothing at or past
// `end` is read: a kana that ends the input has no mark. Returns the input
// bytes used (1 or 2).
size_t WidenKana(const unsigned char *in, const unsigned char *end, unsigned *lead, unsigned *trail)
{
    const unsigned kana = in[0];
    const unsigned mark = end - in > 1 ? in[1] : 0;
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

// The character at the read position that the plain run left: a lead byte
// with what follows it, a half-width kana (merged with a mark), or a single
// byte. False when nothing more is to be written: a lead byte that ends the
// input (it is dropped), or a character that does not fit.
bool ConvertCharacter(japanese::Conversion &c)
{
    const unsigned c1 = *c.in;
    unsigned char converted[2];
    size_t consumed = 1;
    size_t produced = 2;
    if (IsSjisLead(c1)) {
        if (c.Left() == 1) {
            c.in = c.end; // a lead byte that ends the input is dropped
            return false;
        }
        const unsigned c2 = c.in[1];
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
        consumed = WidenKana(c.in, c.end, &lead, &trail);
        WriteEucPair(converted, lead, trail);
    } else {
        converted[0] = static_cast<unsigned char>(c1);
        produced = 1;
    }
    if (produced > c.Room()) {
        c.notFitting = c.in;
        return false;
    }
    memcpy(c.out, converted, produced);
    c.out += produced;
    c.in += consumed;
    return true;
}

// Fills the record: a character that did not fit tells how much input is
// left, with one byte for a terminator. The terminator goes wherever a byte
// is free, and is counted.
short Finish(japanese::Conversion &c, _CSetMapOut *result)
{
    short status = QLCS_OK;
    if (c.notFitting != nullptr) {
        result->excess = static_cast<int32_t>(c.NotFittingExcess());
        status = QLCS_CUT_SHORT;
    } else if (c.Room() == 0) {
        result->excess = 1;
        status = QLCS_CUT_SHORT;
    }
    if (c.Room() != 0) {
        *c.out++ = 0;
    }
    result->length = static_cast<uint32_t>(c.Produced());
    return status;
}

} // namespace

short _shift2euc(tag_TPYAPIServices *, _CSetMapOut *result, unsigned char *input, uint32_t inputLength,
                 const unsigned char *)
{
    japanese::Conversion c = {input, input + inputLength, result->buffer, result->buffer, result->length, nullptr};
    while (c.in < c.end) {
        const size_t done = ConvertPlainRun(c.in, c.out, c.Room() < c.Left() ? c.Room() : c.Left());
        c.in += done;
        c.out += done;
        if (c.in >= c.end || !ConvertCharacter(c)) {
            break;
        }
    }
    return Finish(c, result);
}
