// EUC-JP to Shift-JIS: half-width katakana are widened first, JIS X 0208 is
// converted by arithmetic, JIS X 0212 goes through the conversion services.
#include <qlcs/japanese.h>

#include <qlcs/services.h>
#include "plain_run.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kMalformed = '~';

// The widths of EUC-JP by first byte, as the fast loops assume them.
constexpr unsigned StandardEucWidth(unsigned b)
{
    return b == 0 ? 0 : b == 0x8F ? 3 : (b == 0x8E || b >= 0xA0) ? 2 : 1;
}

// True when the caller's table gives every byte the standard width, so that
// the bulk loop (which does not consult the table) converts exactly as the
// per-character steps would.
bool IsStandardEucWidths(const unsigned char *widthTable)
{
    for (unsigned b = 1; b < 256; ++b) {
        if (widthTable[b] != StandardEucWidth(b)) {
            return false;
        }
    }
    return true;
}

inline bool IsJisX0208Byte(unsigned b)
{
    return b >= 0xA1 && b <= 0xFE;
}

// Shift-JIS bytes of the JIS X 0208 character whose EUC-JP bytes are c1 c2
// (both 0xA1-0xFE).
inline void WriteSjisPair(unsigned char *out, unsigned c1, unsigned c2)
{
    const unsigned j1 = c1 - 0x80;
    const unsigned j2 = c2 - 0x80;
    const unsigned lead = ((j1 + 1) >> 1) + (j1 < 0x5F ? 112 : 176);
    const unsigned trail = (j1 & 1) ? j2 + (j2 > 0x5F ? 32 : 31) : j2 + 126;
    out[0] = static_cast<unsigned char>(lead);
    out[1] = static_cast<unsigned char>(trail);
}

// One ASCII byte or one JIS X 0208 pair, if that is what stands at `in` and
// it fits in `limit`; returns the bytes done (0: neither).
inline size_t ConvertPlainCharacter(const unsigned char *in, unsigned char *out, size_t limit)
{
    if (limit == 0) {
        return 0;
    }
    const unsigned c1 = in[0];
    if (c1 < 0x80) {
        out[0] = static_cast<unsigned char>(c1);
        return 1;
    }
    if (!IsJisX0208Byte(c1) || limit < 2 || !IsJisX0208Byte(in[1])) {
        return 0;
    }
    WriteSjisPair(out, c1, in[1]);
    return 2;
}

#if defined(__SSE2__)
// Shift-JIS of sixteen bytes taken as eight JIS X 0208 pairs (meaningful in
// the lanes whose bytes are all 0xA1-0xFE).
inline __m128i SjisOfBlock(__m128i v)
{
    // Little-endian 16-bit lanes: c1 in the low byte, c2 in the high byte.
    const __m128i j1 = _mm_sub_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(0x80));
    const __m128i j2 = _mm_sub_epi16(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x80));
    __m128i lead = _mm_add_epi16(_mm_srli_epi16(_mm_add_epi16(j1, _mm_set1_epi16(1)), 1), _mm_set1_epi16(112));
    lead = _mm_add_epi16(lead, _mm_and_si128(_mm_cmpgt_epi16(j1, _mm_set1_epi16(0x5E)), _mm_set1_epi16(176 - 112)));
    const __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(j1, _mm_set1_epi16(1)), _mm_set1_epi16(1));
    const __m128i trailOdd = _mm_add_epi16(_mm_add_epi16(j2, _mm_set1_epi16(31)),
                                           _mm_and_si128(_mm_cmpgt_epi16(j2, _mm_set1_epi16(0x5F)), _mm_set1_epi16(1)));
    const __m128i trailEven = _mm_add_epi16(j2, _mm_set1_epi16(126));
    const __m128i trail = _mm_or_si128(_mm_and_si128(odd, trailOdd), _mm_andnot_si128(odd, trailEven));
    return _mm_or_si128(lead, _mm_slli_epi16(trail, 8));
}

// Converts sixteen bytes at a time while at least sixteen are allowed:
// whole blocks of ASCII or of JIS X 0208, else the ASCII or the whole pairs
// that begin the block. Never writes a byte that is not output. Returns the
// bytes done; it stops where the per-character steps must take over.
size_t ConvertBlocks(const unsigned char *in, unsigned char *out, size_t limit)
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
        // c - 0xA1 is at most 0x5D exactly for 0xA1-0xFE.
        const __m128i above =
            _mm_subs_epu8(_mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xA1))), _mm_set1_epi8(0x5D));
        const unsigned jis = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())));
        if (jis == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + done), SjisOfBlock(v));
            done += 16;
            continue;
        }
        const size_t pairBytes = static_cast<size_t>(__builtin_ctz(~jis)) & ~size_t{1};
        if (pairBytes == 0) {
            break;
        }
        unsigned char converted[16];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(converted), SjisOfBlock(v));
        memcpy(out + done, converted, pairBytes);
        done += pairBytes;
    }
    return done;
}
#endif

// Converts the run of ASCII and JIS X 0208 characters at `in`, at most
// `limit` bytes (both encodings take as many bytes as they give, so one
// limit bounds the input and the output). Stops at the first byte that needs
// the per-character steps; returns the number of bytes done.
size_t ConvertPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
    size_t done = 0;
#if defined(__SSE2__)
    done = ConvertBlocks(in, out, limit);
#endif
    return japanese::ContinuePlainRun<ConvertPlainCharacter>(in, out, limit, done);
}

} // namespace

short _euc2shift(tag_TPYAPIServices *services, _CSetMapOut *result, unsigned char *input, uint32_t,
                 const unsigned char *widthTable)
{
    short status = QLCS_OK;
    uint32_t produced = 0;
    unsigned char jisX0212[4] = {0, 0, 0, 0};
    result->excess = 0;
    unsigned char *out = result->buffer;
    const uint32_t capacity = result->length;

    // The input length is not trusted: the end is where the widened copy
    // ends.
    const unsigned char *in = input;
    const unsigned char *const end = input + euc_han2zen(input);
    const bool standardWidths = IsStandardEucWidths(widthTable);

    while (in < end && produced < capacity) {
        if (standardWidths) {
            const size_t room = capacity - produced;
            const size_t left = static_cast<size_t>(end - in);
            const size_t done = ConvertPlainRun(in, out, room < left ? room : left);
            in += done;
            out += done;
            produced += static_cast<uint32_t>(done);
            if (in >= end || produced >= capacity) {
                break;
            }
        }

        const unsigned char *const character = in;
        const unsigned b = *in;
        unsigned width = widthTable[b];
        if (width == 0 || width > 3) {
            width = 1; // a table that no EUC-JP text fits; never stall on it
        }
        if (width > capacity - produced) {
            // Tell the caller how much input is left, with one byte for a
            // terminator.
            result->excess = static_cast<int32_t>(end - character + 1);
            produced += static_cast<uint32_t>(result->excess);
            status = QLCS_CUT_SHORT;
            break;
        }
        if (width > static_cast<size_t>(end - in)) {
            // Cut off by the end of the input: one '~' shows the loss.
            *out++ = kMalformed;
            ++produced;
            break;
        }
        if (width == 1) {
            *out++ = static_cast<unsigned char>(b);
            ++in;
            ++produced;
        } else if (width == 2) {
            const unsigned c2 = in[1];
            in += 2;
            if (b == 0x8E) {
                // A half-width kana left in place (it began in the last
                // three bytes): Shift-JIS has the same byte alone.
                *out++ = static_cast<unsigned char>(c2);
                ++produced;
            } else if (!IsJisX0208Byte(b) || !IsJisX0208Byte(c2)) {
                *out++ = kMalformed; // both bytes are consumed
                ++produced;
            } else {
                WriteSjisPair(out, b, c2);
                out += 2;
                produced += 2;
            }
        } else {
            jisX0212[0] = static_cast<unsigned char>(in[1] - 0x80);
            jisX0212[1] = static_cast<unsigned char>(in[2] - 0x80);
            in += 3;
            if (services == nullptr || services->ConvertString == nullptr) {
                return QLCS_FAILED;
            }
            const uint32_t room = capacity - produced;
            ServicesBytes source = {};
            source.bytes = jisX0212;
            source.length = 2;
            ServicesBytes target = {};
            target.bytes = out;
            target.length = room;
            if (services->ConvertString(services, QLCS_CHARSET_JIS_X0212, &source, &target, kMalformed) == 0) {
                return QLCS_FAILED;
            }
            // Only bytes written in place and within the room given count;
            // anything else did not fit.
            if (target.bytes != out || target.length > room) {
                result->excess = static_cast<int32_t>(end - character + 1);
                produced += static_cast<uint32_t>(result->excess);
                status = QLCS_CUT_SHORT;
                break;
            }
            out += target.length;
            produced += target.length;
        }
    }

    if (status == QLCS_OK) {
        // The terminator needs a byte, and one more must stay free.
        if (capacity - produced <= 1) {
            result->excess = 1;
            status = QLCS_CUT_SHORT;
        } else {
            *out = 0;
        }
    }
    result->length = produced;
    return status;
}
