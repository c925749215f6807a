/*
 * Tests whether bytes fit UTF-8, UTF-16, ISO-2022-JP or HZ by their structure and a few counts,
 * without any set's table. The functions keep no state between calls. The two guesses at unmarked
 * UTF-16 add statistics to DecodesAsUtf16, which checks the units themselves. Where a function
 * takes `complete`, false means that the text goes on after the block, so a character cut off at
 * its end is forgiven.
 */
#include "unicode_forms.h"

#include "reading.h" // AsciiRun
#include "byterules/scalar_codec.h"

#include <string.h>

namespace qlcs_engine {
namespace detect {

namespace {

bool In(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

// Controls that plain text holds: tab, line feed, form feed, carriage
// return, and escape (terminal colours).
bool IsTextControl(unsigned c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1B; }

// Reads two bytes, so callers must stay below n - 1. The bytes 30 42 are 3042 in big-endian order
// and 4230 in little-endian.
unsigned UnitAt(const uint8_t *p, bool bigEndian)
{
    return bigEndian ? unsigned(p[0] << 8 | p[1]) : unsigned(p[1] << 8 | p[0]);
}

// Everything from F900 up passes, characters beyond FFFF such as emoji included. Private use
// (E000-F8FF), C1 controls and scripts such as Georgian are among what fails.
bool InCommonBlock(uint32_t c)
{
    return In(c, 0xA0, 0x24F) || In(c, 0x370, 0x3FF) || In(c, 0x400, 0x45F) || In(c, 0x5D0, 0x5EA) ||
           In(c, 0x621, 0x64A) || In(c, 0xE00, 0xE7F) || In(c, 0x2000, 0x2BFF) || In(c, 0x3000, 0x9FFF) ||
           In(c, 0xAC00, 0xD7A3) || c >= 0xF900;
}

} // namespace

bool IsWellFormedUtf8(const uint8_t *data, size_t n, bool complete)
{
    for (size_t i = 0; i < n;) {
        if (data[i] < 0x80) {
            i += AsciiRun(data + i, n - i);
            continue;
        }
        const qlutil::codec::Step step = qlutil::codec::DecodeUtf8(data + i, n - i);
        // A cut-off sequence reaches the end of the data, so nothing remains to be checked.
        if (step.kind == qlutil::codec::Kind::CutOff && !complete) {
            return true;
        }
        if (step.kind != qlutil::codec::Kind::Whole) {
            return false;
        }
        i += step.length;
    }
    return true;
}

bool DecodesAsUtf8(const uint8_t *data, size_t n, bool complete, size_t *sequences)
{
    size_t i = 0, characters = 0;
    // One character outside the common blocks clears this for good, but it decides only short
    // texts: with one such character, 7 characters outside ASCII fail and 8 pass.
    bool common = true;
    while (i < n) {
        if (data[i] < 0x80) {
            i += AsciiRun(data + i, n - i);
            continue;
        }
        const qlutil::codec::Step step = qlutil::codec::DecodeUtf8(data + i, n - i);
        if (step.kind == qlutil::codec::Kind::CutOff && !complete) {
            break;
        }
        if (step.kind != qlutil::codec::Kind::Whole) {
            return false;
        }
        ++characters;
        common = common && InCommonBlock(step.codePoint);
        i += step.length;
    }
    // Pure ASCII returns true with a count of 0, so a caller needs the count to tell it from real
    // UTF-8. Malformed input returns earlier and leaves `sequences` unwritten.
    if (sequences != nullptr) {
        *sequences = characters;
    }
    return common || characters >= kShortUtf8;
}

bool DecodesAsUtf16(const uint8_t *data, size_t n, bool complete, bool bigEndian)
{
    // In an incomplete text the odd last byte is simply left out, as the loop needs two bytes.
    if (complete && n % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i + 1 < n; i += 2) {
        const unsigned unit = UnitAt(data + i, bigEndian);
        // A low surrogate met here has no high one before it, since pairs are consumed together
        // below. FFFE is also what a byte-order mark gives when read in the wrong order.
        if ((unit < 0x20 && !IsTextControl(unit)) || unit == 0xFFFE || unit == 0xFFFF ||
            qlutil::codec::IsLowSurrogate(unit)) {
            return false;
        }
        if (qlutil::codec::IsHighSurrogate(unit)) {
            // Fewer than four bytes are left, so the second half of the pair is cut off.
            if (i + 3 >= n) {
                return !complete;
            }
            if (!qlutil::codec::IsLowSurrogate(UnitAt(data + i + 2, bigEndian))) {
                return false;
            }
            // Together with the loop's own step this passes all four bytes of the pair.
            i += 2;
        }
    }
    return true;
}

// Of 100 units, 30 with a zero high byte and 62 sharing another high byte pass, as 92 is at least
// nine tenths, though 30 is under half. With those 30, three zero low bytes are tolerated (24 <=
// 30) and four are not (32 > 30). Requiring one zero high byte also turns away empty input. The
// full decode comes last, once the cheap counts agree.
bool LooksLikeUtf16WithAscii(const uint8_t *data, size_t n, bool complete, bool bigEndian)
{
    size_t highNuls = 0, lowNuls = 0, units = 0;
    size_t highs[256] = {};
    for (size_t i = 0; i + 1 < n; i += 2) {
        const unsigned high = data[i + (bigEndian ? 0 : 1)];
        highNuls += high == 0;
        lowNuls += data[i + (bigEndian ? 1 : 0)] == 0;
        ++highs[high];
        ++units;
    }
    // Mostly ASCII, or the script's block: the high byte most units other
    // than ASCII share.
    size_t block = 0;
    // Starts at 1 because high byte 0 is already counted in highNuls and would otherwise be added
    // twice.
    for (unsigned high = 1; high < 256; ++high) {
        block = highs[high] > block ? highs[high] : block;
    }
    // The low byte is NUL only in the odd character such as U+3000.
    return highNuls != 0 && lowNuls * 8 <= highNuls && (highNuls * 2 >= units || (highNuls + block) * 10 >= units * 9) &&
           DecodesAsUtf16(data, n, complete, bigEndian);
}

bool LooksLikeJapaneseUtf16(const uint8_t *data, size_t n, bool complete, bool bigEndian, size_t kanaPercent)
{
    if (n < 4 || !DecodesAsUtf16(data, n, complete, bigEndian)) {
        return false;
    }
    size_t units = 0, kana = 0;
    for (size_t i = 0; i + 1 < n; i += 2) {
        const unsigned unit = UnitAt(data + i, bigEndian);
        // ASCII is left out of both counts, so markup or spaces do not dilute the kana share.
        if (In(unit, 0x20, 0x7E) || IsTextControl(unit)) {
            continue;
        }
        ++units;
        kana += In(unit, 0x3041, 0x30FF);
        const bool japanese = In(unit, 0x3000, 0x30FF) || In(unit, 0x4E00, 0x9FFF) || In(unit, 0xFF01, 0xFF9F) ||
                              In(unit, 0x2010, 0x203B);
        // A single unit from elsewhere, surrogates included, refuses the text whatever its kana
        // share.
        if (!japanese) {
            return false;
        }
    }
    // At 30 percent, 3 kana among 10 units pass and 2 do not. One unit alone is too little to
    // judge by.
    return units >= 2 && kana * 100 >= kanaPercent * units;
}

bool DecodesAsIso2022Jp(const uint8_t *data, size_t n, bool complete)
{
    bool designated = false;
    bool doubleByte = false;
    size_t pending = 0; // bytes of a double-byte character seen
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = data[i];
        if (b == 0x1B) {
            // An escape may not split a double-byte character.
            if (pending != 0) {
                return false;
            }
            const size_t left = n - i - 1;
            // Reads past the end give 0, which matches no escape, so a shortened one falls through
            // to the cut-off test.
            const auto at = [&](size_t k) { return k < left ? unsigned(data[i + 1 + k]) : 0u; };
            if (at(0) == '$' && (at(1) == 'B' || at(1) == '@')) {
                doubleByte = true;
                // Skips two of the three bytes of the escape; the loop's increment takes the
                // third. The four-byte form below adds 3 for the same reason.
                i += 2;
            } else if (at(0) == '$' && at(1) == '(' && at(2) == 'D') {
                doubleByte = true;
                i += 3;
            } else if (at(0) == '(' && (at(1) == 'B' || at(1) == 'J' || at(1) == 'I')) {
                doubleByte = false;
                i += 2;
            } else if (left < 3 && !complete) {
                return designated; // an escape cut off at the end of the block
            } else {
                return false;
            }
            designated = true;
            continue;
        }
        if (b >= 0x80 || b == 0x0E || b == 0x0F) {
            return false;
        }
        // A line end is allowed inside a double-byte run without an escape back to ASCII, and the
        // mode goes on after it. Between the two bytes of a character it fails in the branch
        // below.
        if (doubleByte && b != 0x0A && b != 0x0D) {
            if (!In(b, 0x21, 0x7E)) {
                return false;
            }
            pending = pending == 0 ? 1 : 0;
        } else if (pending != 0) {
            return false;
        }
    }
    // Without a designation the text is plain ASCII and is refused. Half a character at the end
    // passes only if the text goes on.
    return designated && (pending == 0 || !complete);
}

bool HasHzShifts(const uint8_t *data, size_t n)
{
    for (size_t i = 0; i + 1 < n; ++i) {
        if (data[i] != '~' || data[i + 1] != '{') {
            continue;
        }
        size_t j = i + 2;
        while (j < n && In(data[j], 0x21, 0x7E) && !(data[j] == '~' && j + 1 < n && data[j + 1] == '}')) {
            ++j;
        }
        // The bytes between the shifts must form whole pairs: "~{VPND~}" holds four and passes,
        // "~{V~}" holds one and does not. On failure the search resumes just after this "~".
        if (j + 1 < n && data[j] == '~' && data[j + 1] == '}' && j - i - 2 >= 2 && (j - i - 2) % 2 == 0) {
            return true;
        }
    }
    return false;
}

size_t ForeignControl(const uint8_t *data, size_t n)
{
    const auto foreign = [&](size_t i) {
        const unsigned b = data[i];
        // NUL is not reported here. 1A is accepted only as the very last byte.
        return (In(b, 0x01, 0x07) || In(b, 0x0E, 0x1F)) && b != 0x1B && !(b == 0x1A && i + 1 == n);
    };
    size_t i = 0;
    // Eight bytes at a time; one by one only where a word holds a byte below 20.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, data + i, 8);
        // Subtracting 20 sets the top bit of a byte below 20, and ~word drops bytes that had it
        // already: 0A gives EA and is seen, 41 gives 21 and is not. A borrow can mark a neighbour
        // too, but only when some byte really is below 20. Tabs and line feeds also trip this, so
        // `foreign` decides.
        if (((word - 0x2020202020202020u) & ~word & 0x8080808080808080u) != 0) {
            for (size_t k = i; k < i + 8; ++k) {
                if (foreign(k)) {
                    return k;
                }
            }
        }
    }
    for (; i < n; ++i) {
        if (foreign(i)) {
            return i;
        }
    }
    return n;
}

// An ESC as the last byte does not count, as nothing after it shows what it begins.
bool HasIso2022Controls(const uint8_t *data, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (data[i] == 0x0E || data[i] == 0x0F) {
            return true;
        }
        // ESC followed by an intermediate byte (20-2F) begins a
        // designation; ESC [ and the like (terminal controls) do not.
        if (data[i] == 0x1B && i + 1 < n && In(data[i + 1], 0x20, 0x2F)) {
            return true;
        }
    }
    return false;
}

} // namespace detect
} // namespace qlcs_engine
