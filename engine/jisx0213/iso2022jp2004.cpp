/*
 * Converts 7-bit Japanese text, whose escapes designate ASCII, JIS X 0201, JIS X 0208 and the two
 * planes of JIS X 0213, to and from Unicode. Iso2022JpTables builds one set of tables from two ICU
 * converters on first use; the reader and the writer then look characters up in it without calling
 * ICU. Each of them keeps the designated set and any unfinished character between calls, so text
 * may arrive in pieces cut anywhere. The reader has a fast path to UTF-8, ReadRun, and a full
 * path, ToUnicode, which share the designated set, so that one can go on where the other stopped.
 */
#include "iso2022jp2004.h"

#include "jisx0213.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <string.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qlcs_engine {
namespace jisx0213 {

namespace {

// 8836 cells, so an index fits in a uint16_t and cannot equal kNoCell.
constexpr size_t kCells = 94 * 94;
// Code points end at 0x10FFFF, so the top bit is free to mark such an entry. An entry of 0 means
// the cell has no character.
constexpr uint32_t kPairBit = 0x80000000u; // a cell's entry: the index of a pair of code points

// A bitmap of the plane 1 cells that JIS X 0208 has as well, two words a row, lowest bit first.
// Cell 70 of a row is position 69: word 1, bit 5.
const uint64_t kJis0208Rows[94][2] = {
#define QLCS_JISX0208_ROWS
#include "plane1_cells.inc"
#undef QLCS_JISX0208_ROWS
};

// Row and cell, both counted from 1, of the plane 1 cells that need the G0::Plane1Added
// designation.
const uint8_t kAdded2004[][2] = {
#define QLCS_JISX0213_ADDED_2004
#include "plane1_cells.inc"
#undef QLCS_JISX0213_ADDED_2004
};

// Both arguments run from 1 to 94. Row 2, cell 3 gives 94 + 2 = 96; row 94, cell 94 gives 8835,
// the last index.
size_t CellIndex(unsigned row, unsigned cell) { return (row - 1) * 94 + (cell - 1); }

// The escapes the writer uses, indexed by int(set), so they must stand in the order of G0's
// enumerators.
const char *const kEscapes[] = {"\x1B(B", "\x1B(J", "\x1B(I", "\x1B$B", "\x1B$(O", "\x1B$(Q", "\x1B$(P"};

// An escape the reader accepts. When `designates` is false the escape is consumed, the current set
// stays, and `set` is not looked at.
struct Known {
    const char *bytes;
    bool designates;
    G0 set;
};
// No entry is the beginning of another, which lets ReadRun take the first one that matches. Two
// escapes lead to Jis0208, though the writer uses just ESC $ B.
const Known kReadEscapes[] = {
    {"\x1B(B", true, G0::Ascii},        {"\x1B(J", true, G0::Roman},   {"\x1B(I", true, G0::Katakana},
    {"\x1B$@", true, G0::Jis0208},      {"\x1B$B", true, G0::Jis0208}, {"\x1B$(O", true, G0::Plane1},
    {"\x1B$(Q", true, G0::Plane1Added}, {"\x1B$(P", true, G0::Plane2}, {"\x1B&@", false, G0::Ascii},
};

struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, CloseConverter>;

// Takes ownership of `converter`, which may be null when opening failed. With the STOP callback,
// bytes that have no mapping make the conversion fail instead of giving U+FFFD, and that failure
// is how Read tells an empty cell from a real one.
ConverterPtr Strict(UConverter *converter)
{
    UErrorCode status = U_ZERO_ERROR;
    if (converter != nullptr) {
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return ConverterPtr(converter);
}

// The code points `converter` reads `bytes` as (none when it does not).
std::vector<uint32_t> Read(UConverter *converter, const char *bytes, size_t n)
{
    UChar units[8];
    UErrorCode status = U_ZERO_ERROR;
    // Each call begins in the converter's initial state, so a designation from an earlier call
    // does not carry over and callers must put the escape in `bytes`.
    ucnv_reset(converter);
    const int32_t length = ucnv_toUChars(converter, units, 8, bytes, int32_t(n), &status);
    std::vector<uint32_t> text;
    // The warning means that all eight units were filled, with no room for the terminator. That is
    // more text than a cell is expected to hold, so it counts as unreadable too.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        return text;
    }
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(units, i, length, c);
        text.push_back(uint32_t(c));
    }
    return text;
}

} // namespace

// The lookup tables for both directions. Build fills them once; after that they are reached
// through a const pointer and shared by the readers and writers.
struct Iso2022Tables {
    // Indexed by CellIndex: 0 for no character, a code point, or kPairBit with an index into
    // `pairs`. Entries with kPairBit occur in plane1 but not in plane2, because Put stores pairs
    // for plane1 alone.
    uint32_t plane1[kCells] = {};
    uint32_t plane2[kCells] = {};
    bool added[kCells] = {};
    // Indexed by the byte less 0x21; 0 where the set has no character.
    uint32_t roman[94] = {};
    uint32_t kana[94] = {};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;

    // Writing: code point to cell index (plane 1, plane 2) or byte.
    std::unordered_map<uint32_t, uint16_t> plane1Cells, plane2Cells;
    std::vector<uint16_t> plane1Bmp, plane2Bmp; // the same for the BMP, flat (kNoCell: none)
    static constexpr uint16_t kNoCell = 0xFFFF;

    // A code point's cell in a plane's map and its flat BMP copy, or kNoCell.
    static uint16_t CellIn(const std::unordered_map<uint32_t, uint16_t> &cells, const std::vector<uint16_t> &bmp,
                           uint32_t c)
    {
        // The flat copy answers for the BMP with one array access; the map is searched just for
        // supplementary code points.
        if (c < 0x10000) {
            return bmp[c];
        }
        const auto found = cells.find(c);
        return found != cells.end() ? found->second : kNoCell;
    }
    // The plane 1 cell of each two-code-point character, and the code points such a character can
    // begin with, which the writer must hold back until it sees the next one.
    std::map<std::pair<uint32_t, uint32_t>, uint16_t> pairCells;
    std::unordered_set<uint32_t> pairFirsts;
    std::vector<bool> beginsPair; // the same for the BMP, flat (the cells of two are all there)
    std::unordered_map<uint32_t, uint8_t> romanBytes, kanaBytes;

    static bool Jis0208(size_t index) { return (kJis0208Rows[index / 94][(index % 94) / 64] >> (index % 94 % 64)) & 1; }

    // Fills the reading tables cell by cell and derives the writing maps from the same results, so
    // that both directions agree. It returns false when a converter cannot be opened or the tables
    // break a rule the writer depends on; the object must not be used then.
    bool Build()
    {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr euc = Strict(OpenConverter("qlcs-euc-jis-2004", &status));
        // ICU functions return at once when the status they are given already holds a failure, so
        // it is cleared before the second open. The null test below catches a failure of either.
        status = U_ZERO_ERROR;
        ConverterPtr jis7 = Strict(ucnv_open("ISO_2022,locale=ja,version=3", &status));
        if (!euc || !jis7) {
            return false;
        }
        for (unsigned row = 1; row <= 94; ++row) {
            for (unsigned cell = 1; cell <= 94; ++cell) {
                const size_t index = CellIndex(row, cell);
                // EUC has the same rows and cells in its high half: row 1, cell 1 is 0xA1 0xA1 in
                // plane 1, and 0x8F 0xA1 0xA1 in plane 2.
                const char first[] = {char(0xA0 + row), char(0xA0 + cell)};
                Put(Read(euc.get(), first, 2), index, plane1, &plane1Cells);
                const char second[] = {char(0x8F), char(0xA0 + row), char(0xA0 + cell)};
                Put(Read(euc.get(), second, 3), index, plane2, &plane2Cells);
            }
        }
        for (const uint8_t(&cell)[2] : kAdded2004) {
            added[CellIndex(cell[0], cell[1])] = true;
        }
        for (unsigned b = 0x21; b <= 0x7E; ++b) {
            const char roman7[] = {'\x1B', '(', 'J', char(b)};
            const char kana7[] = {'\x1B', '(', 'I', char(b)};
            const std::vector<uint32_t> r = Read(jis7.get(), roman7, 4);
            const std::vector<uint32_t> k = Read(jis7.get(), kana7, 4);
            if (r.size() == 1) {
                roman[b - 0x21] = r[0];
                romanBytes.emplace(r[0], uint8_t(b));
            }
            // A result below 0x80 is not accepted as katakana. Its entry stays 0, and the reader
            // then reports the byte as having no character.
            if (k.size() == 1 && k[0] >= 0x80) {
                kana[b - 0x21] = k[0];
                kanaBytes.emplace(k[0], uint8_t(b));
            }
        }
        // FromUnicode takes any failure to write a held code point for lack of room and has no
        // branch for an unmappable one, so this must be settled here. A plane 1 cell is enough,
        // since Plane1Added accepts every one of them.
        for (uint32_t first : pairFirsts) {
            if (plane1Cells.count(first) == 0) {
                return false; // a code point held for the next must be writable alone
            }
        }
        beginsPair.assign(0x10000, false);
        for (uint32_t first : pairFirsts) {
            // The writer tests for a possible first code point in the flat BMP array alone, so one
            // outside the BMP would never be held and its pair never found.
            if (first >= 0x10000) {
                return false;
            }
            beginsPair[first] = true;
        }
        plane1Bmp.assign(0x10000, kNoCell);
        plane2Bmp.assign(0x10000, kNoCell);
        for (const auto &cell : plane1Cells) {
            if (cell.first < 0x10000) {
                plane1Bmp[cell.first] = cell.second;
            }
        }
        for (const auto &cell : plane2Cells) {
            if (cell.first < 0x10000) {
                plane2Bmp[cell.first] = cell.second;
            }
        }
        return !plane1Cells.empty() && !plane2Cells.empty();
    }

    // Records what one cell reads as. An empty result leaves the entry 0, as does a text of two
    // code points in plane 2 or any longer one.
    void Put(const std::vector<uint32_t> &text, size_t index, uint32_t *plane,
             std::unordered_map<uint32_t, uint16_t> *cells)
    {
        if (text.size() == 1) {
            plane[index] = text[0];
            // emplace keeps an earlier entry: if two cells read as the same code point, both can
            // be read, but the writer uses the one with the lower index.
            cells->emplace(text[0], uint16_t(index));
        } else if (text.size() == 2 && plane == plane1) {
            // The third pair found, for instance, is stored as 0x80000002 and stands at pairs[2].
            plane[index] = kPairBit | uint32_t(pairs.size());
            pairs.emplace_back(text[0], text[1]);
            pairCells.emplace(pairs.back(), uint16_t(index));
            pairFirsts.insert(text[0]);
        }
    }
};

const Iso2022Tables *Iso2022JpTables()
{
    // Initialised once, even when several threads arrive together. A failed build is remembered as
    // null and not tried again, so callers have to allow for null.
    static const Iso2022Tables *const tables = [] {
        auto *built = new Iso2022Tables; // kept for the life of the process
        if (!built->Build()) {
            delete built;
            return static_cast<Iso2022Tables *>(nullptr);
        }
        return built;
    }();
    return tables;
}

// Reading.

void Iso2022JpReader::Reset()
{
    set_ = G0::Ascii;
    pendingLength_ = 0;
    invalidLength_ = 0;
}

void Iso2022JpReader::InvalidBytes(char *bytes, int8_t *length) const
{
    // `*length` comes in as the room at `bytes` and goes out as the number copied. The bytes are
    // those of the last fault; each ToUnicode call that gets past its status check clears them.
    const size_t n = invalidLength_ < size_t(*length) ? invalidLength_ : size_t(*length);
    memcpy(bytes, invalid_, n);
    *length = int8_t(n);
}

void Iso2022JpReader::ToUnicode(UChar **target, const UChar *targetLimit, const char **source, const char *sourceLimit,
                                int32_t *offsets, bool flush, UErrorCode *status)
{
    if (U_FAILURE(*status)) {
        return;
    }
    // The held bytes and the rest of the source are treated as one sequence through the helpers
    // below, so a character split between calls goes through the same checks as a whole one.
    const auto *start = reinterpret_cast<const uint8_t *>(*source);
    const auto *at = start;
    const auto *const end = reinterpret_cast<const uint8_t *>(sourceLimit);
    UChar *out = *target;
    invalidLength_ = 0;
    // The k-th byte of the character that begins with the bytes held.
    const auto byte = [&](size_t k) { return k < pendingLength_ ? pending_[k] : at[k - pendingLength_]; };
    const auto available = [&] { return pendingLength_ + size_t(end - at); };
    // The first n bytes of the character taken (held ones first).
    const auto take = [&](size_t n) {
        // With one byte held, take(2) uses it up and moves the source on by one. Held bytes that
        // are left over move to the front, where byte(0) expects them.
        const size_t fromHeld = n < pendingLength_ ? n : pendingLength_;
        memmove(pending_, pending_ + fromHeld, pendingLength_ - fromHeld);
        pendingLength_ -= fromHeld;
        at += n - fromHeld;
    };
    const auto fault = [&](size_t n, UErrorCode code) {
        // The copy has to come before take, which shifts the held bytes that byte(k) reads.
        for (size_t k = 0; k < n && k < sizeof invalid_; ++k) {
            invalid_[k] = byte(k);
        }
        invalidLength_ = n < sizeof invalid_ ? n : sizeof invalid_;
        take(n);
        *status = code;
    };
    // Bytes that may still become a character: held for the next call, or
    // cut off at the end.
    const auto incomplete = [&]() {
        if (flush) {
            fault(available(), U_TRUNCATED_CHAR_FOUND);
            return;
        }
        // At most six bytes end up held: ESC and five intermediates. pending_ must have room for
        // them.
        while (at < end) {
            pending_[pendingLength_++] = *at++;
        }
    };
    const auto put = [&](uint32_t c, int32_t offset) {
        if (c > 0xFFFF) {
            *out++ = U16_LEAD(c);
            *out++ = U16_TRAIL(c);
            if (offsets != nullptr) {
                *offsets++ = offset;
                *offsets++ = offset;
            }
        } else {
            *out++ = UChar(c);
            if (offsets != nullptr) {
                *offsets++ = offset;
            }
        }
    };
    while (available() != 0 && U_SUCCESS(*status)) {
        // One cell may give two code points of two units each, so four units are required before a
        // character is taken. Nothing is consumed on overflow, and the caller can repeat the call
        // with more room; a target of fewer than four units makes no progress.
        if (targetLimit - out < 4) {
            *status = U_BUFFER_OVERFLOW_ERROR;
            break;
        }
        // This path reads the source directly, so it must not run while bytes are held from an
        // earlier call.
        if (pendingLength_ == 0 && set_ != G0::Ascii && set_ != G0::Roman && set_ != G0::Katakana) {
            // A run of ordinary cells of a set of two bytes, without the checks below.
            const uint32_t *plane = set_ == G0::Plane2 ? tables_.plane2 : tables_.plane1;
            while (end - at >= 2 && targetLimit - out >= 4 && at[0] >= 0x21 && at[0] <= 0x7E && at[1] >= 0x21 &&
                   at[1] <= 0x7E) {
                const size_t index = CellIndex(at[0] - 0x20u, at[1] - 0x20u);
                const uint32_t c = plane[index];
                // Empty cells, pairs and cells outside JIS X 0208 are left to the general code,
                // which reports or expands them.
                if (c == 0 || (c & kPairBit) != 0 || (set_ == G0::Jis0208 && !Iso2022Tables::Jis0208(index))) {
                    break; // below
                }
                put(c, int32_t(at - start));
                at += 2;
            }
            // Back to the loop's head, which ends the loop or reports the overflow. Otherwise the
            // byte that stopped the run is handled below.
            if (at == end || targetLimit - out < 4) {
                continue;
            }
        }
        // -1 says that the character began in an earlier call, before this source.
        const int32_t offset = pendingLength_ != 0 ? -1 : int32_t(at - start);
        const uint8_t b = byte(0);
        if (b == 0x1B) {
            // ESC, intermediates (0x20-0x2F), a final byte (0x30-0x7E).
            size_t n = 1;
            // n ends as the count of ESC and its intermediates. For ESC $ ( O it stops at 3, and
            // counting the final byte makes it 4.
            while (n < available() && n < 7 && byte(n) >= 0x20 && byte(n) <= 0x2F) {
                ++n;
            }
            if (n == available()) {
                if (n < 7) {
                    incomplete();
                } else {
                    fault(n, U_ILLEGAL_ESCAPE_SEQUENCE);
                }
                break;
            }
            const uint8_t last = byte(n);
            // The byte that broke the sequence off is not consumed: for ESC and a line feed, ESC
            // alone is the fault and the line feed is read next.
            if (last < 0x30 || last > 0x7E) {
                fault(n, U_ILLEGAL_ESCAPE_SEQUENCE); // not an escape sequence: ESC and what came with it
                break;
            }
            ++n;
            const Known *known = nullptr;
            for (const Known &k : kReadEscapes) {
                size_t same = 0;
                while (same < n && k.bytes[same] == char(byte(same))) {
                    ++same;
                }
                // Both tests are needed for an exact match: all n bytes agree, and the known
                // escape ends there as well.
                if (same == n && k.bytes[n] == '\0') {
                    known = &k;
                }
            }
            if (known == nullptr) {
                // The final byte belongs to the fault, so it is not read as text afterwards.
                fault(n, U_UNSUPPORTED_ESCAPE_SEQUENCE);
                break;
            }
            if (known->designates) {
                set_ = known->set;
            }
            take(n);
            continue;
        }
        // Controls, space and DEL read as themselves in every set and leave the designation alone,
        // so a double-byte run goes on after a line end.
        if (b < 0x21 || b == 0x7F) {
            take(1);
            put(b, offset);
            continue;
        }
        if (b >= 0x80) {
            fault(1, U_ILLEGAL_CHAR_FOUND);
            break;
        }
        uint32_t c = 0;
        switch (set_) {
        case G0::Ascii: c = b; break;
        case G0::Roman: c = tables_.roman[b - 0x21]; break;
        case G0::Katakana: c = tables_.kana[b - 0x21]; break;
        default: break;
        }
        // In the sets of one byte, 0 means that the set has no character there. For the
        // double-byte sets c is still 0 here and is looked up below.
        if (set_ == G0::Ascii || set_ == G0::Roman || set_ == G0::Katakana) {
            if (c == 0) {
                fault(1, U_INVALID_CHAR_FOUND);
                break;
            }
            take(1);
            put(c, offset);
            continue;
        }
        if (available() < 2) {
            incomplete();
            break;
        }
        const uint8_t second = byte(1);
        if (second < 0x21 || second > 0x7E) {
            fault(1, U_ILLEGAL_CHAR_FOUND); // the byte after is read again
            break;
        }
        const size_t index = CellIndex(b - 0x20u, second - 0x20u);
        // Jis0208 shares plane 1's table, so the bitmap has to keep out the cells that only JIS X
        // 0213 has.
        const bool own = set_ != G0::Jis0208 || Iso2022Tables::Jis0208(index);
        c = !own ? 0 : set_ == G0::Plane2 ? tables_.plane2[index] : tables_.plane1[index];
        if (c == 0 || (set_ == G0::Jis0208 && (c & kPairBit) != 0)) {
            fault(2, U_INVALID_CHAR_FOUND);
            break;
        }
        take(2);
        if ((c & kPairBit) != 0) {
            const std::pair<uint32_t, uint32_t> &pair = tables_.pairs[c & ~kPairBit];
            // Both code points come from the same two bytes and therefore carry the same offset.
            put(pair.first, offset);
            put(pair.second, offset);
        } else {
            put(c, offset);
        }
    }
    *target = out;
    *source = reinterpret_cast<const char *>(at);
    // After an overflow or a fault the designation is kept, since the caller may go on with the
    // same text.
    if (flush && U_SUCCESS(*status) && available() == 0) {
        set_ = G0::Ascii; // the end of the text: the next begins afresh
    }
}

single_byte::Run Iso2022JpReader::ReadRun(const uint8_t *src, size_t n, uint8_t *out)
{
    // Reads straight to UTF-8 and stops, without a status, at the first byte that ToUnicode should
    // handle. `out` is not checked for room, so the caller must provide it: a single Roman or
    // katakana byte can become three bytes.
    uint8_t *o = out;
    uint64_t lines = 0;
    size_t i = 0;
    const auto put = [&](uint32_t c) {
        if (c < 0x80) {
            *o++ = uint8_t(c);
        } else if (c < 0x800) {
            *o++ = uint8_t(0xC0 | (c >> 6));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = uint8_t(0xE0 | (c >> 12));
            *o++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        } else {
            *o++ = uint8_t(0xF0 | (c >> 18));
            *o++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
            *o++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        }
    };
    // Bytes held by ToUnicode must be finished there first, so nothing is read while there are
    // some. Each break below leaves i at the start of the character, with nothing of it written.
    while (pendingLength_ == 0 && i < n) {
        const uint8_t b = src[i];
        if (b == 0x1B) {
            const Known *known = nullptr;
            for (const Known &k : kReadEscapes) {
                const size_t length = strlen(k.bytes);
                // An escape cut off by the end of src does not match and is left unread.
                if (n - i >= length && memcmp(src + i, k.bytes, length) == 0) {
                    known = &k;
                    break;
                }
            }
            if (known == nullptr) {
                break;
            }
            if (known->designates) {
                set_ = known->set;
            }
            i += strlen(known->bytes);
            continue;
        }
        if (b < 0x21 || b == 0x7F || (set_ == G0::Ascii && b < 0x80)) {
            *o++ = b;
            lines += b == 0x0A;
            ++i;
            continue;
        }
        if (b >= 0x80) {
            break;
        }
        if (set_ == G0::Roman || set_ == G0::Katakana) {
            const uint32_t c = set_ == G0::Roman ? tables_.roman[b - 0x21] : tables_.kana[b - 0x21];
            if (c == 0) {
                break;
            }
            put(c);
            ++i;
            continue;
        }
        // A pair cut off by the end of src is left too; its first byte is not consumed.
        if (i + 1 >= n || src[i + 1] < 0x21 || src[i + 1] > 0x7E) {
            break;
        }
        const size_t index = CellIndex(b - 0x20u, src[i + 1] - 0x20u);
        if (set_ == G0::Jis0208 && !Iso2022Tables::Jis0208(index)) {
            break;
        }
        const uint32_t c = set_ == G0::Plane2 ? tables_.plane2[index] : tables_.plane1[index];
        if (c == 0 || (set_ == G0::Jis0208 && (c & kPairBit) != 0)) {
            break;
        }
        if ((c & kPairBit) != 0) {
            const std::pair<uint32_t, uint32_t> &pair = tables_.pairs[c & ~kPairBit];
            put(pair.first);
            put(pair.second);
        } else {
            put(c);
        }
        i += 2;
    }
    // The bytes consumed, the bytes written and the line feeds among them.
    return {i, size_t(o - out), lines};
}

// Writing.

void Iso2022JpWriter::Reset()
{
    set_ = G0::Ascii;
    held_ = 0;
    heldLead_ = 0;
    invalidLength_ = 0;
}

void Iso2022JpWriter::InvalidUnits(UChar *units, int8_t *length) const
{
    // As the reader's InvalidBytes, but counted in UTF-16 units: one for a lone surrogate or a BMP
    // character, two for a supplementary one.
    const size_t n = invalidLength_ < size_t(*length) ? invalidLength_ : size_t(*length);
    memcpy(units, invalid_, n * sizeof(UChar));
    *length = int8_t(n);
}

bool Iso2022JpWriter::Bytes(uint32_t first, uint32_t second, uint8_t *out, size_t *length, G0 *after) const
{
    // Works out the bytes of one character, with the escape first if the set must change. `second`
    // is 0 for a single code point. The writer's state is not touched: `after` gives the set to
    // adopt once the bytes are really in the output. The longest result is six bytes, a four-byte
    // escape and a pair.
    const Iso2022Tables &t = tables_;
    // Whether `set` holds the character, and its code there.
    const auto holds = [&](G0 set, unsigned *code) -> bool {
        if (second != 0) {
            if (set != G0::Plane1 && set != G0::Plane1Added) {
                return false;
            }
            const auto found = t.pairCells.find({first, second});
            if (found == t.pairCells.end()) {
                return false;
            }
            *code = found->second;
            // The code is set even when the answer is no; a cell added in 2004 is then found
            // through Plane1Added.
            return set == G0::Plane1Added || !t.added[found->second];
        }
        switch (set) {
        // ESC, SO and SI would be taken for escapes or shifts in the output, so they are not
        // written and end up unmappable.
        case G0::Ascii: *code = first; return first < 0x80 && first != 0x1B && first != 0x0E && first != 0x0F;
        case G0::Roman:
        case G0::Katakana: {
            const auto &bytes = set == G0::Roman ? t.romanBytes : t.kanaBytes;
            const auto found = bytes.find(first);
            *code = found != bytes.end() ? found->second : 0;
            return found != bytes.end();
        }
        case G0::Plane2: {
            const uint16_t cell = Iso2022Tables::CellIn(t.plane2Cells, t.plane2Bmp, first);
            *code = cell;
            return cell != Iso2022Tables::kNoCell;
        }
        default: break;
        }
        const uint16_t cell = Iso2022Tables::CellIn(t.plane1Cells, t.plane1Bmp, first);
        if (cell == Iso2022Tables::kNoCell) {
            return false;
        }
        *code = cell;
        // Jis0208, Plane1 and Plane1Added share plane 1's cells and differ in which they admit;
        // Plane1Added admits them all.
        return set == G0::Plane1Added || (set == G0::Plane1 && !t.added[cell]) ||
               (set == G0::Jis0208 && Iso2022Tables::Jis0208(cell));
    };
    unsigned code = 0;
    G0 set = set_;
    // Staying in the current set saves an escape. Space and the controls are in no set but Ascii,
    // so a line feed after kanji is preceded by ESC ( B and lines end in ASCII.
    if (!holds(set, &code)) {
        // The first set that has the character wins, so JIS X 0208 is preferred to plane 1, and
        // Plane1Added is designated only for cells that Plane1 does not admit.
        static const G0 kOrder[] = {G0::Ascii,  G0::Roman,       G0::Katakana, G0::Jis0208,
                                    G0::Plane1, G0::Plane1Added, G0::Plane2};
        bool found = false;
        for (G0 candidate : kOrder) {
            if (holds(candidate, &code)) {
                set = candidate;
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    size_t n = 0;
    if (set != set_) {
        const char *escape = kEscapes[int(set)];
        n = strlen(escape);
        memcpy(out, escape, n);
    }
    if (set == G0::Ascii || set == G0::Roman || set == G0::Katakana) {
        out[n++] = uint8_t(code);
    } else {
        // The reverse of CellIndex: index 96 is 1 * 94 + 2 and is written as 0x22 0x23.
        out[n++] = uint8_t(0x21 + code / 94);
        out[n++] = uint8_t(0x21 + code % 94);
    }
    *length = n;
    *after = set;
    return true;
}

void Iso2022JpWriter::FromUnicode(char **target, const char *targetLimit, const UChar **source,
                                  const UChar *sourceLimit, bool flush, UErrorCode *status)
{
    if (U_FAILURE(*status)) {
        return;
    }
    char *out = *target;
    const UChar *in = *source;
    invalidLength_ = 0;
    uint8_t bytes[16];
    size_t length = 0;
    G0 after = set_;
    // One character's bytes into the output, or false when there is no room.
    const auto emit = [&]() {
        // The escape and the character go out together or not at all, and set_ changes only with
        // them. Otherwise a repeated call would leave out the escape or write it twice.
        if (size_t(targetLimit - out) < length) {
            *status = U_BUFFER_OVERFLOW_ERROR;
            return false;
        }
        memcpy(out, bytes, length);
        out += length;
        set_ = after;
        return true;
    };
    const auto unmappable = [&](const UChar *units, size_t n, UErrorCode code) {
        memcpy(invalid_, units, n * sizeof(UChar));
        invalidLength_ = n;
        *status = code;
    };
    for (;;) {
        // The next code point, from a held lead surrogate or the input.
        uint32_t c = 0;
        // Where the source goes back to if this code point has to wait for room.
        const UChar *const before = in;
        const UChar lead = heldLead_; // given back when the code point waits for room
        const bool more = heldLead_ != 0 || in < sourceLimit;
        if (more) {
            UChar unit = heldLead_ != 0 ? heldLead_ : *in++;
            if (U16_IS_LEAD(unit)) {
                // A lead surrogate at the end of a piece waits for its trail in the next call; at
                // the end of the text it is an error.
                if (in == sourceLimit) {
                    if (!flush) {
                        heldLead_ = unit;
                        break;
                    }
                    heldLead_ = 0;
                    unmappable(&unit, 1, U_ILLEGAL_CHAR_FOUND);
                    break;
                }
                // Only the lead is rejected; the unit after it has not been consumed and is read
                // next.
                if (!U16_IS_TRAIL(*in)) {
                    heldLead_ = 0;
                    unmappable(&unit, 1, U_ILLEGAL_CHAR_FOUND);
                    break;
                }
                c = U16_GET_SUPPLEMENTARY(unit, *in);
                ++in;
            } else if (U16_IS_TRAIL(unit)) {
                unmappable(&unit, 1, U_ILLEGAL_CHAR_FOUND);
                break;
            } else {
                c = unit;
            }
        }
        if (held_ != 0) {
            // A code point that may begin a cell of two: with this one, or alone.
            const bool paired = more && tables_.pairCells.count({held_, c}) != 0;
            // The next call may bring the second half, so the held code point is not written yet.
            if (!more && !flush) {
                break;
            }
            // Build made sure that a held code point can be written alone, and a paired one has
            // its cell, so a failure here means lack of room. held_ and heldLead_ are unchanged
            // and the call can be repeated.
            if (!Bytes(held_, paired ? c : 0, bytes, &length, &after) || !emit()) {
                in = before; // this code point again, with room
                break;
            }
            held_ = 0;
            // A pair has used up this code point. If it was not a pair, the held one has been
            // written alone and this one is still handled below, in the same pass.
            if (paired || !more) {
                heldLead_ = 0;
                if (!more) {
                    break;
                }
                continue;
            }
        }
        if (!more) {
            break;
        }
        heldLead_ = 0;
        // Whether U+304B, say, is written alone or as one cell with U+309A depends on what
        // follows, so it waits in held_.
        if (c < 0x10000 && tables_.beginsPair[c]) {
            held_ = c;
            continue;
        }
        // The common case first: a character of the BMP in the set already
        // designated, no escape.
        if (c < 0x10000 && targetLimit - out >= 2) {
            if (set_ == G0::Ascii && c < 0x80 && c != 0x1B && c != 0x0E && c != 0x0F) {
                *out++ = char(c);
                continue;
            }
            const uint16_t cell = set_ == G0::Plane2 ? tables_.plane2Bmp[c] : tables_.plane1Bmp[c];
            // The same conditions as in Bytes, and they must stay in agreement. In Ascii, Roman
            // and Katakana none of them holds, whatever the cell, and Bytes decides.
            const bool held = cell != Iso2022Tables::kNoCell && (set_ == G0::Plane1Added || set_ == G0::Plane2 ||
                                                                 (set_ == G0::Plane1 && !tables_.added[cell]) ||
                                                                 (set_ == G0::Jis0208 && Iso2022Tables::Jis0208(cell)));
            if (held) {
                *out++ = char(0x21 + cell / 94);
                *out++ = char(0x21 + cell % 94);
                continue;
            }
        }
        if (!Bytes(c, 0, bytes, &length, &after)) {
            UChar units[2];
            size_t n = 0;
            U16_APPEND_UNSAFE(units, n, c);
            unmappable(units, n, U_INVALID_CHAR_FOUND);
            break;
        }
        if (!emit()) {
            in = before;
            // If the lead came from an earlier call, `before` points at the trail alone; with the
            // lead put back, the next call reads the same code point again.
            heldLead_ = lead;
            break;
        }
    }
    // The text must end in ASCII. If the three bytes do not fit, set_ stays as it is, and another
    // flushing call with no input writes them.
    if (flush && U_SUCCESS(*status) && held_ == 0 && heldLead_ == 0 && in == sourceLimit) {
        if (set_ != G0::Ascii) {
            if (targetLimit - out < 3) {
                *status = U_BUFFER_OVERFLOW_ERROR;
            } else {
                memcpy(out, "\x1B(B", 3);
                out += 3;
                set_ = G0::Ascii;
            }
        }
    }
    *target = out;
    *source = in;
}

} // namespace jisx0213
} // namespace qlcs_engine
