// Detection in order of certainty.
#include "detect.h"

#include "char_walk.h"

#include <qlcs/japanese.h>

#include <string.h>

#include <vector>

namespace qlconv {

namespace {

bool InRange(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

// Controls that plain text holds: tab, line feed, form feed, carriage
// return, and escape (ISO-2022-JP and terminal colours).
bool IsTextControl(unsigned c) { return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1B; }

// UTF-16 in the given order: every unit well-formed, no control but those
// of text, no noncharacter. A unit cut off at the end counts only for a
// complete text.
bool DecodesAsUtf16(const uint8_t *data, size_t n, bool complete, bool bigEndian)
{
    if (complete && n % 2 != 0) {
        return false;
    }
    const auto unitAt = [&](size_t i) {
        return bigEndian ? unsigned(data[i] << 8 | data[i + 1]) : unsigned(data[i + 1] << 8 | data[i]);
    };
    for (size_t i = 0; i + 1 < n; i += 2) {
        const unsigned unit = unitAt(i);
        if (unit < 0x20 && !IsTextControl(unit)) {
            return false;
        }
        if (unit == 0xFFFE || unit == 0xFFFF || InRange(unit, 0xDC00, 0xDFFF)) {
            return false;
        }
        if (InRange(unit, 0xD800, 0xDBFF)) {
            if (i + 3 >= n) {
                return !complete;
            }
            if (!InRange(unitAt(i + 2), 0xDC00, 0xDFFF)) {
                return false;
            }
            i += 2;
        }
    }
    return true;
}

// UTF-16 without a mark: the NUL bytes are the high halves of ASCII units,
// so they gather in one of the two byte positions (the other holds only the
// odd NUL of a character such as U+3000), and every unit decodes.
bool LooksLikeUtf16(const uint8_t *data, size_t n, bool complete, bool bigEndian)
{
    size_t highNuls = 0, lowNuls = 0;
    for (size_t i = 0; i + 1 < n; i += 2) {
        const uint8_t high = bigEndian ? data[i] : data[i + 1];
        const uint8_t low = bigEndian ? data[i + 1] : data[i];
        highNuls += high == 0;
        lowNuls += low == 0;
    }
    return highNuls != 0 && lowNuls * 8 <= highNuls && DecodesAsUtf16(data, n, complete, bigEndian);
}

// Every byte 7-bit; designations of ISO-2022-JP switch between ASCII, JIS X
// 0201 and JIS X 0208/0212, and the double-byte runs come in pairs of
// 0x21-0x7E. True only when at least one designation is there.
bool DecodesAsIso2022Jp(const uint8_t *data, size_t n, bool complete)
{
    bool designated = false;
    bool doubleByte = false;
    size_t pending = 0; // bytes of a double-byte character seen
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = data[i];
        if (b == 0x1B) {
            if (pending != 0) {
                return false;
            }
            const size_t left = n - i - 1;
            const auto at = [&](size_t k) { return k < left ? unsigned(data[i + 1 + k]) : 0u; };
            if (at(0) == '$' && (at(1) == 'B' || at(1) == '@')) {
                doubleByte = true;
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
        if (b >= 0x80) {
            return false;
        }
        if (doubleByte && b != 0x0A && b != 0x0D) {
            if (!InRange(b, 0x21, 0x7E)) {
                return false;
            }
            pending = pending == 0 ? 1 : 0;
        } else if (pending != 0) {
            return false;
        }
    }
    return designated && (pending == 0 || !complete);
}

// The text as the set reads it: no malformed character, and one cut off
// only at the end of an incomplete text. Counts the kana and the double-byte
// characters outside the rows of symbols, kana and the two kanji levels.
struct JapaneseReading {
    bool decodes = true;
    size_t doubleByte = 0;
    size_t kana = 0;      // hiragana and katakana
    size_t halfWidth = 0; // half-width katakana
    size_t common = 0;    // symbols and the first kanji level (rows 1-8, 16-47)
    size_t unusual = 0;
};

JapaneseReading ReadJapanese(const uint8_t *data, size_t n, bool complete, bool eucJp)
{
    static const CharSetName eucName = {"eucjp", "", QLCS_CHARSET_EUC_JP, 1, 3, Layout::EucJp, 0};
    static const CharSetName sjisName = {"sjis", "", QLCS_CHARSET_SHIFT_JIS, 1, 2, Layout::ShiftJis, 0};
    const CharWalk walk(eucJp ? eucName : sjisName);
    JapaneseReading reading;
    size_t i = 0;
    while (i < n) {
        const CharStep step = walk.Step(data + i, n - i);
        if (step.kind == CharKind::Malformed || (step.kind == CharKind::Incomplete && complete)) {
            reading.decodes = false;
            return reading;
        }
        if (step.kind == CharKind::Incomplete) {
            break;
        }
        if (!eucJp && step.length == 1 && data[i] >= 0xA1 && data[i] <= 0xDF) {
            ++reading.halfWidth;
        }
        if (step.length >= 2) {
            unsigned row;
            if (eucJp) {
                row = data[i] == 0x8E ? 0 : (data[i] == 0x8F ? 100 : data[i] - 0xA0u);
            } else {
                const unsigned lead = data[i], trail = data[i + 1];
                row = (lead <= 0x9F ? lead - 0x81u : lead - 0xC1u) * 2 + 1 + (trail >= 0x9F ? 1 : 0);
            }
            ++reading.doubleByte;
            if (row == 0) {
                ++reading.halfWidth;
            } else if (row == 4 || row == 5) {
                ++reading.kana;
            } else if ((row > 8 && row < 13) || (row > 13 && row < 16) || row > 84) {
                ++reading.unusual; // unassigned and extension rows, JIS X 0212
            }
            if ((row >= 1 && row <= 8) || (row >= 16 && row <= 47)) {
                ++reading.common;
            }
        }
        i += step.length;
    }
    return reading;
}

// Kana are in nearly every Japanese text and in almost no 8-bit text of
// other languages read as EUC-JP or Shift-JIS. A text without them (a short
// run of kanji) is taken only on the detector's own decisive answer, and
// only when it holds nothing but symbols and kanji of the first level: Latin
// and Cyrillic letters read as double-byte characters fall mostly into the
// second level or unassigned rows, and read as single bytes into
// half-width katakana.
bool ReadsAsJapanese(const uint8_t *data, size_t n, bool complete, bool eucJp, bool decisive)
{
    const JapaneseReading reading = ReadJapanese(data, n, complete, eucJp);
    if (!reading.decodes || reading.doubleByte == 0 || reading.unusual * 10 > reading.doubleByte) {
        return false;
    }
    if (reading.kana != 0) {
        return true;
    }
    if (eucJp && reading.halfWidth != 0 && reading.halfWidth == reading.doubleByte) {
        return true; // EUC-JP half-width katakana, two bytes each, are unmistakable
    }
    return decisive && reading.halfWidth == 0 && reading.common == reading.doubleByte;
}

} // namespace

Detection Detect(const uint8_t *data, size_t n, bool complete, DetectFn detectKanjiCode)
{
    if (n >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        const CharSetName utf8 = {"utf8", "", QLCS_CHARSET_UTF8, 1, 6, Layout::Utf8, 0};
        CharStep fault;
        const bool valid = CharWalk(utf8).FirstFault(data + 3, n - 3, complete, &fault) == n - 3;
        return {valid ? Encoding::Utf8 : Encoding::Undecided, true};
    }
    if (n >= 2 && (data[0] == 0xFF && data[1] == 0xFE)) {
        const bool valid = DecodesAsUtf16(data + 2, n - 2, complete, false);
        return {valid ? Encoding::Utf16Le : Encoding::Undecided, true};
    }
    if (n >= 2 && (data[0] == 0xFE && data[1] == 0xFF)) {
        const bool valid = DecodesAsUtf16(data + 2, n - 2, complete, true);
        return {valid ? Encoding::Utf16Be : Encoding::Undecided, true};
    }
    if (memchr(data, 0, n) != nullptr) {
        if (LooksLikeUtf16(data, n, complete, false)) {
            return {Encoding::Utf16Le, false};
        }
        if (LooksLikeUtf16(data, n, complete, true)) {
            return {Encoding::Utf16Be, false};
        }
        return {Encoding::Undecided, false}; // binary, or text with NUL bytes
    }
    bool sevenBit = true;
    for (size_t i = 0; i < n && sevenBit; ++i) {
        sevenBit = data[i] < 0x80;
    }
    if (sevenBit) {
        if (memchr(data, 0x1B, n) != nullptr && DecodesAsIso2022Jp(data, n, complete)) {
            return {Encoding::Iso2022Jp, false};
        }
        return {Encoding::Ascii, false};
    }
    const CharSetName utf8 = {"utf8", "", QLCS_CHARSET_UTF8, 1, 6, Layout::Utf8, 0};
    CharStep fault;
    if (CharWalk(utf8).FirstFault(data, n, complete, &fault) == n) {
        return {Encoding::Utf8, false};
    }
    std::vector<uint8_t> text(data, data + n);
    text.push_back(0);
    const int32_t guess = detectKanjiCode(text.data());
    if (guess == KanjiCodeEuc && ReadsAsJapanese(data, n, complete, true, true)) {
        return {Encoding::EucJp, false};
    }
    if (guess == KanjiCodeSjis && ReadsAsJapanese(data, n, complete, false, true)) {
        return {Encoding::ShiftJis, false};
    }
    if (guess == KanjiCodeUndecided) {
        // Text that fits both: one reading that is Japanese and one that is
        // not decide it.
        const bool euc = ReadsAsJapanese(data, n, complete, true, false);
        const bool sjis = ReadsAsJapanese(data, n, complete, false, false);
        if (euc != sjis) {
            return {euc ? Encoding::EucJp : Encoding::ShiftJis, false};
        }
    }
    return {Encoding::Undecided, false};
}

const char *EncodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Undecided: return "undecided";
    case Encoding::Ascii: return "ASCII";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
    case Encoding::Iso2022Jp: return "ISO-2022-JP";
    case Encoding::EucJp: return "EUC-JP";
    case Encoding::ShiftJis: return "Shift_JIS";
    }
    return "undecided";
}

} // namespace qlconv
