// The byte rules of every layout of the plug-in's character sets, one
// stepper per layout, each saying what the bytes at a position are: a whole
// character, a malformed sequence (and how many bytes it spans), or a
// character that the end of the data cuts off. Cut finding, fault locating,
// replacement counting and detection's structure checks all ask these; no
// other file restates a lead or a trail range.
//
// The header stands alone (the C library, the plug-in's kana rule and the
// registry of character sets), so that code outside the engine can step
// text without linking the engine.
#ifndef QLCS_ENGINE_STEPPERS_H
#define QLCS_ENGINE_STEPPERS_H

#include "charsets/registry.h"
#include "japanese/kana_tables.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace qlcs_engine {

enum class StepKind : uint8_t {
    Whole,     // a well-formed character of `length` bytes
    Malformed, // `length` bytes that begin no character; a decoder skips them
    CutOff,    // the first `length` bytes of a character whose rest is missing
};

struct Step {
    StepKind kind;
    size_t length; // at least 1 whenever the data is not empty
};

namespace steps {

constexpr bool In(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }
constexpr Step Whole(size_t length) { return {StepKind::Whole, length}; }
constexpr Step Malformed(size_t length) { return {StepKind::Malformed, length}; }
constexpr Step CutOff(size_t length) { return {StepKind::CutOff, length}; }

} // namespace steps

// One byte per character (the Windows, ISO-8859, IBM PC and EBCDIC sets).
struct SingleByteStepper {
    static Step At(const uint8_t *, size_t) { return steps::Whole(1); }
};

// UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF; a malformed sequence is its longest
// well-formed start, or its first byte.
struct Utf8Stepper {
    static constexpr bool IsTrail(unsigned b) { return steps::In(b, 0x80, 0xBF); }
    // Lead of a two-byte sequence, whose trail may be any trail byte.
    static constexpr bool IsTwoByteLead(unsigned b) { return steps::In(b, 0xC2, 0xDF); }
    // How long a sequence that begins with `lead` is, or 0 for no lead.
    static constexpr unsigned LengthOf(unsigned lead)
    {
        return lead < 0x80 ? 1 : IsTwoByteLead(lead) ? 2 : steps::In(lead, 0xE0, 0xEF) ? 3 : steps::In(lead, 0xF0, 0xF4) ? 4 : 0;
    }
    static Step At(const uint8_t *s, size_t n)
    {
        const unsigned lead = s[0];
        const unsigned length = LengthOf(lead);
        if (length == 1) {
            return steps::Whole(1);
        }
        if (length == 0) {
            return steps::Malformed(1);
        }
        const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        for (size_t i = 1; i < length; ++i) {
            if (i >= n) {
                return steps::CutOff(n);
            }
            if (!(i == 1 ? steps::In(s[i], low, high) : IsTrail(s[i]))) {
                return steps::Malformed(i);
            }
        }
        return steps::Whole(length);
    }
};

// The plug-in's "unicode": UTF-16 code units in the machine's byte order.
struct Utf16Stepper {
    static uint16_t UnitAt(const uint8_t *p)
    {
        uint16_t unit;
        memcpy(&unit, p, sizeof unit);
        return unit;
    }
    static constexpr bool IsHigh(unsigned unit) { return steps::In(unit, 0xD800, 0xDBFF); }
    static constexpr bool IsLow(unsigned unit) { return steps::In(unit, 0xDC00, 0xDFFF); }
    static Step At(const uint8_t *s, size_t n)
    {
        if (n < 2) {
            return steps::CutOff(n);
        }
        const uint16_t unit = UnitAt(s);
        if (IsLow(unit)) {
            return steps::Malformed(2);
        }
        if (!IsHigh(unit)) {
            return steps::Whole(2);
        }
        if (n < 4) {
            return steps::CutOff(n);
        }
        return IsLow(UnitAt(s + 2)) ? steps::Whole(4) : steps::Malformed(2);
    }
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

// The kana rule of the plug-in's own converters: a half-width kana and the
// sound mark that follows it become one full-width character.
inline bool KanaMergesWith(unsigned kana, unsigned mark)
{
    return (mark == kHalfVoicedMark && (TakesVoicedMarkByNextCell(kana) || kana == kHalfKanaU)) ||
           (mark == kHalfSemiVoicedMark && TakesSemiVoicedMark(kana));
}

} // namespace qlcs_engine

#endif // QLCS_ENGINE_STEPPERS_H
