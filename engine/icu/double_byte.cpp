// The tables of a double-byte set, asked of its ICU converter once, and the
// loops that convert through them.
#include "double_byte.h"

#include <string.h>
#include <strings.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qlcs_engine {
namespace double_byte {

namespace {

struct Built {
    Tables tables;
    std::vector<uint16_t> rows;
    std::vector<uint16_t> pages;
};

struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

using single_byte::ReadControl;
using single_byte::WrittenControl;

bool AsciiReads(const Tables &t);
bool AsciiWrites(const Tables &t);

std::unique_ptr<Built> Build(const char *name, bool swapsControls, bool writing)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, CloseConverter> converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    const UConverterType type = ucnv_getType(converter.get());
    const int most = ucnv_getMaxCharSize(converter.get());
    // GB 18030's four-byte sequences have a digit second: such pairs are
    // left to ICU.
    const bool fourByteDigits = most == 4 && strcasecmp(ucnv_getName(converter.get(), &status), "gb18030") == 0;
    if ((type != UCNV_MBCS && type != UCNV_DBCS) || (most != 2 && !fourByteDigits) || U_FAILURE(status)) {
        return nullptr;
    }
    auto built = std::make_unique<Built>();
    Tables &t = built->tables;
    for (int b = 0; b < 256; ++b) {
        t.single[b] = kNone;
        t.rowOf[b] = -1;
        t.pageOf[b] = -1;
    }
    // Each byte alone: a character, or the lead of a pair (ICU holds it).
    std::vector<int> leads;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0; b < 256; ++b) {
        ucnv_resetToUnicode(converter.get());
        const char byte = char(b);
        const char *source = &byte;
        UChar units[4];
        UChar *target = units;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, units + 4, &source, &byte + 1, nullptr, false, &status);
        if (U_FAILURE(status)) {
            continue;
        }
        if (target - units == 1 && !U16_IS_SURROGATE(units[0]) && units[0] != kNone) {
            t.single[b] = swapsControls ? ReadControl(units[0]) : units[0];
        } else if (target == units && ucnv_toUCountPending(converter.get(), &status) == 1) {
            leads.push_back(b);
        }
    }
    // Each lead with every trail, in one call a lead: "lead trail space"
    // for every trail in turn, skipping what does not convert. The space
    // (never a trail) ends whatever came before it, so that each pair is
    // read on its own: a unit at a lead's offset, then the space two bytes
    // on, is that pair's character.
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    std::vector<char> pairs(768);
    std::vector<UChar> units(2048);
    std::vector<int32_t> offsets(2048);
    for (int lead : leads) {
        for (int trail = 0; trail < 256; ++trail) {
            pairs[size_t(trail) * 3] = char(lead);
            pairs[size_t(trail) * 3 + 1] = char(trail);
            pairs[size_t(trail) * 3 + 2] = ' ';
        }
        ucnv_resetToUnicode(converter.get());
        const char *source = pairs.data();
        UChar *target = units.data();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, pairs.data() + pairs.size(),
                       offsets.data(), true, &status);
        if (U_FAILURE(status)) {
            continue;
        }
        const size_t produced = size_t(target - units.data());
        t.rowOf[lead] = int16_t(built->rows.size() / 256);
        built->rows.resize(built->rows.size() + 256, kNone);
        uint16_t *row = built->rows.data() + built->rows.size() - 256;
        for (size_t k = 0; k + 1 < produced; ++k) {
            const int32_t at = offsets[k];
            const int trail = at / 3;
            const bool pair = at >= 0 && at % 3 == 0 && (k == 0 || offsets[k - 1] != at) &&
                              offsets[k + 1] == at + 2 && units[k + 1] == 0x20;
            if (!pair || U16_IS_SURROGATE(units[k]) || units[k] == kNone ||
                (fourByteDigits && trail >= 0x30 && trail <= 0x39)) {
                continue;
            }
            row[trail] = units[k];
        }
    }
    // Writing: every BMP code point in one call, skipping those without
    // bytes; the bytes written for each say what it is written as.
    t.writes = writing && !single_byte::MapsSequences(converter.get());
    if (t.writes) {
        std::vector<UChar> all;
        for (uint32_t c = 0; c < 0x10000; ++c) {
            if (!U16_IS_SURROGATE(c)) {
                all.push_back(UChar(c));
            }
        }
        std::vector<char> bytes(all.size() * size_t(most));
        std::vector<int32_t> from(bytes.size());
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
        ucnv_resetFromUnicode(converter.get());
        char *target = bytes.data();
        const UChar *source = all.data();
        ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, all.data() + all.size(),
                         from.data(), true, &status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        const size_t written = size_t(target - bytes.data());
        std::vector<uint16_t> bytesOf(0x10000, 0);
        for (size_t k = 0; k < written;) {
            size_t length = 1;
            while (k + length < written && from[k + length] == from[k]) {
                ++length;
            }
            const uint32_t c = all[size_t(from[k])];
            if (length == 1) {
                bytesOf[c] = uint16_t(0x100 | uint8_t(bytes[k]));
            } else if (length == 2 && uint8_t(bytes[k]) >= 2) {
                bytesOf[c] = uint16_t(uint8_t(bytes[k]) << 8 | uint8_t(bytes[k + 1]));
            }
            k += length;
        }
        if (swapsControls) { // the engine gives ICU WrittenControl(c) to write c
            const uint16_t given1A = bytesOf[WrittenControl(0x1A)], given1C = bytesOf[WrittenControl(0x1C)],
                           given7F = bytesOf[WrittenControl(0x7F)];
            bytesOf[0x1A] = given1A;
            bytesOf[0x1C] = given1C;
            bytesOf[0x7F] = given7F;
        }
        for (uint32_t page = 0; page < 256; ++page) {
            bool any = false;
            for (uint32_t low = 0; low < 256; ++low) {
                any = any || bytesOf[page << 8 | low] != 0;
            }
            if (any) {
                t.pageOf[page] = int16_t(built->pages.size() / 256);
                built->pages.insert(built->pages.end(), bytesOf.begin() + long(page << 8),
                                    bytesOf.begin() + long(page << 8) + 256);
            }
        }
    }
    t.rows = built->rows.data();
    t.pages = built->pages.data();
    t.asciiReads = AsciiReads(t);
    t.asciiWrites = AsciiWrites(t);
    return built;
}

bool AsciiReads(const Tables &t)
{
    for (uint16_t b = 0; b < 0x80; ++b) {
        if (t.single[b] != b) {
            return false;
        }
    }
    return true;
}

bool AsciiWrites(const Tables &t)
{
    for (uint16_t b = 0; b < 0x80; ++b) {
        if (!t.writes || t.Bytes(b) != (0x100 | b)) {
            return false;
        }
    }
    return true;
}

// The UTF-8 of a BMP code point.
inline __attribute__((always_inline)) uint8_t *Put(uint8_t *o, uint32_t c)
{
    if (c < 0x80) {
        *o++ = uint8_t(c);
    } else if (c < 0x800) {
        *o++ = uint8_t(0xC0 | (c >> 6));
        *o++ = uint8_t(0x80 | (c & 0x3F));
    } else {
        *o++ = uint8_t(0xE0 | (c >> 12));
        *o++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
        *o++ = uint8_t(0x80 | (c & 0x3F));
    }
    return o;
}

} // namespace

const Tables *For(const char *name, bool swapsControls, bool writing)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Built>> built;
    const std::string key = std::string(name) + (swapsControls ? "/swapped" : "") + (writing ? "/writing" : "");
    std::lock_guard<std::mutex> hold(lock);
    auto found = built.find(key);
    if (found == built.end()) {
        found = built.emplace(key, Build(name, swapsControls, writing)).first;
    }
    return found->second ? &found->second->tables : nullptr;
}

single_byte::Run Read(const Tables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        if (t.asciiReads) {
            i = single_byte::CopyAscii(src, i, n, &o, &lines);
            if (i == n) {
                break;
            }
        }
        const uint8_t byte = src[i];
        uint32_t c = t.single[byte];
        if (c != kNone) {
            o = Put(o, c);
            lines += c == 0x0A;
            ++i;
            continue;
        }
        const int row = t.rowOf[byte];
        if (row < 0 || i + 1 >= n) {
            break;
        }
        c = t.rows[size_t(row) * 256 + src[i + 1]];
        if (c == kNone) {
            break;
        }
        o = Put(o, c);
        i += 2;
    }
    return {i, size_t(o - out), lines};
}

single_byte::Run Write(const Tables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        if (t.asciiWrites) {
            i = single_byte::CopyAscii(src, i, n, &o, &lines);
            if (i == n) {
                break;
            }
        }
        uint32_t codePoint = 0;
        const size_t length = single_byte::NextBmp(src, i, n, &codePoint);
        const uint16_t bytes = length == 0 ? 0 : t.Bytes(codePoint);
        if (bytes == 0) {
            break;
        }
        if (bytes < 0x200) {
            *o++ = uint8_t(bytes);
        } else {
            *o++ = uint8_t(bytes >> 8);
            *o++ = uint8_t(bytes);
        }
        lines += codePoint == 0x0A;
        i += length;
    }
    return {i, size_t(o - out), lines};
}

} // namespace double_byte
} // namespace qlcs_engine
