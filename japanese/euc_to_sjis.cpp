// EUC-JP to Shift-JIS: half-width katakana are widened first, JIS X 0208 is
// converted by arithmetic, JIS X 0212 goes through the conversion services.
#include <qlcs/japanese.h>

#include <qlcs/services.h>
#include "conversion.h"
#include "convert.h"
#include "plain_run.h"

#include <string.h>

namespace {

constexpr unsigned char kMalformed = '~';
constexpr unsigned char kSingleShift2 = 0x8E;
constexpr unsigned char kSingleShift3 = 0x8F;

// The widths of EUC-JP by first byte, as the fast loops assume them.
constexpr unsigned char StandardEucWidth(unsigned b)
{
    return b == 0 ? 0 : b == kSingleShift3 ? 3 : (b == kSingleShift2 || b >= 0xA0) ? 2 : 1;
}

struct WidthTable {
    unsigned char width[256];
};

constexpr WidthTable MakeStandardWidths()
{
    WidthTable table = {};
    for (unsigned b = 0; b < 256; ++b) {
        table.width[b] = StandardEucWidth(b);
    }
    return table;
}

constexpr WidthTable kStandardWidths = MakeStandardWidths();

// True when the caller's table gives every byte the standard width, so that
// the bulk loop (which does not consult the table) converts exactly as the
// per-character steps would. One comparison of 255 bytes: cheap beside even
// the shortest conversion, and right also for a table a host has rewritten.
bool IsStandardEucWidths(const unsigned char *widthTable)
{
    return memcmp(widthTable + 1, kStandardWidths.width + 1, 255) == 0;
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
// Lanes of sixteen bytes whose two bytes are both 0xA1-0xFE.
inline unsigned JisX0208Lanes(__m128i v)
{
    const unsigned jis = japanese::BytesInRange(v, 0xA1, 0xFE);
    return jis & (jis >> 1);
}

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
#endif

// Converts the run of ASCII and JIS X 0208 characters at `in`, at most
// `limit` bytes. Stops at the first byte that needs the per-character steps;
// returns the number of bytes done.
size_t ConvertEucPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
#if defined(__SSE2__)
    return japanese::ConvertPlainRun<JisX0208Lanes, SjisOfBlock, ConvertPlainCharacter>(in, out, limit);
#else
    return japanese::ConvertPlainRun<ConvertPlainCharacter>(in, out, limit);
#endif
}

// The EUC-JP converter's record: with clearForServices the output from the
// write position on is cleared before the first JIS X 0212 character.
struct EucConversion : japanese::Conversion {
    bool clearForServices;
};

enum class Step { kGoOn, kStop, kFailed };

// The JIS X 0212 character at the read position (0x8F and two bytes),
// through the services: they write it in place, or tell that they failed.
Step ConvertJisX0212(EucConversion &c, tag_TPYAPIServices *services)
{
    const unsigned char *const character = c.in;
    // Row and cell as two 7-bit bytes, NUL-terminated for the services.
    unsigned char jisX0212[4] = {static_cast<unsigned char>(c.in[1] - 0x80), static_cast<unsigned char>(c.in[2] - 0x80),
                                 0, 0};
    c.in += 3;
    if (services == nullptr || services->ConvertString == nullptr) {
        return Step::kFailed;
    }
    const size_t room = c.Room();
    if (c.clearForServices) {
        // Everything from here on is still unwritten: the services find it
        // cleared, as in an output cleared before the call.
        memset(c.out, 0, room);
        c.clearForServices = false;
    }
    ServicesBytes source = {};
    source.bytes = jisX0212;
    source.length = 2;
    ServicesBytes target = {};
    target.bytes = c.out;
    target.length = static_cast<uint32_t>(room);
    if (services->ConvertString(services, QLCS_CHARSET_JIS_X0212, &source, &target, kMalformed) == 0) {
        return Step::kFailed;
    }
    // Only bytes written in place and within the room given count; anything
    // else did not fit.
    if (target.bytes != c.out || target.length > room) {
        c.notFitting = character;
        return Step::kStop;
    }
    c.out += target.length;
    return Step::kGoOn;
}

// The two-byte character at the read position, its second byte one that
// may follow a lead (or anything after 0x8E).
void ConvertPair(EucConversion &c)
{
    const unsigned c1 = c.in[0];
    const unsigned c2 = c.in[1];
    if (c1 == kSingleShift2) {
        // A half-width kana left in place (it began in the last three
        // bytes): Shift-JIS has the same byte alone.
        *c.out++ = static_cast<unsigned char>(c2);
    } else if (!IsJisX0208Byte(c1)) {
        *c.out++ = kMalformed; // 0xA0 or 0xFF with a trail byte: one '~' for both
    } else {
        WriteSjisPair(c.out, c1, c2);
        c.out += 2;
    }
    c.in += 2;
}

// The bytes of a character of `width` bytes at the read position that are
// there and may follow its first byte, the first byte counted.
size_t FollowingBytes(const EucConversion &c, unsigned width)
{
    if (*c.in == kSingleShift2) {
        return width; // anything may follow 0x8E
    }
    const size_t left = c.Left();
    size_t valid = 1;
    while (valid < width && valid < left && IsJisX0208Byte(c.in[valid])) {
        ++valid;
    }
    return valid;
}

// One character by its width in the caller's table.
Step ConvertCharacter(EucConversion &c, const unsigned char *widthTable, tag_TPYAPIServices *services)
{
    const unsigned b = *c.in;
    unsigned width = widthTable[b];
    if (width == 0 || width > 3) {
        width = 1; // a table that no EUC-JP text fits; never stall on it
    }
    if (width > c.Room()) {
        c.notFitting = c.in;
        return Step::kStop;
    }
    if (width == 1) {
        *c.out++ = static_cast<unsigned char>(b);
        ++c.in;
        return Step::kGoOn;
    }
    const size_t left = c.Left();
    const size_t valid = FollowingBytes(c, width);
    if (valid < width && valid < left) {
        // A byte that cannot follow: one '~' for what came before it, and
        // that byte is read again as what it is, so nothing valid is lost.
        *c.out++ = kMalformed;
        c.in += valid;
        return Step::kGoOn;
    }
    if (width > left) {
        // Cut off by the end of the input: one '~' shows the loss.
        *c.out++ = kMalformed;
        c.in = c.end;
        return Step::kStop;
    }
    if (width == 2) {
        ConvertPair(c);
        return Step::kGoOn;
    }
    return ConvertJisX0212(c, services);
}

// Fills the record: a character that did not fit tells how much input is
// left, with one byte for a terminator; otherwise the terminator is written
// when one more byte stays free after it.
short Finish(const EucConversion &c, _CSetMapOut *result, size_t *written)
{
    short status = QLCS_OK;
    uint32_t produced = static_cast<uint32_t>(c.Produced());
    *written = produced;
    if (c.notFitting != nullptr) {
        result->excess = static_cast<int32_t>(c.NotFittingExcess());
        produced += static_cast<uint32_t>(result->excess);
        status = QLCS_CUT_SHORT;
    } else if (c.Room() <= 1) {
        result->excess = 1;
        status = QLCS_CUT_SHORT;
    } else {
        *c.out = 0;
        *written += 1;
    }
    result->length = produced;
    return status;
}

} // namespace

namespace japanese {

size_t EucTextLength(const unsigned char *text, size_t length, bool *needsWidening)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i shift = _mm_set1_epi8(static_cast<char>(kSingleShift2));
    for (; length - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, shift));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (found != 0) {
            i += static_cast<size_t>(__builtin_ctz(found));
            break;
        }
    }
#endif
    while (i < length && text[i] != 0 && text[i] != kSingleShift2) {
        ++i;
    }
    *needsWidening = i < length && text[i] == kSingleShift2;
    if (!*needsWidening) {
        return i;
    }
    const void *nul = memchr(text + i, 0, length - i);
    return nul != nullptr ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - text) : length;
}

short EucToSjis(tag_TPYAPIServices *services, _CSetMapOut *result, const unsigned char *text, size_t length,
                const unsigned char *widthTable, bool clearForServices, size_t *written)
{
    result->excess = 0;
    EucConversion c = {{text, text + length, result->buffer, result->buffer, result->length, nullptr}, clearForServices};
    const bool standardWidths = IsStandardEucWidths(widthTable);

    while (c.in < c.end && c.Produced() < c.capacity) {
        if (standardWidths) {
            const size_t done = ConvertEucPlainRun(c.in, c.out, c.Room() < c.Left() ? c.Room() : c.Left());
            c.in += done;
            c.out += done;
            if (c.in >= c.end || c.Produced() >= c.capacity) {
                break;
            }
        }
        const Step step = ConvertCharacter(c, widthTable, services);
        if (step == Step::kFailed) {
            *written = c.Produced();
            return QLCS_FAILED; // the record keeps the capacity as its length
        }
        if (step == Step::kStop) {
            break;
        }
    }
    return Finish(c, result, written);
}

} // namespace japanese

short _euc2shift(tag_TPYAPIServices *services, _CSetMapOut *result, unsigned char *input, uint32_t,
                 const unsigned char *widthTable)
{
    // The input length is not trusted: the end is where the widened copy
    // ends.
    const size_t length = euc_han2zen(input);
    size_t written = 0;
    return japanese::EucToSjis(services, result, input, length, widthTable, false, &written);
}
