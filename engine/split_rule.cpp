// Safe cut points for each layout and converter path.
#include "split_rule.h"

#include <string.h>

namespace qlcs_engine {

namespace {

// Leads and trails as the conversion services decode each double-byte
// layout (EUC-JP with its single shifts).
bool IsLead(Layout layout, unsigned b)
{
    switch (layout) {
    case Layout::ShiftJis: return ShiftJisStepper::IsLead(b, false);
    case Layout::EucJp: return EucJpStepper::IsLead(b);
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Ksc: return DoubleByteStepper::IsLead(b);
    default: return false;
    }
}

bool IsTrail(Layout layout, unsigned lead, unsigned b)
{
    switch (layout) {
    case Layout::ShiftJis: return ShiftJisStepper::IsTrail(b);
    case Layout::EucJp: return EucJpStepper::IsTrail(lead, b);
    case Layout::Gbk:
    case Layout::Big5: return DoubleByteStepper::IsTrail(DoubleByteStepper::Trails::Chinese, b);
    case Layout::Ksc: return DoubleByteStepper::IsTrail(DoubleByteStepper::Trails::Korean, b);
    default: return false;
    }
}

// Width of a character by its first byte, as the plug-in's EUC-JP
// converter steps the widened text.
unsigned EucWidth(unsigned b)
{
    if (b == EucJpStepper::kSingleShift3) return 3;
    if (b == EucJpStepper::kSingleShift2 || b >= 0xA0) return 2;
    return 1;
}

} // namespace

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
      lmbcsDoubleByteGroup_(LmbcsStepper::ForGroup(source.layout == Layout::Lmbcs ? source.lmbcsGroup : 0).doubleByteGroup),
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
// start. The walk stops at a lead byte without a valid trail byte.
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
        if (!IsLead(layout_, b)) {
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
            whole = whole && IsTrail(layout_, b, data[i + k]);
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

// EUC-JP to Shift-JIS. The plug-in first widens half-width kana byte by byte
// (0x8E k, merged with a following 0x8E 0xDE or 0x8E 0xDF), leaving a kana in
// the last three bytes of a string alone; then it steps the widened text by
// character widths and stops at the first NUL. A cut at p gives the same
// output when the widening scan lands on p, no kana step starts in the three
// bytes before p (those would be left half-width at the end of the first
// piece), and the widened text is at a character boundary there. A NUL ends
// a string of its own, so a cut after it is always safe.
size_t SplitRule::FindEucToSjis(const uint8_t *data, size_t n) const
{
    for (size_t p = n; p >= 2; --p) {
        const unsigned last = data[p - 1];
        const unsigned before = data[p - 2];
        if (last == 0 || (steps::In(last, 0x01, 0x7F) && steps::In(before, 0x01, 0x7F))) {
            return p;
        }
    }

    size_t cut = 0;
    size_t i = 0;
    size_t pending = 0;   // bytes still owed to the widened character being stepped
    bool afterShift = false; // that character began with 0x8E, which takes any byte
    size_t kanaGuard = 0; // no cut before this: four bytes past the last kana step
    // A byte that cannot follow the lead (outside 0xA1-0xFE) ends the
    // character before it and is stepped again as a character of its own.
    const auto step = [&pending, &afterShift](unsigned b, unsigned width) {
        if (pending != 0 && !afterShift && !EucJpStepper::IsByte(b)) {
            pending = 0;
        }
        if (pending == 0) {
            pending = width - 1;
            afterShift = b == EucJpStepper::kSingleShift2;
        } else {
            --pending;
        }
    };
    while (i < n) {
        const unsigned b = data[i];
        if (b == 0) {
            ++i;
            pending = 0;
            kanaGuard = i;
            cut = i;
            continue;
        }
        if (b == EucJpStepper::kSingleShift2) {
            if (i + 3 >= n) {
                break; // the widening window is not all here yet
            }
            const bool nearEnd = data[i + 1] == 0 || data[i + 2] == 0 || data[i + 3] == 0;
            const unsigned kana = data[i + 1];
            if (!nearEnd && IsHalfKana(kana)) {
                const bool merged = data[i + 2] == EucJpStepper::kSingleShift2 && KanaMergesWith(kana, data[i + 3]);
                step(0xA1, 2); // the full-width kana: two bytes from 0xA1 up
                step(0xA1, 2);
                kanaGuard = i + 4;
                i += merged ? 4 : 2;
                if (pending == 0 && i >= kanaGuard) {
                    cut = i;
                }
                continue;
            }
        }
        step(b, EucWidth(b));
        ++i;
        if (pending == 0 && i >= kanaGuard) {
            cut = i;
        }
    }
    return cut;
}

// Shift-JIS to EUC-JP: the plug-in steps lead byte and trail byte together
// and looks one byte past a half-width kana for its sound mark. Every place
// the walk reaches is safe unless a kana before it would merge with the byte
// there.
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
        if (ShiftJisStepper::IsLead(b, true) || IsHalfKana(b)) {
            if (i + 1 >= n) {
                break; // its trail byte or possible mark is still to come
            }
            i += (IsHalfKana(b) && !KanaMergesWith(b, data[i + 1])) ? 1 : 2;
        } else {
            ++i;
        }
        cut = i;
    }
    return cut;
}

} // namespace qlcs_engine
