// Safe cut points for each layout and converter path.
#include "split_rule.h"

#include <string.h>

namespace qlcs_engine {

MapPath PathOf(const CharSetName &source, const CharSetName &target)
{
    if (source.charSetId == QLCS_CHARSET_EUC_JP && target.charSetId == QLCS_CHARSET_SHIFT_JIS) {
        return MapPath::EucToSjis;
    }
    if (source.charSetId == QLCS_CHARSET_SHIFT_JIS && target.charSetId == QLCS_CHARSET_EUC_JP) {
        return MapPath::SjisToEuc;
    }
    return MapPath::Services;
}

SplitRule::SplitRule(const CharSetName &source, const CharSetName &target)
    : layout_(source.layout), path_(PathOf(source, target)),
      // LMBCS groups for Shift-JIS, KS C 5601, Big5, GBK and UTF-16 read bytes
      // from 0x80 up as the first of two.
      stepper_(source.layout, source.lmbcsGroup), lmbcsDoubleByteGroup_(stepper_.lmbcs().doubleByteGroup),
      // The LMBCS encoder writes a character that several groups hold (a
      // CJK ideograph, say) in the group it used last in the same call, so
      // any cut can change the bytes: such output is converted in one piece.
      wholeInput_(target.layout == Layout::Lmbcs), walk_(source)
{
}

size_t SplitRule::LongestWait(size_t blockSize) const
{
    constexpr size_t kLongestCutPiece = size_t(4) << 20;
    return blockSize * 4 > kLongestCutPiece ? blockSize * 4 : kLongestCutPiece;
}

size_t SplitRule::LongestPiece(size_t blockSize) const
{
    // 64 blocks: 64 MiB with the default block.
    constexpr size_t kLongestWholePiece = size_t(64) << 20;
    const size_t whole = blockSize < kLongestWholePiece / 64 ? blockSize * 64 : kLongestWholePiece;
    return wholeInput_ ? whole : LongestWait(blockSize);
}

size_t SplitRule::Find(const uint8_t *data, size_t n) const
{
    return wholeInput_ ? 0 : FindAnyway(data, n);
}

size_t SplitRule::FindAnyway(const uint8_t *data, size_t n) const
{
    if (path_ == MapPath::EucToSjis) {
        return FindEucToSjis(data, n);
    }
    if (path_ == MapPath::SjisToEuc) {
        return FindSjisToEuc(data, n);
    }
    switch (layout_) {
    case Layout::SingleByte:
        return n;
    case Layout::Utf8:
        return FindUtf8(data, n);
    case Layout::Utf16:
        return FindUtf16(data, n);
    case Layout::Lmbcs:
        return FindLmbcs(data, n);
    default:
        return FindMultibyte(data, n);
    }
}

// Two bytes below 0x80 in a row: the second is a character of its own in
// every double-byte set, since only a byte from 0x80 up begins a longer one.
// Checked backwards from the end first because text mostly has them.
size_t SplitRule::FindPairsOfSingles(const uint8_t *data, size_t n) const
{
    for (size_t p = n; p >= 2; --p) {
        if (data[p - 1] < 0x80 && data[p - 2] < 0x80) {
            return p;
        }
    }
    return 0;
}

// After a byte below 0x80, or after a well-formed sequence: the decoder then
// holds nothing, and a lead byte or an ASCII byte always starts afresh.
size_t SplitRule::FindUtf8(const uint8_t *data, size_t n) const
{
    for (size_t p = n; p >= 1; --p) {
        if (data[p - 1] < 0x80) {
            return p;
        }
        for (unsigned length = 2; length <= 4 && length <= p; ++length) {
            const Step step = Utf8Stepper::At(data + p - length, length);
            if (step.kind == StepKind::Whole && step.length == length) {
                return p;
            }
        }
    }
    return 0;
}

// On a unit boundary, not after a high surrogate (its low half may follow),
// and not before U+FEFF, which a decoder could take for a byte-order mark at
// the start of a call.
size_t SplitRule::FindUtf16(const uint8_t *data, size_t n) const
{
    for (size_t p = (n & ~size_t(1)); p >= 2; p -= 2) {
        if (p + 2 > n) {
            continue; // the next unit must be seen
        }
        if (Utf16Stepper::IsHigh(Utf16Stepper::UnitAt(data + p - 2))) {
            continue;
        }
        if (Utf16Stepper::UnitAt(data + p) == 0xFEFF) {
            continue;
        }
        return p;
    }
    return 0;
}

// Double-byte sets (and EUC-JP through the services): two single bytes in a
// row, or else the end of the last whole character found by walking from the
// start, with the leads and trails as the services decode each layout. The
// walk stops at a lead byte without a valid trail byte.
size_t SplitRule::FindMultibyte(const uint8_t *data, size_t n) const
{
    const size_t quick = FindPairsOfSingles(data, n);
    if (quick != 0) {
        return quick;
    }
    size_t last = 0;
    size_t i = 0;
    while (i < n) {
        const unsigned b = data[i];
        if (!stepper_.IsLead(b)) {
            ++i;
            last = i;
            continue;
        }
        const size_t length = (layout_ == Layout::EucJp && b == EucJpStepper::kSingleShift3) ? 3 : 2;
        if (i + length > n) {
            break; // its trail bytes are still to come
        }
        bool whole = true;
        for (size_t k = 1; k < length; ++k) {
            whole = whole && stepper_.IsTrail(b, data[i + k]);
        }
        if (!whole) {
            // How a decoder resynchronises after a malformed sequence is
            // its own: no cut until two single bytes in a row.
            break;
        }
        i += length;
        last = i;
    }
    return last;
}

// A character is at most three bytes and begins with a group byte, or, in a
// group of double-byte sets, possibly with a byte from 0x80 up. So a cut is
// safe after a single byte that follows a byte that cannot begin a longer
// character. A character outside the BMP is two characters of the UTF-16
// group (0x14 and a surrogate each), which must stay together.
size_t SplitRule::FindLmbcs(const uint8_t *data, size_t n) const
{
    for (size_t p = n; p >= 2; --p) {
        const unsigned last = data[p - 1];
        const unsigned before = data[p - 2];
        if (lmbcsDoubleByteGroup_) {
            if (LmbcsStepper::IsSingle(last) && LmbcsStepper::IsSingle(before)) {
                return p;
            }
            continue;
        }
        const bool highSurrogate = p >= 3 && data[p - 3] == LmbcsStepper::kUtf16Group && Utf16Stepper::IsHigh(before << 8);
        if (!LmbcsStepper::IsGroupByte(last) && !LmbcsStepper::IsGroupByte(before) && !highSurrogate) {
            return p;
        }
    }
    // No such pair (a long run of group characters): the end of the last
    // whole character, walking from the start.
    return walk_.LastBoundary(data, n);
}

// EUC-JP to Shift-JIS. The plug-in first widens half-width kana (0x8E k,
// merged with a following 0x8E 0xDE or 0x8E 0xDF), leaving a kana in the
// last three bytes of a string alone; then it converts character by
// character and stops at the first NUL. What it converts is well-formed:
// strict conversion stops before a malformed or undefined character, -c
// replaces each with one "~" first. So a cut is safe at a character boundary
// with at least four bytes from the last kana to it as the converter sees
// them (a character after the kana counted as one byte, what it shrinks to
// when replaced), and after a NUL, which ends a string of its own.
size_t SplitRule::FindEucToSjis(const uint8_t *data, size_t n) const
{
    for (size_t p = n; p >= 2; --p) {
        const unsigned last = data[p - 1];
        const unsigned before = data[p - 2];
        if (last == 0 || (steps::In(last, 0x01, 0x7F) && steps::In(before, 0x01, 0x7F))) {
            return p;
        }
    }

    constexpr size_t kKanaWindow = 4;
    size_t cut = 0;
    size_t i = 0;
    size_t sinceKana = kKanaWindow; // bytes from the last kana on, at the fewest
    while (i < n) {
        const unsigned b = data[i];
        if (b == 0) {
            ++i;
            sinceKana = kKanaWindow;
            cut = i;
            continue;
        }
        if (b == EucJpStepper::kSingleShift2 && i + 1 < n && IsHalfKana(data[i + 1])) {
            if (i + 3 >= n) {
                break; // the widening window is not all here yet
            }
            const bool nearEnd = data[i + 2] == 0 || data[i + 3] == 0;
            const bool merged =
                !nearEnd && data[i + 2] == EucJpStepper::kSingleShift2 && KanaMergesWith(data[i + 1], data[i + 3]);
            sinceKana = merged ? 4 : 2;
            i += sinceKana;
        } else {
            const Step step = EucJpStepper::At(data + i, n - i);
            if (step.kind == StepKind::CutOff) {
                break; // its other bytes are still to come
            }
            // A malformed start is replaced alone; a cut right after it
            // only if the piece alone shows it malformed, not cut off.
            const bool decided =
                step.kind == StepKind::Whole || EucJpStepper::At(data + i, step.length).kind == StepKind::Malformed;
            i += step.length;
            ++sinceKana;
            if (!decided) {
                continue;
            }
        }
        if (sinceKana >= kKanaWindow) {
            cut = i;
        }
    }
    return cut;
}

// Shift-JIS to EUC-JP: the plug-in steps lead byte and trail byte together
// and looks one byte past a half-width kana for its sound mark; what it
// converts is well-formed, as above. Every character boundary is safe unless
// a kana before it would merge with the byte there.
size_t SplitRule::FindSjisToEuc(const uint8_t *data, size_t n) const
{
    const size_t quick = FindPairsOfSingles(data, n);
    if (quick != 0) {
        return quick;
    }
    size_t cut = 0;
    size_t i = 0;
    while (i < n) {
        const unsigned b = data[i];
        if (ShiftJisStepper::IsLead(b, false) || IsHalfKana(b)) {
            if (i + 1 >= n) {
                break; // its trail byte or possible mark is still to come
            }
            if (IsHalfKana(b)) {
                i += KanaMergesWith(b, data[i + 1]) ? 2 : 1;
            } else {
                // A malformed lead is replaced alone, but a piece ending
                // with it would show it cut off: no cut right after it.
                const Step step = ShiftJisStepper{}.At(data + i, n - i);
                i += step.length;
                if (step.kind != StepKind::Whole) {
                    continue;
                }
            }
        } else {
            ++i;
        }
        cut = i;
    }
    return cut;
}

} // namespace qlcs_engine
