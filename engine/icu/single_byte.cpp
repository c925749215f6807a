// The tables of a single-byte set, asked of its ICU converter once, and the
// loops that convert through them.
#include "single_byte.h"
#include "kept_tables.h"

#include <string.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qlcs_engine {
namespace single_byte {

namespace {

struct Built {
    Tables tables;
    std::vector<int16_t> pages; // 256 entries a page
};

struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

} // namespace

bool MapsSequences(UConverter *converter)
{
    UErrorCode status = U_ZERO_ERROR;
    USet *set = uset_openEmpty();
    ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
    bool sequences = U_FAILURE(status);
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items && !sequences; ++i) {
        UChar32 start = 0, end = 0;
        UChar text[8];
        UErrorCode itemStatus = U_ZERO_ERROR;
        sequences = uset_getItem(set, i, &start, &end, text, 8, &itemStatus) != 0; // a string, not a range
    }
    uset_close(set);
    return sequences;
}

bool WriteEveryBmpCodePoint(UConverter *converter, size_t most, std::vector<UChar> *all, std::vector<char> *bytes,
                            std::vector<int32_t> *offsets)
{
    all->clear();
    all->reserve(0x10000);
    for (uint32_t c = 0; c < 0x10000; ++c) {
        if (!U16_IS_SURROGATE(c)) {
            all->push_back(UChar(c));
        }
    }
    bytes->assign(all->size() * most, 0);
    offsets->assign(bytes->size(), 0);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    ucnv_resetFromUnicode(converter);
    char *target = bytes->data();
    const UChar *source = all->data();
    ucnv_fromUnicode(converter, &target, bytes->data() + bytes->size(), &source, all->data() + all->size(),
                     offsets->data(), true, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    bytes->resize(size_t(target - bytes->data()));
    offsets->resize(bytes->size());
    return true;
}

namespace {

std::unique_ptr<Built> Build(const char *name, bool swapsControls, bool writing)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, CloseConverter> converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    const UConverterType type = ucnv_getType(converter.get());
    if ((type != UCNV_SBCS && type != UCNV_LATIN_1 && type != UCNV_US_ASCII) ||
        ucnv_getMaxCharSize(converter.get()) != 1) {
        return nullptr;
    }
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    auto built = std::make_unique<Built>();
    Tables &t = built->tables;
    memset(&t, 0, sizeof t);

    // Every byte alone: the character it reads as, when that is one code
    // point of the BMP. Only one byte is read here as U+000A, so that lines
    // are counted by that byte alone.
    bool lineFeedTaken = false;
    for (unsigned b = 0; b < 256; ++b) {
        ucnv_resetToUnicode(converter.get());
        const char byte = char(b);
        const char *source = &byte;
        UChar units[4];
        UChar *target = units;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, units + 4, &source, &byte + 1, nullptr, true, &status);
        if (U_FAILURE(status) || target - units != 1 || U16_IS_SURROGATE(units[0])) {
            continue;
        }
        const UChar unit = swapsControls ? ReadControl(units[0]) : units[0];
        if (unit == 0x0A) {
            if (lineFeedTaken) {
                continue;
            }
            lineFeedTaken = true;
            t.lineFeed = uint8_t(b);
            t.hasLineFeed = true;
        }
        uint8_t *out = t.utf8[b];
        if (unit < 0x80) {
            out[0] = uint8_t(unit);
            t.utf8Length[b] = 1;
        } else if (unit < 0x800) {
            out[0] = uint8_t(0xC0 | (unit >> 6));
            out[1] = uint8_t(0x80 | (unit & 0x3F));
            t.utf8Length[b] = 2;
        } else {
            out[0] = uint8_t(0xE0 | (unit >> 12));
            out[1] = uint8_t(0x80 | ((unit >> 6) & 0x3F));
            out[2] = uint8_t(0x80 | (unit & 0x3F));
            t.utf8Length[b] = 3;
        }
    }

    // Every BMP code point (surrogates aside) in one call, skipping those
    // without a byte; each byte written carries the offset of its code point.
    t.writes = writing && !MapsSequences(converter.get());
    for (int16_t &page : t.pageOf) {
        page = -1;
    }
    if (t.writes) {
        std::vector<UChar> all;
        std::vector<char> bytes;
        std::vector<int32_t> offsets;
        if (!WriteEveryBmpCodePoint(converter.get(), 4, &all, &bytes, &offsets)) {
            return nullptr;
        }
        const size_t written = bytes.size();
        std::vector<int> byteOf(0x10000, -1);
        for (size_t k = 0; k < written; ++k) {
            const int32_t at = offsets[k];
            if (at < 0 || byteOf[all[size_t(at)]] >= 0) {
                t.writes = false; // more than one byte for a code point: left to ICU
                break;
            }
            byteOf[all[size_t(at)]] = uint8_t(bytes[k]);
        }
        if (swapsControls) { // the engine gives ICU WrittenControl(c) to write c
            const int given1A = byteOf[WrittenControl(0x1A)], given1C = byteOf[WrittenControl(0x1C)],
                      given7F = byteOf[WrittenControl(0x7F)];
            byteOf[0x1A] = given1A;
            byteOf[0x1C] = given1C;
            byteOf[0x7F] = given7F;
        }
        for (uint32_t page = 0; page < 256 && t.writes; ++page) {
            bool any = false;
            for (uint32_t low = 0; low < 256; ++low) {
                any = any || byteOf[page << 8 | low] >= 0;
            }
            if (!any) {
                continue;
            }
            t.pageOf[page] = int16_t(built->pages.size() / 256);
            for (uint32_t low = 0; low < 256; ++low) {
                built->pages.push_back(int16_t(byteOf[page << 8 | low]));
            }
        }
    }
    t.pages = built->pages.data();
    if (!t.writes) {
        for (int16_t &page : t.pageOf) {
            page = -1;
        }
    }
    for (uint32_t c = 0; c < 0x800; ++c) {
        t.low[c] = int16_t(t.Byte(c));
    }
    for (unsigned b = 0; b < 256; ++b) {
        t.oneByte[b] = t.utf8Length[b] == 1 ? t.utf8[b][0] : 0x80;
    }
    t.asciiReads = t.asciiWrites = true;
    for (unsigned b = 0; b < 0x80; ++b) {
        t.asciiReads = t.asciiReads && t.utf8Length[b] == 1 && t.utf8[b][0] == b;
        t.asciiWrites = t.asciiWrites && t.writes && t.Byte(b) == int(b);
    }
    return built;
}

} // namespace

const Tables *For(const char *name, bool swapsControls, bool writing)
{
    return icu_tables::Kept<Built>(name, swapsControls, writing, Build);
}

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kOnes = 0x0101010101010101ull;

// A 1 in each byte lane of `word` that equals the byte of `pattern`.
uint64_t Equal(uint64_t word, uint64_t pattern)
{
    const uint64_t x = word ^ pattern; // zero where the byte is
    const uint64_t nonzero = ((x & kLow7) + kLow7) | x;
    return (~nonzero & kHighBits) >> 7;
}

// Lines counted by byte lanes, each summed for at most 255 words.
struct LaneCount {
    uint64_t lanes = 0;
    unsigned words = 0;
    uint64_t total = 0;
    void Add(uint64_t ones)
    {
        lanes += ones;
        if (++words == 255) {
            Flush();
        }
    }
    void Flush()
    {
        total += (lanes * kOnes) >> 56;
        lanes = 0;
        words = 0;
    }
};

} // namespace

Run Read(const Tables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    const uint64_t feed = t.lineFeed * kOnes;
    const uint64_t counted = t.hasLineFeed ? ~uint64_t(0) : 0;
    LaneCount lines;
    uint8_t *o = out;
    size_t i = 0;
    // Eight bytes at a time: copied when ASCII reads as itself; where it
    // does not (EBCDIC), mapped together when each reads as one byte below
    // 0x80; else each through the table, up to a byte it does not answer
    // for.
    while (i + 8 <= n) {
        uint64_t word;
        memcpy(&word, src + i, 8);
        // (Put together in a register: eight byte stores read back as one
        // word would stall the load behind them.)
        uint64_t mapped = kHighBits;
        if (!t.asciiReads) {
            const uint8_t *m = t.oneByte, *p = src + i;
            const uint64_t b0 = m[p[0]], b1 = m[p[1]], b2 = m[p[2]], b3 = m[p[3]], b4 = m[p[4]], b5 = m[p[5]],
                           b6 = m[p[6]], b7 = m[p[7]];
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            mapped = b0 | b1 << 8 | b2 << 16 | b3 << 24 | b4 << 32 | b5 << 40 | b6 << 48 | b7 << 56;
#else
            mapped = b7 | b6 << 8 | b5 << 16 | b4 << 24 | b3 << 32 | b2 << 40 | b1 << 48 | b0 << 56;
#endif
        }
        if (t.asciiReads && (word & kHighBits) == 0) {
            memcpy(o, &word, 8);
            o += 8;
        } else if ((mapped & kHighBits) == 0) {
            memcpy(o, &mapped, 8);
            o += 8;
        } else {
            size_t k = 0;
            for (; k < 8; ++k) {
                const uint8_t byte = src[i + k];
                const uint8_t length = t.utf8Length[byte];
                if (length == 0) {
                    break;
                }
                memcpy(o, t.utf8[byte], 4);
                o += length;
            }
            if (k < 8) {
                for (size_t j = 0; j < k; ++j) {
                    lines.total += t.hasLineFeed && src[i + j] == t.lineFeed;
                }
                i += k;
                lines.Flush();
                return {i, size_t(o - out), lines.total};
            }
        }
        lines.Add(Equal(word, feed) & counted);
        i += 8;
    }
    for (; i < n; ++i) {
        const uint8_t byte = src[i];
        const uint8_t length = t.utf8Length[byte];
        if (length == 0) {
            break;
        }
        memcpy(o, t.utf8[byte], 4);
        o += length;
        lines.total += t.hasLineFeed && byte == t.lineFeed;
    }
    lines.Flush();
    return {i, size_t(o - out), lines.total};
}

Run Write(const Tables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = src[i];
        int byte;
        // ASCII eight bytes at a time where it is written as itself; one-
        // and two-byte UTF-8 (ASCII, and the letters of the Latin, Greek,
        // Cyrillic, Hebrew and Arabic sets) straight by code point.
        if (lead < 0x80) {
            if (t.asciiWrites && i + 8 <= n) {
                const size_t at = i;
                i = CopyAscii(src, i, n, &o, &lines);
                if (i != at) {
                    continue;
                }
            }
            byte = t.low[lead];
            if (byte < 0) {
                break;
            }
            *o++ = uint8_t(byte);
            lines += lead == 0x0A;
            ++i;
        } else if (uint8_t(lead - 0xC2) <= 0xDF - 0xC2 && i + 1 < n && (src[i + 1] & 0xC0) == 0x80) {
            byte = t.low[uint32_t(lead & 0x1F) << 6 | (src[i + 1] & 0x3F)];
            if (byte < 0) {
                break;
            }
            *o++ = uint8_t(byte);
            i += 2;
        } else {
            uint32_t codePoint = 0;
            const size_t length = NextBmp(src, i, n, &codePoint);
            byte = length == 0 ? -1 : t.Byte(codePoint);
            if (byte < 0) {
                break;
            }
            *o++ = uint8_t(byte);
            i += length;
        }
    }
    return {i, size_t(o - out), lines};
}

} // namespace single_byte
} // namespace qlcs_engine
