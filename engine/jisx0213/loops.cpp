#include "loops.h"

#include "jisx0213.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <string.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qlcs_engine {
namespace jisx0213 {

namespace {

// A character as UTF-8 (one or two code points), its length last; 0: none.
struct Cell {
    uint8_t bytes[7];
    uint8_t length;
};

// Writing: a character's bytes (the first highest) and their count; the top
// bit marks a code point that may begin a cell of two.
constexpr uint32_t kLengthShift = 24;
constexpr uint32_t kBeginsPair = 0x80000000u;

inline uint32_t Packed(const uint8_t *bytes, size_t n)
{
    uint32_t value = 0;
    for (size_t k = 0; k < n; ++k) {
        value = value << 8 | bytes[k];
    }
    return value | uint32_t(n) << kLengthShift;
}

inline size_t LengthOf(uint32_t entry) { return (entry >> kLengthShift) & 3; }

struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, CloseConverter>;

} // namespace

struct LoopTables {
    bool euc = false;
    Cell single[256] = {};
    int16_t rowOf[256] = {};
    std::vector<Cell> rows;       // 256 a lead, by trail
    std::vector<Cell> plane2;     // EUC's 8F A1-FE A1-FE, 94 by 94
    std::vector<uint32_t> bmp;    // 65536 code points' bytes (0: none here)
    std::vector<uint16_t> pairOf; // the same where they are two bytes and begin no cell of two (0: else)
    std::unordered_map<uint32_t, uint32_t> beyond;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> pairs;
    // The ASCII bytes (at most two) not read, or written, as themselves
    // (Shift_JIS-2004's 5C and 7E), which the word loops look out for; a
    // count of 3: too many for them.
    uint8_t oddReads[2] = {}, oddWrites[2] = {};
    int oddReadCount = 3, oddWriteCount = 3;
    bool plainReads[128] = {}, plainWrites[128] = {}; // read, written as itself

    bool Build(const char *name);
};

namespace {

// What `converter` reads `bytes` as, whole: the code points (none when it
// does not read them as one character's bytes, or is left holding some).
std::vector<uint32_t> Read(UConverter *converter, const uint8_t *bytes, size_t n, bool *held)
{
    UChar units[8];
    UChar *target = units;
    const char *source = reinterpret_cast<const char *>(bytes);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    ucnv_toUnicode(converter, &target, units + 8, &source, source + n, nullptr, false, &status);
    std::vector<uint32_t> text;
    *held = U_SUCCESS(status) && target == units && ucnv_toUCountPending(converter, &status) > 0;
    if (U_FAILURE(status) || ucnv_toUCountPending(converter, &status) != 0) {
        return text;
    }
    const int32_t length = int32_t(target - units);
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(units, i, length, c);
        text.push_back(uint32_t(c));
    }
    return text;
}

Cell CellOf(const std::vector<uint32_t> &text)
{
    Cell cell = {};
    if (text.empty() || text.size() > 2) {
        return cell;
    }
    uint8_t *o = cell.bytes;
    for (uint32_t c : text) {
        if (c < 0x80) {
            *o++ = uint8_t(c);
        } else if (c < 0x800) {
            *o++ = uint8_t(0xC0 | (c >> 6));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *o++ = uint8_t(0xE0 | (c >> 12));
            *o++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        } else if (text.size() == 1) {
            *o++ = uint8_t(0xF0 | (c >> 18));
            *o++ = uint8_t(0x80 | ((c >> 12) & 0x3F));
            *o++ = uint8_t(0x80 | ((c >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (c & 0x3F));
        } else {
            return {}; // two code points beyond the BMP: left to ICU
        }
    }
    cell.length = uint8_t(o - cell.bytes);
    return cell;
}

// The bytes ICU writes for `text` alone (strict), or empty.
std::string Written(UConverter *converter, const std::vector<uint32_t> &text)
{
    UChar units[8];
    int32_t length = 0;
    for (uint32_t c : text) {
        U16_APPEND_UNSAFE(units, length, UChar32(c));
    }
    char bytes[16];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    const int32_t n = ucnv_fromUChars(converter, bytes, sizeof bytes, units, length, &status);
    return U_SUCCESS(status) && n > 0 ? std::string(bytes, size_t(n)) : std::string();
}

} // namespace

bool LoopTables::Build(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(OpenConverter(name, &status));
    if (U_FAILURE(status)) {
        return false;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    euc = strcmp(name, "qlcs-euc-jis-2004") == 0;
    // Every character read here, for the writing table: its bytes.
    std::vector<std::pair<std::vector<uint32_t>, std::string>> read;
    std::vector<int> leads;
    for (int b = 0; b < 256; ++b) {
        rowOf[b] = -1;
        const uint8_t byte = uint8_t(b);
        bool held = false;
        const std::vector<uint32_t> text = Read(converter.get(), &byte, 1, &held);
        if (held) {
            leads.push_back(b);
            continue;
        }
        single[b] = CellOf(text);
        if (single[b].length > 3) {
            single[b] = Cell{}; // more than a byte's room in the reading loop: left to ICU
        }
        if (single[b].length != 0) {
            read.push_back({text, std::string(1, char(b))});
        }
    }
    for (int lead : leads) {
        rowOf[lead] = int16_t(rows.size() / 256);
        rows.resize(rows.size() + 256);
        Cell *row = rows.data() + rows.size() - 256;
        for (int trail = 0; trail < 256; ++trail) {
            const uint8_t pair[] = {uint8_t(lead), uint8_t(trail)};
            bool held = false;
            const std::vector<uint32_t> text = Read(converter.get(), pair, 2, &held);
            row[trail] = CellOf(text);
            if (row[trail].length != 0) {
                read.push_back({text, std::string(reinterpret_cast<const char *>(pair), 2)});
            }
        }
    }
    if (euc) {
        plane2.resize(94 * 94);
        for (int first = 0xA1; first <= 0xFE; ++first) {
            for (int second = 0xA1; second <= 0xFE; ++second) {
                const uint8_t triple[] = {0x8F, uint8_t(first), uint8_t(second)};
                bool held = false;
                const std::vector<uint32_t> text = Read(converter.get(), triple, 3, &held);
                Cell &cell = plane2[size_t(first - 0xA1) * 94 + size_t(second - 0xA1)];
                cell = CellOf(text);
                if (cell.length != 0) {
                    read.push_back({text, std::string(reinterpret_cast<const char *>(triple), 3)});
                }
            }
        }
    }
    // Writing: what is read, where ICU writes it back to the same bytes.
    bmp.assign(0x10000, 0);
    for (const auto &character : read) {
        const std::vector<uint32_t> &text = character.first;
        const std::string &bytes = character.second;
        if (Written(converter.get(), text) != bytes) {
            continue;
        }
        const uint32_t packed = Packed(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        if (text.size() == 2) {
            pairs.emplace(std::make_pair(text[0], text[1]), packed);
        } else if (text[0] < 0x10000) {
            bmp[text[0]] = packed;
        } else {
            beyond.emplace(text[0], packed);
        }
    }
    for (const auto &pair : pairs) {
        const uint32_t first = pair.first.first;
        if (first >= 0x10000 || bmp[first] == 0) {
            return false; // a code point held for the next must be written alone too
        }
        bmp[first] |= kBeginsPair;
    }
    pairOf.assign(0x10000, 0);
    for (uint32_t c = 0x800; c < 0x10000; ++c) {
        if ((bmp[c] & (kBeginsPair | 3u << kLengthShift)) == 2u << kLengthShift) {
            pairOf[c] = uint16_t(bmp[c]);
        }
    }
    oddReadCount = oddWriteCount = 0;
    for (uint32_t c = 0; c < 0x80; ++c) {
        const uint8_t byte = uint8_t(c);
        plainReads[c] = single[c].length == 1 && single[c].bytes[0] == c;
        plainWrites[c] = bmp[c] == Packed(&byte, 1);
        if (!plainReads[c]) {
            if (oddReadCount < 2) {
                oddReads[oddReadCount] = byte;
            }
            oddReadCount = oddReadCount < 3 ? oddReadCount + 1 : 3;
        }
        if (!plainWrites[c]) {
            if (oddWriteCount < 2) {
                oddWrites[oddWriteCount] = byte;
            }
            oddWriteCount = oddWriteCount < 3 ? oddWriteCount + 1 : 3;
        }
    }
    return !rows.empty();
}

const LoopTables *LoopTablesFor(const char *converter)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<LoopTables>> built;
    if (strcmp(converter, "qlcs-euc-jis-2004") != 0 && strcmp(converter, "qlcs-shift-jis-2004") != 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock);
    auto found = built.find(converter);
    if (found == built.end()) {
        auto tables = std::make_unique<LoopTables>();
        if (!tables->Build(converter)) {
            tables.reset();
        }
        found = built.emplace(converter, std::move(tables)).first;
    }
    return found->second.get();
}

namespace {

// A cell's UTF-8, copied in a fixed width that the room allows: a reading
// loop has 3 bytes of room a byte read and one more, so 4 for a byte's
// character (at most 3) and 7 for a pair's (at most 6).
inline __attribute__((always_inline)) uint8_t *PutCell(uint8_t *o, const Cell &cell)
{
    if (cell.length <= 3) {
        memcpy(o, cell.bytes, 4);
    } else {
        memcpy(o, cell.bytes, 7);
    }
    return o + cell.length;
}

inline __attribute__((always_inline)) uint8_t *PutBytes(uint8_t *o, uint32_t entry)
{
    switch (LengthOf(entry)) {
    case 1: o[0] = uint8_t(entry); return o + 1;
    case 2:
        o[0] = uint8_t(entry >> 8);
        o[1] = uint8_t(entry);
        return o + 2;
    default:
        o[0] = uint8_t(entry >> 16);
        o[1] = uint8_t(entry >> 8);
        o[2] = uint8_t(entry);
        return o + 3;
    }
}

inline bool HasByte(uint64_t word, uint8_t byte)
{
    const uint64_t x = word ^ (0x0101010101010101ull * byte);
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Copies the ASCII at src[i] to *out eight bytes at a time, as far as whole
// words of it go that hold none of the `count` odd bytes; returns where it
// stopped and adds the line feeds.
inline __attribute__((always_inline)) size_t CopyAscii(const uint8_t *src, size_t i, size_t n, uint8_t **out,
                                                       uint64_t *lines, const uint8_t *odd, int count)
{
    if (count == 0) {
        return single_byte::CopyAscii(src, i, n, out, lines);
    }
    if (count > 2) {
        return i;
    }
    uint8_t *o = *out;
    while (i + 8 <= n) {
        uint64_t word;
        memcpy(&word, src + i, 8);
        if ((word & 0x8080808080808080ull) != 0 || HasByte(word, odd[0]) || (count == 2 && HasByte(word, odd[1]))) {
            break;
        }
        memcpy(o, &word, 8);
        *lines += single_byte::LineFeeds(word);
        i += 8;
        o += 8;
    }
    *out = o;
    return i;
}

// The well-formed UTF-8 character at src[i] (i < n): its code point and
// length, or 0 (not well formed, or cut off at n).
inline __attribute__((always_inline)) size_t Next(const uint8_t *src, size_t i, size_t n, uint32_t *codePoint)
{
    const size_t length = single_byte::NextBmp(src, i, n, codePoint);
    if (length != 0 || src[i] < 0xF0 || src[i] > 0xF4 || i + 3 >= n) {
        return length;
    }
    const uint8_t lead = src[i], second = src[i + 1];
    const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high || (src[i + 2] & 0xC0) != 0x80 || (src[i + 3] & 0xC0) != 0x80) {
        return 0;
    }
    *codePoint = uint32_t(lead & 0x07) << 18 | uint32_t(second & 0x3F) << 12 | uint32_t(src[i + 2] & 0x3F) << 6 |
                 (src[i + 3] & 0x3F);
    return 4;
}

} // namespace

single_byte::Run Read(const LoopTables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    const Cell *const rows = t.rows.data(); // kept in a register: the stores through `o` may alias anything
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        const uint8_t byte = src[i];
        if (byte < 0x80) {
            size_t next = CopyAscii(src, i, n, &o, &lines, t.oddReads, t.oddReadCount);
            // Less than a word of it: byte by byte.
            while (next < n && src[next] < 0x80 && t.plainReads[src[next]]) {
                lines += src[next] == 0x0A;
                *o++ = src[next++];
            }
            if (next != i) {
                i = next;
                continue;
            }
        }
        const int row = t.rowOf[byte];
        if (row < 0) {
            const Cell &cell = t.single[byte];
            if (cell.length == 0) {
                break;
            }
            o = PutCell(o, cell);
            lines += byte == 0x0A && cell.length == 1 && cell.bytes[0] == 0x0A;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            break;
        }
        const Cell &cell = rows[size_t(row) * 256 + src[i + 1]];
        if (cell.length != 0) {
            o = PutCell(o, cell);
            i += 2;
            continue;
        }
        // EUC's second plane: 8F and two bytes A1-FE.
        if (!t.euc || byte != 0x8F || i + 2 >= n || src[i + 1] < 0xA1 || src[i + 1] > 0xFE || src[i + 2] < 0xA1 ||
            src[i + 2] > 0xFE) {
            break;
        }
        const Cell &far = t.plane2[size_t(src[i + 1] - 0xA1) * 94 + size_t(src[i + 2] - 0xA1)];
        if (far.length == 0) {
            break;
        }
        o = PutCell(o, far);
        i += 3;
    }
    return {i, size_t(o - out), lines};
}

single_byte::Run Write(const LoopTables &t, const uint8_t *src, size_t n, uint8_t *out)
{
    const uint32_t *const bmp = t.bmp.data(); // kept in registers: the stores through `o` may alias anything
    const uint16_t *const pairOf = t.pairOf.data();
    const bool *const plainWrites = t.plainWrites;
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    while (i < n) {
        if (src[i] < 0x80) {
            size_t next = CopyAscii(src, i, n, &o, &lines, t.oddWrites, t.oddWriteCount);
            // Less than a word of it: byte by byte.
            while (next < n && src[next] < 0x80 && plainWrites[src[next]]) {
                lines += src[next] == 0x0A;
                *o++ = src[next++];
            }
            if (next != i) {
                i = next;
                continue;
            }
        }
        // A run of three-byte UTF-8 (kana and kanji) written as pairs.
        while (i + 2 < n && (src[i] & 0xF0) == 0xE0 && (src[i + 1] & 0xC0) == 0x80 && (src[i + 2] & 0xC0) == 0x80) {
            const uint32_t c = uint32_t(src[i] & 0x0F) << 12 | uint32_t(src[i + 1] & 0x3F) << 6 | (src[i + 2] & 0x3F);
            const uint16_t pair = pairOf[c]; // none below U+0800 (overlong forms) nor for surrogates
            if (pair == 0) {
                break; // below
            }
            o[0] = uint8_t(pair >> 8);
            o[1] = uint8_t(pair);
            o += 2;
            i += 3;
        }
        if (i >= n) {
            break;
        }
        if (src[i] < 0x80 && plainWrites[src[i]]) {
            continue; // ASCII again: above
        }
        uint32_t c = 0;
        const size_t length = Next(src, i, n, &c);
        if (length == 0) {
            break;
        }
        uint32_t entry = 0;
        if (c < 0x10000) {
            entry = bmp[c];
        } else {
            const auto found = t.beyond.find(c);
            entry = found != t.beyond.end() ? found->second : 0;
        }
        if (entry == 0) {
            break;
        }
        if ((entry & kBeginsPair) != 0) {
            // The cell of two, or this one alone: the next code point says.
            uint32_t second = 0;
            const size_t secondLength = i + length < n ? Next(src, i + length, n, &second) : 0;
            if (secondLength == 0) {
                break; // not in this piece: ICU holds it until it sees the next
            }
            const auto pair = t.pairs.find({c, second});
            if (pair != t.pairs.end()) {
                o = PutBytes(o, pair->second);
                i += length + secondLength;
                continue;
            }
        }
        o = PutBytes(o, entry);
        lines += c == 0x0A;
        i += length;
    }
    return {i, size_t(o - out), lines};
}

} // namespace jisx0213
} // namespace qlcs_engine
