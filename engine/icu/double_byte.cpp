// The tables of a double-byte set, asked of its ICU converter once, and the
// loops that convert through them.
#include "double_byte.h"
#include "kept_tables.h"

#include <string.h>
#include <strings.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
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
    std::vector<std::array<uint8_t, 4>> rowsUtf8;
    std::vector<Range> readRanges;
    std::vector<Range> writeRanges;
    std::vector<int16_t> planeRows;
    std::vector<uint32_t> quads;
    std::vector<uint16_t> flat;
};

// GB 18030's four-byte sequences by number: 81 30 81 30 is 0, the last
// byte counting fastest (0x30-0x39), then the third (0x81-0xFE), the
// second, the first.
constexpr uint32_t kBmpSequences = 39420;      // 81 30 81 30 to 84 31 A4 39
constexpr uint32_t kBeyondBmpFirst = 189000;   // 90 30 81 30, read as U+10000
constexpr uint32_t kBeyondBmpCount = 0x100000; // to U+10FFFF

inline uint32_t SequenceNumber(const uint8_t *b)
{
    return ((uint32_t(b[0] - 0x81) * 10 + uint32_t(b[1] - 0x30)) * 126 + uint32_t(b[2] - 0x81)) * 10 +
           uint32_t(b[3] - 0x30);
}

inline void SequenceBytes(uint32_t number, uint8_t *out)
{
    out[3] = uint8_t(0x30 + number % 10);
    number /= 10;
    out[2] = uint8_t(0x81 + number % 126);
    number /= 126;
    out[1] = uint8_t(0x30 + number % 10);
    out[0] = uint8_t(0x81 + number / 10);
}

// Adds `from` -> `to` to ranges made in increasing order of `from`.
void Extend(std::vector<Range> *ranges, uint32_t from, uint32_t to)
{
    if (!ranges->empty()) {
        Range &last = ranges->back();
        if (from == last.last + 1 && to == last.to + (from - last.first)) {
            last.last = from;
            return;
        }
    }
    ranges->push_back({from, from, to});
}

// What `key` converts to by `ranges`, or kNoRange.
constexpr uint32_t kNoRange = 0xFFFFFFFF;
inline uint32_t Find(const Range *ranges, size_t count, uint32_t key)
{
    const Range *end = ranges + count;
    const Range *after = std::upper_bound(ranges, end, key, [](uint32_t k, const Range &r) { return k < r.first; });
    if (after == ranges || key > after[-1].last) {
        return kNoRange;
    }
    return after[-1].to + (key - after[-1].first);
}

struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

using single_byte::ReadControl;
using single_byte::WrittenControl;

bool AsciiReads(const Tables &t);
bool AsciiWrites(const Tables &t);

// A code point of the BMP (kNone: none) as UTF-8, its length last.
std::array<uint8_t, 4> Utf8Cell(uint16_t c)
{
    std::array<uint8_t, 4> cell{};
    if (c == kNone) {
        return cell;
    }
    if (c < 0x80) {
        cell = {uint8_t(c), 0, 0, 1};
    } else if (c < 0x800) {
        cell = {uint8_t(0xC0 | (c >> 6)), uint8_t(0x80 | (c & 0x3F)), 0, 2};
    } else {
        cell = {uint8_t(0xE0 | (c >> 12)), uint8_t(0x80 | ((c >> 6) & 0x3F)), uint8_t(0x80 | (c & 0x3F)), 3};
    }
    return cell;
}

// GB 18030's four-byte sequences of the BMP, read by the converter in one
// call with every sequence that reads as nothing substituted: each then
// gives one unit, the n-th sequence's the n-th. Those that read as one
// code point of the BMP make the reading ranges (U+FFFD, which a sequence
// holds as well as the substitute, is left to ICU).
bool ReadFourByteRanges(UConverter *converter, Built *built)
{
    std::vector<char> sequences(size_t(kBmpSequences) * 4);
    for (uint32_t number = 0; number < kBmpSequences; ++number) {
        SequenceBytes(number, reinterpret_cast<uint8_t *>(&sequences[size_t(number) * 4]));
    }
    std::vector<UChar> units(sequences.size());
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    ucnv_resetToUnicode(converter);
    const char *source = sequences.data();
    UChar *target = units.data();
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, sequences.data() + sequences.size(),
                   nullptr, true, &status);
    const size_t produced = size_t(target - units.data());
    if (U_FAILURE(status) || produced != kBmpSequences) {
        return true; // not one unit a sequence: the four-byte sequences are left to ICU
    }
    for (uint32_t number = 0; number < kBmpSequences; ++number) {
        const UChar unit = units[number];
        if (!U16_IS_SURROGATE(unit) && unit != kNone && unit != 0xFFFD && unit != 0x1A) {
            Extend(&built->readRanges, number, unit);
        }
    }
    return true;
}

// The bytes pending in the converter after `bytes` alone.
int PendingAfter(UConverter *converter, const char *bytes, size_t n)
{
    ucnv_resetToUnicode(converter);
    UChar units[8];
    UChar *target = units;
    const char *source = bytes;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, units + 8, &source, bytes + n, nullptr, false, &status);
    const int pending = ucnv_toUCountPending(converter, &status);
    return U_FAILURE(status) || target != units ? -1 : pending;
}

// A four-byte form of one first byte, a plane byte and a pair: the lead
// whose every pair reads as nothing and after which some second byte is
// still pending, each such second byte a plane, and in each plane each
// third byte still pending a row, read as the two-byte rows are ("first
// plane lead trail space" for every trail in one call). False when the
// set has four-byte sequences of another shape.
bool ReadPlanes(UConverter *converter, const std::vector<int> &leads, Built *built)
{
    Tables &t = built->tables;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int lead : leads) {
        const uint16_t *row = built->rows.data() + size_t(t.rowOf[lead]) * 256;
        bool empty = true;
        for (int trail = 0; trail < 256; ++trail) {
            empty = empty && row[trail] == kNone;
        }
        char probe[3] = {char(lead), 0, 0};
        for (int second = 0; empty && second < 256; ++second) {
            probe[1] = char(second);
            if (PendingAfter(converter, probe, 2) != 2) {
                continue;
            }
            if (t.quadLead >= 0 && t.quadLead != lead) {
                return false; // more than one such first byte
            }
            t.quadLead = lead;
            t.planeOf[second] = int16_t(built->planeRows.size() / 256);
            built->planeRows.resize(built->planeRows.size() + 256, -1);
            for (int third = 0; third < 256; ++third) {
                probe[2] = char(third);
                if (PendingAfter(converter, probe, 3) == 3) {
                    built->planeRows[built->planeRows.size() - 256 + size_t(third)] = -2; // to read below
                }
            }
        }
    }
    if (t.quadLead < 0) {
        return false;
    }
    // The last byte is asked only among the trails of the two-byte rows:
    // any other is left to ICU.
    std::vector<int> trails;
    for (int trail = 0; trail < 256; ++trail) {
        bool used = false;
        for (size_t k = size_t(trail); k < built->rows.size() && !used; k += 256) {
            used = built->rows[k] != kNone;
        }
        if (used) {
            trails.push_back(trail);
        }
    }
    // A plane in one call, every row's sequences one after another, those
    // that read as nothing substituted: each unit's offset says whose it
    // is (both units of a pair, which are left to ICU, have the same).
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    // Only the first two planes that hold characters (the common
    // ideographs; the rarer planes after them are left to ICU), so that a
    // first use costs little.
    std::vector<char> quads;
    std::vector<UChar> units;
    std::vector<int32_t> offsets;
    int planesRead = 0;
    for (int second = 0; second < 256 && !trails.empty(); ++second) {
        const int plane = t.planeOf[second];
        if (plane < 0) {
            continue;
        }
        if (planesRead == 2) {
            t.planeOf[second] = -1;
            continue;
        }
        int16_t *planeRows = built->planeRows.data() + size_t(plane) * 256;
        quads.clear();
        for (int third = 0; third < 256; ++third) {
            if (planeRows[third] != -2) {
                continue;
            }
            planeRows[third] = int16_t(built->rows.size() / 256);
            built->rows.resize(built->rows.size() + 256, kNone);
            for (int trail : trails) {
                quads.insert(quads.end(), {char(t.quadLead), char(second), char(third), char(trail)});
            }
        }
        units.resize(quads.size());
        offsets.resize(quads.size());
        ucnv_resetToUnicode(converter);
        const char *source = quads.data();
        UChar *target = units.data();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, quads.data() + quads.size(),
                       offsets.data(), true, &status);
        if (U_FAILURE(status)) {
            return false;
        }
        const size_t produced = size_t(target - units.data());
        bool any = false;
        for (size_t k = 0; k < produced; ++k) {
            const int32_t at = offsets[k];
            const UChar unit = units[k];
            if (at < 0 || at % 4 != 0 || U16_IS_SURROGATE(unit) || unit == kNone || unit == 0xFFFD || unit == 0x1A ||
                (k > 0 && offsets[k - 1] == at) || (k + 1 < produced && offsets[k + 1] == at)) {
                continue;
            }
            const uint8_t *q = reinterpret_cast<const uint8_t *>(&quads[size_t(at)]);
            built->rows[size_t(planeRows[q[2]]) * 256 + q[3]] = unit;
            any = true;
        }
        planesRead += any;
    }
    for (int16_t &row : built->planeRows) {
        row = row == -2 ? -1 : row;
    }
    return true;
}

// Whether the converter reads (and, with `writing`, writes) the code
// points beyond the BMP as the four-byte sequences from 90 30 81 30 on, in
// order: asked at the first, the last and one between.
bool LinearBeyondBmp(UConverter *converter, bool writing)
{
    for (uint32_t c : {0x10000u, 0x1F600u, 0x10FFFFu}) {
        uint8_t expected[4];
        SequenceBytes(kBeyondBmpFirst + (c - 0x10000), expected);
        UChar pair[2] = {U16_LEAD(c), U16_TRAIL(c)};
        UErrorCode status = U_ZERO_ERROR;
        UChar read[4];
        const int32_t units = ucnv_toUChars(converter, read, 4, reinterpret_cast<const char *>(expected), 4, &status);
        if (U_FAILURE(status) || units != 2 || read[0] != pair[0] || read[1] != pair[1]) {
            return false;
        }
        if (writing) {
            char written[8];
            status = U_ZERO_ERROR;
            const int32_t bytes = ucnv_fromUChars(converter, written, 8, pair, 2, &status);
            if (U_FAILURE(status) || bytes != 4 || memcmp(written, expected, 4) != 0) {
                return false;
            }
        }
    }
    return true;
}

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
    if ((type != UCNV_MBCS && type != UCNV_DBCS) || (most != 2 && most != 4) || U_FAILURE(status)) {
        return nullptr;
    }
    auto built = std::make_unique<Built>();
    Tables &t = built->tables;
    for (int b = 0; b < 256; ++b) {
        t.single[b] = kNone;
        t.rowOf[b] = -1;
        t.pageOf[b] = -1;
        t.planeOf[b] = -1;
    }
    t.quadLead = -1;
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
    // Tables made to write by are used for nothing else: they need no rows.
    if (writing) {
        leads.clear();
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
    if (!writing && fourByteDigits && !ReadFourByteRanges(converter.get(), built.get())) {
        return nullptr;
    }
    if (!writing && most == 4 && !fourByteDigits && !ReadPlanes(converter.get(), leads, built.get())) {
        return nullptr; // four bytes of a shape these tables do not hold
    }
    // Writing: every BMP code point in one call, skipping those without
    // bytes; the bytes written for each say what it is written as.
    t.writes = writing && !single_byte::MapsSequences(converter.get());
    if (t.writes) {
        std::vector<UChar> all;
        std::vector<char> bytes;
        std::vector<int32_t> from;
        if (!single_byte::WriteEveryBmpCodePoint(converter.get(), size_t(most), &all, &bytes, &from)) {
            return nullptr;
        }
        const size_t written = bytes.size();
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
            } else if (length == 4 && fourByteDigits) {
                Extend(&built->writeRanges, c, SequenceNumber(reinterpret_cast<const uint8_t *>(&bytes[k])));
            } else if (length == 4 && !fourByteDigits) {
                built->quads.resize(0x10000, 0);
                built->quads[c] = uint32_t(uint8_t(bytes[k])) << 24 | uint32_t(uint8_t(bytes[k + 1])) << 16 |
                                  uint32_t(uint8_t(bytes[k + 2])) << 8 | uint8_t(bytes[k + 3]);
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
        built->flat = std::move(bytesOf);
    }
    if (fourByteDigits) {
        t.linearBeyondBmp = LinearBeyondBmp(converter.get(), t.writes);
    }
    // The same cells as UTF-8, for the reading loop.
    built->rowsUtf8.resize(built->rows.size());
    for (size_t k = 0; k < built->rows.size(); ++k) {
        built->rowsUtf8[k] = Utf8Cell(built->rows[k]);
    }
    for (int b = 0; b < 256; ++b) {
        const std::array<uint8_t, 4> cell = Utf8Cell(t.single[b]);
        memcpy(t.singleUtf8[b], cell.data(), 4);
    }
    t.rows = built->rows.data();
    t.rowsUtf8 = reinterpret_cast<const uint8_t(*)[4]>(built->rowsUtf8.data());
    t.pages = built->pages.data();
    t.flat = built->flat.empty() ? nullptr : built->flat.data();
    t.fourByte = fourByteDigits;
    t.planeRows = built->planeRows.data();
    t.quads = built->quads.empty() ? nullptr : built->quads.data();
    t.readRanges = built->readRanges.data();
    t.readRangeCount = built->readRanges.size();
    t.writeRanges = built->writeRanges.data();
    t.writeRangeCount = built->writeRanges.size();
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
    return icu_tables::Kept<Built>(name, swapsControls, writing, Build);
}

namespace {

// The code point of GB 18030's four-byte sequence at b (its first two bytes
// a lead and a digit), or kNoRange where the ranges do not answer for it.
inline uint32_t FourByteCodePoint(const Tables &t, const uint8_t *b)
{
    if (uint8_t(b[2] - 0x81) > 0xFE - 0x81 || uint8_t(b[3] - 0x30) > 9) {
        return kNoRange;
    }
    const uint32_t number = SequenceNumber(b);
    if (number < kBmpSequences) {
        return Find(t.readRanges, t.readRangeCount, number);
    }
    if (t.linearBeyondBmp && number - kBeyondBmpFirst < kBeyondBmpCount) {
        return 0x10000 + (number - kBeyondBmpFirst);
    }
    return kNoRange;
}

// The well-formed four-byte UTF-8 character at src[i] (i < n), or 0.
inline __attribute__((always_inline)) uint32_t NextBeyondBmp(const uint8_t *src, size_t i, size_t n)
{
    const uint8_t lead = src[i];
    if (lead < 0xF0 || lead > 0xF4 || i + 3 >= n) {
        return 0;
    }
    const uint8_t second = src[i + 1];
    const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
    if (second < low || second > high || (src[i + 2] & 0xC0) != 0x80 || (src[i + 3] & 0xC0) != 0x80) {
        return 0;
    }
    return uint32_t(lead & 0x07) << 18 | uint32_t(second & 0x3F) << 12 | uint32_t(src[i + 2] & 0x3F) << 6 |
           (src[i + 3] & 0x3F);
}

inline __attribute__((always_inline)) uint8_t *PutCell(uint8_t *o, const uint8_t *cell)
{
    memcpy(o, cell, 4);
    return o + cell[3];
}

} // namespace

single_byte::Run Read(const Tables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        const uint8_t byte = src[i];
        if (byte < 0x80 && t.asciiReads) {
            // ASCII: eight bytes at a time while they all are.
            const size_t next = single_byte::CopyAscii(src, i, n, &o, &lines);
            if (next != i) {
                i = next;
                continue;
            }
            *o++ = byte;
            lines += byte == 0x0A;
            ++i;
            continue;
        }
        const int row = t.rowOf[byte];
        const uint8_t *cell;
        if (row < 0) {
            cell = t.singleUtf8[byte];
            if (cell[3] == 0) {
                break;
            }
            o = PutCell(o, cell);
            lines += t.single[byte] == 0x0A;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            break;
        }
        cell = t.rowsUtf8[size_t(row) * 256 + src[i + 1]];
        if (cell[3] != 0) {
            o = PutCell(o, cell);
            i += 2;
            continue;
        }
        if (byte == t.quadLead && i + 3 < n) { // a plane's pair
            const int plane = t.planeOf[src[i + 1]];
            const int16_t planeRow = plane < 0 ? -1 : t.planeRows[size_t(plane) * 256 + src[i + 2]];
            if (planeRow < 0) {
                break;
            }
            cell = t.rowsUtf8[size_t(planeRow) * 256 + src[i + 3]];
            if (cell[3] == 0) {
                break;
            }
            o = PutCell(o, cell);
            i += 4;
            continue;
        }
        if (!t.fourByte || i + 3 >= n) {
            break;
        }
        const uint32_t c = FourByteCodePoint(t, src + i);
        if (c == kNoRange) {
            break;
        }
        if (c < 0x10000) {
            o = Put(o, c);
        } else {
            *o++ = uint8_t(0xF0 | (c >> 18));
            *o++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
            *o++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        }
        i += 4;
    }
    return {i, size_t(o - out), lines};
}

single_byte::Run Write(const Tables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        if (src[i] < 0x80 && t.asciiWrites) {
            // ASCII: eight bytes at a time while they all are.
            const size_t next = single_byte::CopyAscii(src, i, n, &o, &lines);
            if (next != i) {
                i = next;
                continue;
            }
            lines += src[i] == 0x0A;
            *o++ = src[i++];
            continue;
        }
        // A run of three-byte UTF-8 (the ideographs, kana and hangul)
        // written as pairs.
        while (i + 2 < n && (src[i] & 0xF0) == 0xE0 && (src[i + 1] & 0xC0) == 0x80 && (src[i + 2] & 0xC0) == 0x80) {
            const uint32_t c = uint32_t(src[i] & 0x0F) << 12 | uint32_t(src[i + 1] & 0x3F) << 6 | (src[i + 2] & 0x3F);
            const uint16_t pair = t.flat[c];
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || pair < 0x200) {
                break; // not well formed, or not a pair: below
            }
            o[0] = uint8_t(pair >> 8);
            o[1] = uint8_t(pair);
            o += 2;
            i += 3;
        }
        if (i >= n) {
            break;
        }
        if (src[i] < 0x80 && t.asciiWrites) {
            continue;
        }
        uint32_t codePoint = 0;
        size_t length = single_byte::NextBmp(src, i, n, &codePoint);
        const uint16_t bytes = length == 0 ? 0 : t.Bytes(codePoint);
        if (bytes != 0) {
            if (bytes < 0x200) {
                *o++ = uint8_t(bytes);
            } else {
                *o++ = uint8_t(bytes >> 8);
                *o++ = uint8_t(bytes);
            }
            lines += codePoint == 0x0A;
            i += length;
            continue;
        }
        if (t.quads != nullptr && length != 0 && t.quads[codePoint] != 0) {
            const uint32_t quad = t.quads[codePoint];
            *o++ = uint8_t(quad >> 24);
            *o++ = uint8_t(quad >> 16);
            *o++ = uint8_t(quad >> 8);
            *o++ = uint8_t(quad);
            i += length;
            continue;
        }
        if (!t.fourByte) {
            break;
        }
        // GB 18030's four-byte sequences: by the ranges in the BMP, in
        // order beyond it.
        uint32_t number = kNoRange;
        if (length != 0) {
            number = Find(t.writeRanges, t.writeRangeCount, codePoint);
        } else if (t.linearBeyondBmp && (codePoint = NextBeyondBmp(src, i, n)) != 0) {
            number = kBeyondBmpFirst + (codePoint - 0x10000);
            length = 4;
        }
        if (number == kNoRange) {
            break;
        }
        SequenceBytes(number, o);
        o += 4;
        i += length;
    }
    return {i, size_t(o - out), lines};
}

} // namespace double_byte
} // namespace qlcs_engine
