// EUC-JP to Shift-JIS: half-width katakana are widened first, JIS X 0208 is
// converted by arithmetic, JIS X 0212 goes through the conversion services.
#include <qlcs/japanese.h>

#include "plugin/instance.h"

#include <string.h>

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

inline bool HasNoHighBit(const unsigned char *p)
{
    uint32_t a;
    uint32_t b;
    memcpy(&a, p, 4);
    memcpy(&b, p + 4, 4);
    return ((a | b) & 0x80808080u) == 0;
}

// Converts the run of ASCII and JIS X 0208 characters at `in`, at most
// `limit` bytes (both encodings take as many bytes as they give, so one
// limit bounds the input and the output). Stops at the first byte that needs
// the per-character steps; returns the number of bytes done.
size_t ConvertPlainRun(const unsigned char *in, unsigned char *out, size_t limit)
{
    size_t done = 0;
    while (done < limit) {
        const unsigned c1 = in[done];
        if (c1 < 0x80) {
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
        if (!IsJisX0208Byte(c1) || limit - done < 2 || !IsJisX0208Byte(in[done + 1])) {
            break;
        }
        WriteSjisPair(out + done, c1, in[done + 1]);
        done += 2;
    }
    return done;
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
            if (services->ConvertString(services, kCharSetJisX0212, &source, &target, kMalformed) == 0) {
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
