/*
 * Steps through a byte string one character at a time in the layout of a candidate set and looks
 * up what each character stands for. StepAt settles whether the bytes form a whole character, and
 * the cell table settles whether that character is defined. The first one that fails either test
 * ends the reading with its offset in fault, the counts so far kept and whole still false. The
 * counters run over the full input, while text stops growing at kKeptCharacters, so the two need
 * not agree on long input.
 */
#include "reading.h"

#include "engine/char_walk.h" // HexBytes

namespace qlcs_engine {
namespace detect {

namespace {

// The JIS row (1-94) of a two-byte Japanese character, or 0.
unsigned JisRow(Layout layout, const uint8_t *p)
{
    // In EUC-JP the lead alone gives the row: B0 is row 16. The prefix bytes 8E and 8F lie below
    // A1 and give 0.
    if (layout == Layout::EucJp) {
        return p[0] >= 0xA1 ? p[0] - 0xA0u : 0;
    }
    const unsigned lead = p[0], trail = p[1];
    // A Shift-JIS lead covers two rows, and a trail from 9F up picks the second: 88 9F gives 7 * 2
    // + 1 + 1 = 16. Leads from E0 carry on where 9F stops: 9F holds rows 61 and 62, E0 rows 63 and
    // 64.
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
    if (length != 2 || (layout == Layout::EucJp && p[0] == 0x8E)) {
        return false;
    }
    const unsigned row = JisRow(layout, p);
    return row == 6 || row == 7 || (row >= 9 && row <= 15) || row >= 85;
}

} // namespace

Reading Read(const CellTable &table, SetId set, const uint8_t *data, size_t n, bool complete)
{
    Reading reading;
    reading.set = set;
    const Layout layout = InfoOf(set).layout;
    const bool japanese = layout == Layout::EucJp || layout == Layout::ShiftJis;
    const char *name = InfoOf(set).answer != nullptr ? InfoOf(set).answer : InfoOf(set).pluginName;
    size_t i = 0;
    while (i < n) {
        const CellStep step = StepAt(layout, data + i, n - i);
        // A character cut off by the end of a block is no fault while more input may follow. The
        // loop just ends, and the reading still counts as whole without those bytes.
        if (step.kind == StepKind::CutOff && !complete) {
            break;
        }
        if (step.kind != StepKind::Whole) {
            reading.fault = "byte offset " + std::to_string(i) + ": " + HexBytes(data + i, step.length) + " is not " +
                            (step.kind == StepKind::CutOff ? "a whole " : "a ") + name + " character";
            return reading;
        }
        const uint32_t codePoint = data[i] < 0x80 ? data[i] : table.Lookup(data + i, step.length);
        // Zero from the table means undefined. A NUL byte has code point 0 too, hence the second
        // test.
        if (codePoint == 0 && data[i] != 0) {
            reading.fault = "byte offset " + std::to_string(i) + ": " + HexBytes(data + i, step.length) +
                            " is not a character of " + name;
            return reading;
        }
        if (step.length > 1 || (data[i] >= 0x80 && layout != Layout::SingleByte)) {
            ++reading.multiByte;
            reading.secondLevel += japanese && step.length == 2 && !(layout == Layout::EucJp && data[i] == 0x8E) &&
                                   JisRow(layout, data + i) >= 48 && JisRow(layout, data + i) <= 84;
            // Private-use code points count as unusual in every layout, not just the Japanese
            // ones.
            if ((japanese && UnusualJapanese(layout, data + i, step.length)) ||
                (codePoint >= 0xE000 && codePoint <= 0xF8FF)) {
                ++reading.unusual;
            }
            // The second byte is there to read: no high byte stands alone in this layout, so a
            // whole character here has two.
            reading.outsideEuc += layout == Layout::Uhc && (data[i] < 0xA1 || data[i + 1] < 0xA1);
            reading.halfWidth += codePoint >= 0xFF61 && codePoint <= 0xFF9F;
        }
        if (reading.text.size() < kKeptCharacters) {
            reading.text.push_back(codePoint);
        }
        i += step.length;
    }
    reading.whole = true;
    return reading;
}

} // namespace detect
} // namespace qlcs_engine
