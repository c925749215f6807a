/*
 * Turns bytes into code points under one set's layout and table, and gathers the counts and hash
 * that the language checks compare. Read runs first and leaves judgedEnd where it stopped;
 * ReadRest carries on from there, or, for a single-byte set, RestCounts followed by
 * ReadRestFromCounts. They share one Reading, whose `whole` turns false at the first bad character
 * and stops further work on it. StructureFault stands apart: it asks the byte layout alone, so it
 * can refuse a set before a table is at hand.
 */
#include "reading.h"

#include "engine/char_walk.h" // HexBytes

#include <string.h>

namespace qlcs_engine {
namespace detect {

namespace {

// The JIS row (1-94) of a two-byte Japanese character, or 0.
unsigned JisRow(Layout layout, const uint8_t *p)
{
    // EUC leads count rows directly: A4 is row 4. The prefixes 8E and 8F lie below A1 and give 0,
    // no row.
    if (layout == Layout::EucJp) {
        return p[0] >= 0xA1 ? p[0] - 0xA0u : 0;
    }
    // A Shift_JIS lead covers two rows, and a trail from 9F up picks the second: 82 A0 gives (82 -
    // 81) * 2 + 1 + 1 = 4. Leads resume at E0 after 9F, so subtracting C1 there continues the
    // numbering (9F gives 30, E0 gives 31). Both bytes are read, so the character must be two
    // bytes long.
    const unsigned lead = p[0], trail = p[1];
    return (lead <= 0x9F ? lead - 0x81u : lead - 0xC1u) * 2 + 1 + (trail >= 0x9F ? 1 : 0);
}

// Rows that Japanese prose hardly uses: 6 and 7 (Greek and Cyrillic, what
// other sets' letters read as), 9-15 (row 13 holds the vendor symbols),
// 85-94 (user-defined and vendor kanji), and JIS X 0212.
bool UnusualJapanese(Layout layout, const uint8_t *p, size_t length)
{
    if (length == 3) {
        return true;
    }
    // Half-width katakana, one byte in Shift_JIS or 8E and a byte in EUC-JP, has no row to test.
    if (length != 2 || (layout == Layout::EucJp && p[0] == 0x8E)) {
        return false;
    }
    const unsigned row = JisRow(layout, p);
    return row == 6 || row == 7 || (row >= 9 && row <= 15) || row >= 85;
}

const char *NameOf(SetId set) { return InfoOf(set).shown; }

// The character at data[i]: its length, or 0 with `reading` faulted (or
// at a cut-off end of an incomplete text, 0 without a fault).
size_t CharacterAt(const CellTable &table, Layout layout, const uint8_t *data, size_t n, size_t i, bool complete,
                   uint32_t *codePoint, Reading *reading)
{
    const Step step = StepAt(layout, data + i, n - i);
    // `whole` stays true here, which is how callers tell a cut-off end from a fault when the
    // length is 0.
    if (step.kind == StepKind::CutOff && !complete) {
        return 0;
    }
    if (step.kind != StepKind::Whole) {
        reading->whole = false;
        reading->fault = "byte offset " + std::to_string(i) + ": " + HexBytes(data + i, step.length) + " is not " +
                         (step.kind == StepKind::CutOff ? "a whole " : "a ") + NameOf(reading->set) + " character";
        return 0;
    }
    *codePoint = data[i] < 0x80 ? data[i] : table.Lookup(data + i, step.length);
    // A lookup of 0 means undefined, except for the byte 00, whose code point really is 0.
    if (*codePoint == 0 && data[i] != 0) {
        reading->whole = false;
        reading->fault = "byte offset " + std::to_string(i) + ": " + HexBytes(data + i, step.length) +
                         " is not a character of " + NameOf(reading->set);
        return 0;
    }
    return step.length;
}

// A sum of mixed code points: no chain of multiplications from one
// character to the next, and two readings that map the same bytes to
// different characters differ in it.
uint64_t Mixed(uint32_t codePoint)
{
    // The product wraps modulo 2^64. Because the results are added, order does not matter and a
    // character standing k times adds k times its value, which ReadRestFromCounts relies on.
    const uint64_t mixed = uint64_t(codePoint) * 0x9E3779B97F4A7C15u;
    return mixed ^ (mixed >> 29);
}

} // namespace

// `from` must be the reading's judgedEnd for the counts to match what ReadRest would cover. The
// array is cleared first, and byte 80 + b is counted at index b.
void RestCounts(const uint8_t *data, size_t n, size_t from, size_t counts[128])
{
    for (size_t b = 0; b < 128; ++b) {
        counts[b] = 0;
    }
    for (size_t i = from; i < n;) {
        if (data[i] < 0x80) {
            i += AsciiRun(data + i, n - i);
            continue;
        }
        ++counts[data[i] - 0x80];
        ++i;
    }
}

// One lookup for each byte value present replaces one for each character: a byte seen 5 times adds
// 5 * Mixed, the same as five additions in ReadRest. ASCII adds nothing in either.
void ReadRestFromCounts(const CellTable &table, const uint8_t *data, size_t n, const size_t counts[128],
                        Reading *reading)
{
    uint64_t sum = 0;
    for (unsigned b = 0; b < 128; ++b) {
        if (counts[b] == 0) {
            continue;
        }
        const uint8_t byte = uint8_t(0x80 + b);
        const uint32_t codePoint = table.Lookup(&byte, 1);
        // Counts hold no offsets, so the text is walked again to find where the fault stands;
        // ReadRest then sets `whole`, `fault` and `restSum` itself.
        if (codePoint == 0) {
            ReadRest(table, data, n, true, reading); // to name the first such byte
            return;
        }
        sum += uint64_t(counts[b]) * Mixed(codePoint);
    }
    reading->restSum = sum;
}

size_t AsciiRun(const uint8_t *data, size_t n)
{
    // Tests eight bytes at once for a set high bit; memcpy allows any alignment. The word that
    // fails the test, or a tail under eight bytes, is finished byte by byte to get the exact
    // length.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, data + i, 8);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
    }
    while (i < n && data[i] < 0x80) {
        ++i;
    }
    return i;
}

std::string StructureFault(SetId set, const uint8_t *data, size_t n, bool complete)
{
    const Layout layout = InfoOf(set).layout;
    // The limit may fall inside a character, so the shortened text counts as incomplete and that
    // cut is no fault.
    if (n > kStructureBytes) {
        n = kStructureBytes;
        complete = false;
    }
    for (size_t i = 0; i < n;) {
        if (data[i] < 0x80) {
            i += AsciiRun(data + i, n - i);
            continue;
        }
        const Step step = StepAt(layout, data + i, n - i);
        if (step.kind == StepKind::Whole) {
            i += step.length;
            continue;
        }
        if (step.kind == StepKind::CutOff && !complete) {
            break;
        }
        return "byte offset " + std::to_string(i) + ": " + HexBytes(data + i, step.length) + " is not " +
               (step.kind == StepKind::CutOff ? "a whole " : "a ") + NameOf(set) + " character";
    }
    return std::string();
}

Reading Read(const CellTable &table, SetId set, const uint8_t *data, size_t n, bool complete)
{
    Reading reading;
    reading.set = set;
    reading.whole = true;
    const Layout layout = InfoOf(set).layout;
    const bool japanese = layout == Layout::EucJp || layout == Layout::ShiftJis;
    size_t i = 0;
    // The limit is tested before a run or character is added, so `text` can end up to 64
    // characters above it.
    while (i < n && reading.text.size() < kJudgedCharacters) {
        if (data[i] < 0x80) {
            const size_t run = AsciiRun(data + i, n - i);
            // A run of 100 becomes 32 characters, a line feed and 32 more; one of 64 is kept as it
            // is. The line feed keeps the two ends from joining into one word. `i` still moves
            // over the whole run, so judgedEnd stays a true byte offset.
            if (run > 2 * kAsciiContext) {
                reading.text.insert(reading.text.end(), data + i, data + i + kAsciiContext);
                reading.text.push_back('\n');
                reading.text.insert(reading.text.end(), data + i + run - kAsciiContext, data + i + run);
            } else {
                reading.text.insert(reading.text.end(), data + i, data + i + run);
            }
            i += run;
            continue;
        }
        uint32_t codePoint = 0;
        const size_t length = CharacterAt(table, layout, data, n, i, complete, &codePoint, &reading);
        if (length == 0) {
            // On a fault judgedEnd is still 0; ReadRest does nothing with such a reading because
            // it tests `whole` first.
            if (!reading.whole) {
                return reading;
            }
            break; // cut off at the end of a text that goes on
        }
        // In a multi-byte layout a single byte that reaches this point counts too, which is how
        // Shift_JIS half-width katakana gets into multiByte.
        if (length > 1 || layout != Layout::SingleByte) {
            ++reading.multiByte;
            reading.secondLevel += japanese && length == 2 && !(layout == Layout::EucJp && data[i] == 0x8E) &&
                                   JisRow(layout, data + i) >= 48 && JisRow(layout, data + i) <= 84;
            // Private-use code points count as unusual in every multi-byte layout, not just the
            // Japanese ones.
            if ((japanese && UnusualJapanese(layout, data + i, length)) ||
                (codePoint >= 0xE000 && codePoint <= 0xF8FF)) {
                ++reading.unusual;
            }
            // One byte below A1 is enough: 81 41 counts, B0 A1 does not.
            reading.outsideEuc += layout == Layout::Ksc && (data[i] < 0xA1 || data[i + 1] < 0xA1);
            reading.halfWidth += codePoint >= 0xFF61 && codePoint <= 0xFF9F;
        }
        reading.text.push_back(codePoint);
        i += length;
    }
    reading.judgedEnd = i;
    return reading;
}

void ReadRest(const CellTable &table, const uint8_t *data, size_t n, bool complete, Reading *reading)
{
    const Layout layout = InfoOf(reading->set).layout;
    uint64_t sum = 0;
    size_t i = reading->judgedEnd;
    while (i < n && reading->whole) {
        if (data[i] < 0x80) {
            i += AsciiRun(data + i, n - i); // the same in every set
            continue;
        }
        uint32_t codePoint = 0;
        // Quick is tried first; when it gives 0, CharacterAt decides whether the character is
        // good, cut off or faulty, and words the fault.
        size_t length = table.Quick(data + i, n - i, &codePoint);
        if (length == 0 && (length = CharacterAt(table, layout, data, n, i, complete, &codePoint, reading)) == 0) {
            break;
        }
        reading->outsideEucLater =
            reading->outsideEucLater || (layout == Layout::Ksc && (data[i] < 0xA1 || data[i + 1] < 0xA1));
        sum += Mixed(codePoint);
        i += length;
    }
    // After a fault this holds the sum up to the bad character, so it means something only while
    // `whole` is true.
    reading->restSum = sum;
}

} // namespace detect
} // namespace qlcs_engine
