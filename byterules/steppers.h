// The byte rules of every layout of the plug-in's character sets, one
// stepper per layout, each saying what the bytes at a position are: a whole
// character, a malformed sequence (and how many bytes it spans), or a
// character that the end of the data cuts off. Cut finding, fault locating,
// replacement counting and detection's structure checks all ask these; no
// other file restates a lead or a trail range.
//
// Every stepper answers the same questions (a template or `LayoutStepper`
// can ask any of them):
//   At(s, n)            the step at s[0, n), n > 0
//   IsLead(b)           b begins a character of more than one byte
//   IsTrail(lead, b)    b may be the second byte of a character led by lead
//   IsPairLead(b), IsPairTrail(b)
//                       b leads (or trails) a character of exactly two bytes
//                       whose second byte is any of IsPairTrail's: what a
//                       walk may take by table, a pair at a time
//   IsHighSingle(b)     b, from 0x80 up, is a character of the set alone
// and Shift-JIS and EUC-JP number their pairs (PairCell), for tables that
// a converter keeps by pair.
//
// The header stands alone (the C library, the kana rule and the registry of
// character sets), so that the plug-in, the services and the engine alike
// can step text without linking one another.
#ifndef QLCS_BYTERULES_STEPPERS_H
#define QLCS_BYTERULES_STEPPERS_H

#include "kana_rule.h"
#include "scalar_codec.h"
#include "step.h"
#include "../charsets/registry.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace qlcs_byterules {

using Layout = qlcs_charsets::Layout;

// One byte per character (the Windows, ISO-8859, IBM PC and EBCDIC sets).
struct SingleByteStepper {
    static Step At(const uint8_t *, size_t) { return steps::Whole(1); }
    static constexpr bool IsLead(unsigned) { return false; }
    static constexpr bool IsTrail(unsigned, unsigned) { return false; }
    static constexpr bool IsPairLead(unsigned) { return false; }
    static constexpr bool IsPairTrail(unsigned) { return false; }
    static constexpr bool IsHighSingle(unsigned b) { return b >= 0x80; }
};

// UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF; a malformed sequence is its longest
// well-formed start, or its first byte. A view of the codec.
struct Utf8Stepper {
    static constexpr bool IsTrail(unsigned b) { return codec::IsContinuation(b); }
    // Lead of a two-byte sequence, whose trail may be any trail byte.
    static constexpr bool IsTwoByteLead(unsigned b) { return codec::Utf8SequenceLength(b) == 2; }
    // How long a sequence that begins with `lead` is, or 0 for no lead.
    static constexpr unsigned LengthOf(unsigned lead) { return codec::Utf8SequenceLength(lead); }
    static Step At(const uint8_t *s, size_t n)
    {
        const codec::Step step = codec::DecodeUtf8(s, n);
        return {step.kind, step.length};
    }
    static constexpr bool IsLead(unsigned b) { return LengthOf(b) > 1; }
    static bool IsTrail(unsigned lead, unsigned b)
    {
        unsigned low, high;
        codec::Utf8SecondRange(lead, &low, &high);
        return IsLead(lead) && steps::In(b, low, high);
    }
    static constexpr bool IsPairLead(unsigned b) { return IsTwoByteLead(b); }
    static constexpr bool IsPairTrail(unsigned b) { return IsTrail(b); }
    static constexpr bool IsHighSingle(unsigned) { return false; }
};

// The plug-in's "unicode": UTF-16 code units in the machine's byte order. A
// view of the codec; it has no lead and trail bytes.
struct Utf16Stepper {
    static uint16_t UnitAt(const uint8_t *p) { return uint16_t(codec::PlatformUnit(p)); }
    static constexpr bool IsHigh(unsigned unit) { return codec::IsHighSurrogate(unit); }
    static constexpr bool IsLow(unsigned unit) { return codec::IsLowSurrogate(unit); }
    static Step At(const uint8_t *s, size_t n)
    {
        const codec::Step step = codec::DecodeUtf16(s, n);
        return {step.kind, step.length};
    }
    static constexpr bool IsLead(unsigned) { return false; }
    static constexpr bool IsTrail(unsigned, unsigned) { return false; }
    static constexpr bool IsPairLead(unsigned) { return false; }
    static constexpr bool IsPairTrail(unsigned) { return false; }
    static constexpr bool IsHighSingle(unsigned) { return false; }
};

// Shift-JIS (code page 932). The conversion services read leads 0x81-0x9F
// and 0xE0-0xFC; the plug-in's own converter to EUC-JP knows JIS X 0208's
// leads alone (0x81-0x9F, 0xE0-0xEF), and `converterLeads` steps as it does.
// Single bytes: ASCII and the half-width katakana 0xA1-0xDF.
struct ShiftJisStepper {
    bool converterLeads = false;

    static constexpr bool IsTrail(unsigned b) { return steps::In(b, 0x40, 0x7E) || steps::In(b, 0x80, 0xFC); }
    static constexpr bool IsSingle(unsigned b) { return b < 0x80 || IsHalfKana(b); }
    static constexpr bool IsLead(unsigned b, bool converterLeads)
    {
        return steps::In(b, 0x81, 0x9F) || steps::In(b, 0xE0, converterLeads ? 0xEF : 0xFC);
    }
    bool IsLead(unsigned b) const { return IsLead(b, converterLeads); }
    static constexpr bool IsTrail(unsigned, unsigned b) { return IsTrail(b); }
    static constexpr bool IsPairLead(unsigned b) { return IsLead(b, false); }
    static constexpr bool IsPairTrail(unsigned b) { return IsTrail(b); }
    static constexpr bool IsHighSingle(unsigned b) { return IsHalfKana(b); }
    // The leads of the user-defined rows, which the services read as
    // private-use characters.
    static constexpr bool IsUserDefinedLead(unsigned b) { return steps::In(b, 0xF0, 0xF9); }
    // The pairs (IsPairLead and IsPairTrail) numbered from 0 to kPairCells - 1,
    // row by row: 60 leads of 188 trails; kPairCells for any other two bytes.
    static constexpr unsigned kPairCells = 60 * 188;
    static constexpr unsigned PairCell(unsigned lead, unsigned trail)
    {
        const unsigned row = lead - 0x81 < 31 ? lead - 0x81 : lead - 0xE0 < 29 ? lead - 0xE0 + 31 : 60;
        const unsigned cell = trail - 0x40 < 63 ? trail - 0x40 : trail - 0x80 < 125 ? trail - 0x41 : 188;
        return row < 60 && cell < 188 ? row * 188 + cell : kPairCells;
    }
    Step At(const uint8_t *s, size_t n) const
    {
        const unsigned b = s[0];
        if (IsSingle(b)) {
            return steps::Whole(1);
        }
        if (!IsLead(b, converterLeads)) {
            return steps::Malformed(1);
        }
        if (n < 2) {
            return steps::CutOff(n);
        }
        return IsTrail(s[1]) ? steps::Whole(2) : steps::Malformed(1);
    }
};

// EUC-JP: ASCII; JIS X 0208 as two bytes 0xA1-0xFE; half-width katakana as
// 0x8E and 0xA1-0xDF (code set 2); JIS X 0212 as 0x8F and two bytes
// 0xA1-0xFE (code set 3).
struct EucJpStepper {
    static constexpr unsigned kSingleShift2 = 0x8E;
    static constexpr unsigned kSingleShift3 = 0x8F;

    static constexpr bool IsByte(unsigned b) { return steps::In(b, 0xA1, 0xFE); } // lead and trail of code sets 1 and 3
    static constexpr bool IsLead(unsigned b) { return b == kSingleShift2 || b == kSingleShift3 || IsByte(b); }
    static constexpr bool IsTrail(unsigned lead, unsigned b) { return lead == kSingleShift2 ? IsHalfKana(b) : IsByte(b); }
    // Code set 1; the single shifts lead characters of their own.
    static constexpr bool IsPairLead(unsigned b) { return IsByte(b); }
    static constexpr bool IsPairTrail(unsigned b) { return IsByte(b); }
    static constexpr bool IsHighSingle(unsigned) { return false; }
    // The pairs of code set 1 numbered from 0 to kPairCells - 1, row by row
    // (94 rows of 94); kPairCells for any other two bytes.
    static constexpr unsigned kPairCells = 94 * 94;
    static constexpr unsigned PairCell(unsigned lead, unsigned trail)
    {
        const unsigned row = lead - 0xA1, cell = trail - 0xA1;
        return row < 94 && cell < 94 ? row * 94 + cell : kPairCells;
    }
    static Step At(const uint8_t *s, size_t n)
    {
        const unsigned b = s[0];
        if (b < 0x80) {
            return steps::Whole(1);
        }
        if (!IsLead(b)) {
            return steps::Malformed(1);
        }
        const size_t length = b == kSingleShift3 ? 3 : 2;
        for (size_t i = 1; i < length; ++i) {
            if (i >= n) {
                return steps::CutOff(n);
            }
            if (!IsTrail(b, s[i])) {
                return steps::Malformed(1);
            }
        }
        return steps::Whole(length);
    }
};

// The other double-byte sets: a lead 0x81-0xFE and a trail of the set's
// own range; every other byte stands alone (ASCII, and 0x80 and 0xFF, which
// the services read as one byte each). GBK and Big5 as the Windows code
// pages read them take trails 0x40-0x7E and 0x80-0xFE; Unified Hangul takes
// 0x41-0x5A, 0x61-0x7A and 0x81-0xFE.
struct DoubleByteStepper {
    enum class Trails : uint8_t { Chinese, Korean };
    Trails trails = Trails::Chinese;

    static constexpr bool IsLead(unsigned b) { return steps::In(b, 0x81, 0xFE); }
    static constexpr bool IsTrail(Trails trails, unsigned b)
    {
        return trails == Trails::Chinese
                   ? steps::In(b, 0x40, 0x7E) || steps::In(b, 0x80, 0xFE)
                   : steps::In(b, 0x41, 0x5A) || steps::In(b, 0x61, 0x7A) || steps::In(b, 0x81, 0xFE);
    }
    bool IsTrail(unsigned b) const { return IsTrail(trails, b); }
    bool IsTrail(unsigned, unsigned b) const { return IsTrail(trails, b); }
    static constexpr bool IsPairLead(unsigned b) { return IsLead(b); }
    bool IsPairTrail(unsigned b) const { return IsTrail(trails, b); }
    // 0x80 and 0xFF are read as one byte each, but no text of the sets
    // holds them: they are no character of the set.
    static constexpr bool IsHighSingle(unsigned) { return false; }
    Step At(const uint8_t *s, size_t n) const
    {
        if (!IsLead(s[0])) {
            return steps::Whole(1);
        }
        if (n < 2) {
            return steps::CutOff(n);
        }
        return IsTrail(s[1]) ? steps::Whole(2) : steps::Malformed(1);
    }
};

// LMBCS. A group byte below 0x20 begins a character of two bytes
// (0x01-0x0F) or three (0x10-0x14); NUL, tab, line feed, carriage return and
// 0x19 stand for themselves. In an optimisation group of a double-byte set
// (Shift-JIS, GBK, Big5, KS C 5601, or UTF-16), a byte from 0x80 up is that
// set's lead without a group byte, and its other bytes from 0x80 up are
// characters of one byte (Shift-JIS's katakana, 0x80 and 0xFF). A
// character beyond the BMP is two characters of the UTF-16 group (0x14), a
// high then a low surrogate, stepped as one, and malformed as soon as a
// byte shows that the low half does not follow. The bytes below 0x20 that
// name no group (0x07, 0x0C, 0x0E, 0x15-0x1F but 0x19) are malformed alone:
// the decoder refuses the byte and reads on after it. The UTF-16 group has
// no code page of its own; it reads as the default group, code page 850.
struct LmbcsStepper {
    bool doubleByteGroup = false;
    bool shiftJisGroup = false;

    static constexpr unsigned kUtf16Group = 0x14;

    // `group` is the CharSetId the LMBCS name optimises for.
    static LmbcsStepper ForGroup(uint32_t group)
    {
        LmbcsStepper stepper;
        stepper.doubleByteGroup = qlcs_charsets::IsDoubleByteLmbcsGroup(group);
        stepper.shiftJisGroup = group == QLCS_CHARSET_SHIFT_JIS;
        return stepper;
    }
    static constexpr bool IsGroupByte(unsigned b)
    {
        return b >= 0x01 && b <= 0x1F && b != 0x09 && b != 0x0A && b != 0x0D && b != 0x19;
    }
    static constexpr bool IsSingle(unsigned b) { return b < 0x80 && !IsGroupByte(b); }
    static constexpr bool NamesNoGroup(unsigned b)
    {
        return b == 0x07 || b == 0x0C || b == 0x0E || (b > kUtf16Group && IsGroupByte(b));
    }
    // A group byte leads; in a double-byte group, so does the group's lead.
    // Its other bytes follow no rule of one trail range.
    bool IsLead(unsigned b) const
    {
        return (IsGroupByte(b) && !NamesNoGroup(b)) ||
               (b >= 0x80 && doubleByteGroup &&
                (shiftJisGroup ? ShiftJisStepper::IsLead(b, false) : DoubleByteStepper::IsLead(b)));
    }
    static constexpr bool IsTrail(unsigned, unsigned) { return false; }
    static constexpr bool IsPairLead(unsigned) { return false; }
    static constexpr bool IsPairTrail(unsigned) { return false; }
    static constexpr bool IsHighSingle(unsigned) { return false; }
    Step At(const uint8_t *s, size_t n) const
    {
        const unsigned b = s[0];
        if (NamesNoGroup(b)) {
            return steps::Malformed(1);
        }
        size_t length = 1;
        if (IsGroupByte(b)) {
            length = b <= 0x0F ? 2 : (b <= kUtf16Group ? 3 : 1);
        } else if (b >= 0x80 && doubleByteGroup) {
            // The group's own leads; its other bytes from 0x80 up (0x80 and
            // 0xFF in each, and Shift-JIS's katakana) stand alone.
            const bool lead = shiftJisGroup ? ShiftJisStepper::IsLead(b, false) : DoubleByteStepper::IsLead(b);
            length = lead ? 2 : 1;
        }
        if (n < length) {
            return steps::CutOff(n);
        }
        if (b == kUtf16Group && steps::In(s[1], 0xD8, 0xDB)) {
            if ((n > 3 && s[3] != kUtf16Group) || (n > 4 && !steps::In(s[4], 0xDC, 0xDF))) {
                return steps::Malformed(3);
            }
            return n < 6 ? steps::CutOff(n) : steps::Whole(6);
        }
        return steps::Whole(length);
    }
};

// ISO-2022-JP and its extended forms, the one layout with a state: the set
// that the last escape sequence designated. In ASCII and JIS X 0201 Roman a
// character is one byte below 0x80; in JIS X 0201 katakana one byte
// 0x21-0x5F; in JIS X 0208 and JIS X 0212 two bytes 0x21-0x7E; line ends
// stand for themselves in every set. ESC & @ (which announces JIS X 0208's
// 1990 edition) designates nothing. Feed it from the start of the text; a
// cut keeps no state only where `set` is ASCII.
struct Iso2022JpStepper {
    enum class Set : uint8_t { Ascii, Roman, Katakana, Jis0208, Jis0212 };
    Set set = Set::Ascii;

    static constexpr unsigned kEscape = 0x1B;

    // The escape sequence at s (s[0] is ESC): whole, with the set it leaves
    // in *after; cut off by the end of the data; or malformed (its ESC).
    Step Escape(const uint8_t *s, size_t n, Set *after) const
    {
        static const struct {
            const char *bytes;
            bool designates;
            Set set;
        } kEscapes[] = {
            {"\x1B(B", true, Set::Ascii},   {"\x1B(J", true, Set::Roman},    {"\x1B(I", true, Set::Katakana},
            {"\x1B$@", true, Set::Jis0208}, {"\x1B$B", true, Set::Jis0208},  {"\x1B$(D", true, Set::Jis0212},
            {"\x1B&@", false, Set::Ascii},
        };
        bool prefix = false;
        for (const auto &escape : kEscapes) {
            const size_t size = strlen(escape.bytes);
            const size_t common = n < size ? n : size;
            if (memcmp(s, escape.bytes, common) != 0) {
                continue;
            }
            if (common == size) {
                *after = escape.designates ? escape.set : set;
                return steps::Whole(size);
            }
            prefix = true;
        }
        *after = set;
        return prefix ? steps::CutOff(n) : steps::Malformed(1);
    }

    // The step at s in the current set; for an escape sequence, *after is
    // the set after it (else the set as it is).
    Step At(const uint8_t *s, size_t n, Set *after) const
    {
        const unsigned b = s[0];
        if (b == kEscape) {
            return Escape(s, n, after);
        }
        *after = set;
        if (b >= 0x80) {
            return steps::Malformed(1);
        }
        if (b == '\n' || b == '\r' || set == Set::Ascii || set == Set::Roman) {
            return steps::Whole(1);
        }
        if (set == Set::Katakana) {
            return steps::In(b, 0x21, 0x5F) ? steps::Whole(1) : steps::Malformed(1);
        }
        if (!steps::In(b, 0x21, 0x7E)) {
            return steps::Malformed(1);
        }
        if (n < 2) {
            return steps::CutOff(n);
        }
        return steps::In(s[1], 0x21, 0x7E) ? steps::Whole(2) : steps::Malformed(1);
    }
};

// The stepper of a layout, chosen once: the one place where a layout
// becomes its stepper. Visit calls f with the layout's own stepper (so that
// a loop inside f is compiled for that stepper); At and the byte questions
// ask it directly.
class LayoutStepper {
public:
    // `lmbcsGroup`: for LMBCS, the CharSetId of the group the set favours.
    explicit LayoutStepper(Layout layout, uint32_t lmbcsGroup = 0)
        : layout_(layout), lmbcs_(LmbcsStepper::ForGroup(layout == Layout::Lmbcs ? lmbcsGroup : 0))
    {
        doubleByte_.trails = layout == Layout::Ksc ? DoubleByteStepper::Trails::Korean : DoubleByteStepper::Trails::Chinese;
    }

    Layout layout() const { return layout_; }
    const LmbcsStepper &lmbcs() const { return lmbcs_; }

    template <typename F>
    decltype(auto) Visit(F &&f) const
    {
        switch (layout_) {
        case Layout::SingleByte: break;
        case Layout::Utf8: return f(Utf8Stepper{});
        case Layout::Utf16: return f(Utf16Stepper{});
        case Layout::ShiftJis: return f(shiftJis_);
        case Layout::EucJp: return f(EucJpStepper{});
        case Layout::Gbk:
        case Layout::Big5:
        case Layout::Ksc: return f(doubleByte_);
        case Layout::Lmbcs: return f(lmbcs_);
        }
        return f(SingleByteStepper{});
    }

    Step At(const uint8_t *s, size_t n) const
    {
        return Visit([s, n](const auto &stepper) { return stepper.At(s, n); });
    }
    bool IsLead(unsigned b) const
    {
        return Visit([b](const auto &stepper) { return stepper.IsLead(b); });
    }
    bool IsTrail(unsigned lead, unsigned b) const
    {
        return Visit([lead, b](const auto &stepper) { return stepper.IsTrail(lead, b); });
    }
    bool IsPairLead(unsigned b) const
    {
        return Visit([b](const auto &stepper) { return stepper.IsPairLead(b); });
    }
    bool IsPairTrail(unsigned b) const
    {
        return Visit([b](const auto &stepper) { return stepper.IsPairTrail(b); });
    }
    bool IsHighSingle(unsigned b) const
    {
        return Visit([b](const auto &stepper) { return stepper.IsHighSingle(b); });
    }

private:
    Layout layout_;
    ShiftJisStepper shiftJis_; // the services' leads
    DoubleByteStepper doubleByte_;
    LmbcsStepper lmbcs_;
};

} // namespace qlcs_byterules

// The engine names the byte rules as its own.
namespace qlcs_engine {
using namespace qlcs_byterules;
} // namespace qlcs_engine

#endif // QLCS_BYTERULES_STEPPERS_H
