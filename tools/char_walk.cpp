// Character steps for each byte layout.
#include "char_walk.h"

#include <stdio.h>
#include <string.h>

namespace qlconv {

namespace {

bool InRange(unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; }

// A plain range test, so each id between the two constants must be an EBCDIC set; in the name
// table these are 46 to 49. LineFeeds and QuestionMark depend on it to choose their bytes.
bool IsEbcdic(uint32_t id) { return id >= QLCS_CHARSET_EBCDIC_037 && id <= QLCS_CHARSET_EBCDIC_875; }

// The length of a step is how far a walk moves: the whole character when valid, the bad piece when
// malformed, and all the bytes left when incomplete.
CharStep Valid(size_t length) { return {CharKind::Valid, length}; }
CharStep Malformed(size_t length) { return {CharKind::Malformed, length}; }
CharStep Incomplete(size_t length) { return {CharKind::Incomplete, length}; }

// Needs n of at least 1. Each byte is judged as it is reached, so E3 41 is malformed at once,
// while E3 81 at the end of the data is incomplete.
CharStep StepUtf8(const uint8_t *s, size_t n)
{
    const unsigned lead = s[0];
    if (lead < 0x80) {
        return Valid(1);
    }
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (InRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        length = 3;
        // Only the second byte has narrowed limits: after E0 they shut out overlong forms, after
        // ED the surrogates, after F0 overlong forms again, and after F4 anything above U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (InRange(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return Malformed(1);
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) {
            return Incomplete(n);
        }
        const unsigned b = s[i];
        if (!(i == 1 ? InRange(b, low, high) : InRange(b, 0x80, 0xBF))) {
            // In E3 81 41 the test fails at i = 2, so E3 81 is one fault and 41 is read afresh as
            // a character.
            return Malformed(i); // the well-formed start is one malformed piece
        }
    }
    return Valid(length);
}

uint16_t UnitAt(const uint8_t *p)
{
    // Copied because the data may start at an odd address; the unit is read in the platform's byte
    // order.
    uint16_t unit;
    memcpy(&unit, p, sizeof unit);
    return unit;
}

CharStep StepUtf16(const uint8_t *s, size_t n)
{
    if (n < 2) {
        return Incomplete(n);
    }
    const uint16_t unit = UnitAt(s);
    if (InRange(unit, 0xDC00, 0xDFFF)) {
        // A low surrogate met here has no high one before it, since a proper pair is stepped as
        // four bytes.
        return Malformed(2);
    }
    if (!InRange(unit, 0xD800, 0xDBFF)) {
        return Valid(2);
    }
    if (n < 4) {
        return Incomplete(n);
    }
    // After a high surrogate without its partner only two bytes are given up, so the next unit is
    // judged on its own.
    return InRange(UnitAt(s + 2), 0xDC00, 0xDFFF) ? Valid(4) : Malformed(2);
}

// Lead and trail bytes of the double-byte sets. Shift-JIS leads 0xF0-0xFC
// (the user-defined rows) are characters for the services, but the plug-in's
// own converter to EUC-JP passes them through as bytes EUC-JP cannot hold.
struct DoubleByte {
    bool (*lead)(unsigned);
    bool (*trail)(unsigned);
};

bool SjisLead(unsigned b) { return InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC); }
bool SjisTrail(unsigned b) { return InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFC); }
bool CjkLead(unsigned b) { return InRange(b, 0x81, 0xFE); }
bool CjkTrail(unsigned b) { return InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFE); }
// Narrower than CjkTrail: 0x40, 0x5B-0x60 and 0x7B-0x80 are no trail bytes here, so a Korean lead
// before one of them is malformed.
bool KscTrail(unsigned b) { return InRange(b, 0x41, 0x5A) || InRange(b, 0x61, 0x7A) || InRange(b, 0x81, 0xFE); }

CharStep StepShiftJis(const uint8_t *s, size_t n, bool toEucJp)
{
    const unsigned b = s[0];
    if (b < 0x80 || InRange(b, 0xA1, 0xDF)) {
        return Valid(1);
    }
    // The same choice is made for lead_ in the CharWalk constructor. The two must agree, or the
    // table path would accept pairs that this step refuses.
    const bool lead = toEucJp ? (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xEF)) : SjisLead(b);
    if (!lead) {
        return Malformed(1);
    }
    if (n < 2) {
        return Incomplete(n);
    }
    // Only the lead is given up when the trail is wrong: 81 0A is a fault of one byte, and the
    // line feed after it still counts as a character.
    return SjisTrail(s[1]) ? Valid(2) : Malformed(1);
}

CharStep StepEucJp(const uint8_t *s, size_t n)
{
    const unsigned b = s[0];
    if (b < 0x80) {
        return Valid(1);
    }
    size_t length;
    if (b == 0x8E) {
        if (n < 2) {
            return Incomplete(n);
        }
        // The byte after 0x8E has a smaller range (to 0xDF) than other trail bytes (to 0xFE),
        // which is why it has a branch of its own.
        return InRange(s[1], 0xA1, 0xDF) ? Valid(2) : Malformed(1);
    }
    if (b == 0x8F) {
        length = 3;
    } else if (InRange(b, 0xA1, 0xFE)) {
        length = 2;
    } else {
        return Malformed(1);
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) {
            return Incomplete(n);
        }
        if (!InRange(s[i], 0xA1, 0xFE)) {
            // Unlike StepUtf8, this gives up one byte however far the character got: in 8F A1 41
            // first 8F is a fault, then A1, and 41 is valid.
            return Malformed(1);
        }
    }
    return Valid(length);
}

CharStep StepDoubleByte(const uint8_t *s, size_t n, bool (*trail)(unsigned))
{
    if (!CjkLead(s[0])) {
        return Valid(1); // ASCII, or a byte the services read alone (0x80, 0xFF)
    }
    if (n < 2) {
        return Incomplete(n);
    }
    return trail(s[1]) ? Valid(2) : Malformed(1);
}

// Group bytes below 0x20 begin a character of two bytes (0x01-0x0F) or
// three (0x10-0x14); NUL, tab, line feed, carriage return and 0x19 stand for
// themselves. A character beyond the BMP is two characters of the UTF-16
// group (0x14), a high then a low surrogate, stepped as one.
bool IsLmbcsGroupByte(unsigned b)
{
    return b >= 0x01 && b <= 0x1F && b != 0x09 && b != 0x0A && b != 0x0D && b != 0x19;
}

// In an optimisation group of a double-byte set, a byte from 0x80 up is
// the lead byte of that set without a group byte (Shift-JIS keeps its
// single-byte katakana).
CharStep StepLmbcs(const uint8_t *s, size_t n, bool doubleByteGroup, bool shiftJisGroup)
{
    const unsigned b = s[0];
    size_t length = 1;
    if (IsLmbcsGroupByte(b)) {
        // Of the group bytes, 0x15-0x1F are stepped alone, with no bytes after them.
        length = b <= 0x0F ? 2 : (b <= 0x14 ? 3 : 1);
    } else if (b >= 0x80 && doubleByteGroup) {
        // With a Shift-JIS group 0xB1 is a katakana of one byte, but 0x88 takes the next byte too.
        // The value of that second byte is not checked.
        length = shiftJisGroup && !SjisLead(b) ? 1 : 2;
    }
    if (n < length) {
        return Incomplete(n);
    }
    // The surrogate's high byte comes first: 14 D8 3D 14 DE 00 is one character of six bytes. If
    // the second half is not a low surrogate, just the first three bytes are malformed. Reading
    // s[1] is within bounds because three bytes were required above.
    if (b == 0x14 && InRange(s[1], 0xD8, 0xDB)) {
        if (n < 6) {
            return Incomplete(n);
        }
        return s[3] == 0x14 && InRange(s[4], 0xDC, 0xDF) ? Valid(6) : Malformed(3);
    }
    return Valid(length);
}

} // namespace

// Fixes how LMBCS bytes from 0x80 up are read and fills the byte tables. The order matters:
// layout_ and toEucJp_ must be set before the loop calls Step, and fastTables_ before single_ is
// worked out from it.
CharWalk::CharWalk(const CharSetName &set, bool toEucJp)
    : layout_(set.layout), ebcdic_(IsEbcdic(set.charSetId)), toEucJp_(toEucJp),
      lmbcsDoubleByteGroup_(set.layout == Layout::Lmbcs &&
                            (set.lmbcsGroup == QLCS_CHARSET_SHIFT_JIS || set.lmbcsGroup == QLCS_CHARSET_GBK ||
                             set.lmbcsGroup == QLCS_CHARSET_BIG5 || set.lmbcsGroup == QLCS_CHARSET_KSC ||
                             set.lmbcsGroup == QLCS_CHARSET_UTF16)),
      lmbcsShiftJisGroup_(set.layout == Layout::Lmbcs && set.lmbcsGroup == QLCS_CHARSET_SHIFT_JIS)
{
    // Tables for the sets whose characters are one byte or a lead and a
    // trail byte (EUC-JP's three-byte ones go through Step).
    fastTables_ = layout_ == Layout::ShiftJis || layout_ == Layout::EucJp || layout_ == Layout::Gbk ||
                  layout_ == Layout::Big5 || layout_ == Layout::Ksc || layout_ == Layout::Utf8;
    for (unsigned b = 0; b < 256; ++b) {
        const uint8_t one[2] = {uint8_t(b), 0x41};
        // With one byte of data a lead byte gives Incomplete, so it is not single. In GBK 0x80
        // gives Valid and is single, while 0x81 is not. The second byte of the array is not read.
        single_[b] = b < 0x80 || (fastTables_ && layout_ != Layout::Utf8 && Step(one, 1).kind == CharKind::Valid);
        switch (layout_) {
        case Layout::ShiftJis:
            lead_[b] = toEucJp_ ? (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xEF)) : SjisLead(b);
            trail_[b] = SjisTrail(b);
            break;
        case Layout::EucJp:
            // 0x8E and 0x8F are left out and go through Step: the first allows fewer trail bytes
            // than this table, the second needs two of them.
            lead_[b] = InRange(b, 0xA1, 0xFE);
            trail_[b] = InRange(b, 0xA1, 0xFE);
            break;
        case Layout::Gbk:
        case Layout::Big5:
            lead_[b] = CjkLead(b);
            trail_[b] = CjkTrail(b);
            break;
        case Layout::Ksc:
            lead_[b] = CjkLead(b);
            trail_[b] = KscTrail(b);
            break;
        case Layout::Utf8:
            // Only two-byte characters fit the pair tables; longer ones, with their special
            // second-byte limits, are left to StepUtf8.
            lead_[b] = InRange(b, 0xC2, 0xDF);
            trail_[b] = InRange(b, 0x80, 0xBF);
            break;
        default:
            lead_[b] = trail_[b] = 0;
            break;
        }
    }
}

// Needs at least one byte. The step is then at least 1 and at most n long, which lets the loops
// below advance without passing the end of the data.
CharStep CharWalk::Step(const uint8_t *data, size_t n) const
{
    switch (layout_) {
    case Layout::SingleByte: return Valid(1);
    case Layout::Utf8: return StepUtf8(data, n);
    case Layout::Utf16: return StepUtf16(data, n);
    case Layout::ShiftJis: return StepShiftJis(data, n, toEucJp_);
    case Layout::EucJp: return StepEucJp(data, n);
    case Layout::Gbk:
    case Layout::Big5: return StepDoubleByte(data, n, CjkTrail);
    case Layout::Ksc: return StepDoubleByte(data, n, KscTrail);
    case Layout::Lmbcs: return StepLmbcs(data, n, lmbcsDoubleByteGroup_, lmbcsShiftJisGroup_);
    }
    return Valid(1);
}

// Moves i past characters the tables can settle and stops at the first that needs Step. It does
// not look at fastTables_, so a caller must, as FirstFault does.
size_t CharWalk::SkipCommon(const uint8_t *data, size_t n, size_t i) const
{
    const uint8_t *const single = single_;
    const uint8_t *const lead = lead_;
    const uint8_t *const trail = trail_;
    // The last byte is kept out of this loop because data[i + 1] would lie past the end.
    while (i + 1 < n) {
        const uint8_t b = data[i];
        if (single[b]) {
            ++i;
        } else if (lead[b] & trail[data[i + 1]]) {
            i += 2;
        } else {
            return i;
        }
    }
    // A lead byte in last place is not skipped; Step then reports it as incomplete.
    if (i < n && single[data[i]]) {
        ++i;
    }
    return i;
}

// Returns the offset of the first fault, or n when there is none; *fault is written only in the
// first case. An unfinished character at the end is a fault only when final is true, as more data
// may otherwise complete it.
size_t CharWalk::FirstFault(const uint8_t *data, size_t n, bool final, CharStep *fault) const
{
    if (layout_ == Layout::SingleByte) {
        return n;
    }
    size_t i = 0;
    while (i < n) {
        // The common characters in a tight loop: one byte, or a lead and a
        // trail byte, by table; anything else goes through Step.
        if (fastTables_) {
            i = SkipCommon(data, n, i);
            if (i >= n) {
                break;
            }
        }
        const CharStep step = Step(data + i, n - i);
        if (step.kind == CharKind::Malformed || (step.kind == CharKind::Incomplete && final)) {
            *fault = step;
            return i;
        }
        if (step.kind == CharKind::Incomplete) {
            return n;
        }
        i += step.length;
    }
    return n;
}

// Tells whether each occurrence of the byte is a character of its own, so that Count may search
// for it without walking. ASCII bytes qualify in UTF-8 and EUC-JP, where the later bytes of a
// character are all 0x80 or above.
bool CharWalk::SimpleCount(unsigned byte) const
{
    switch (layout_) {
    case Layout::SingleByte:
    case Layout::Utf8:
    case Layout::EucJp:
        return true;
    case Layout::ShiftJis:
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Ksc:
        return byte < 0x40; // below every trail byte
    // In UTF-16 and LMBCS even 0x0A may be part of a longer character, so those layouts must be
    // walked.
    default:
        return false;
    }
}

// Tries the cheap searches first and walks only when the byte could also be a trail byte. For 0x41
// in the Shift-JIS bytes 88 41 41 the answer is 1, since the first 41 belongs to 88.
size_t CharWalk::Count(const uint8_t *data, size_t n, const std::string &character) const
{
    if (character.empty()) {
        return 0;
    }
    size_t count = 0;
    if (character.size() == 1 && memchr(data, character[0], n) == nullptr) {
        return 0; // the byte is not there at all
    }
    if (character.size() == 1 && SimpleCount(uint8_t(character[0]))) {
        // Each search restarts one byte after the last hit; after a hit on the final byte the
        // remaining size is 0 and memchr ends the loop.
        for (const uint8_t *p = data, *end = data + n;
             (p = static_cast<const uint8_t *>(memchr(p, character[0], size_t(end - p)))) != nullptr; ++p) {
            ++count;
        }
        return count;
    }
    // Not so in LMBCS, where a low byte may be a group byte, nor in UTF-16, where it is half a
    // unit.
    const bool asciiSingles = layout_ != Layout::Utf16 && layout_ != Layout::Lmbcs;
    size_t i = 0;
    while (i < n) {
        if (fastTables_ && single_[data[i]]) {
            count += character.size() == 1 && data[i] == uint8_t(character[0]);
            ++i;
            continue;
        }
        if (asciiSingles && data[i] < 0x80) {
            count += character.size() == 1 && data[i] == uint8_t(character[0]);
            ++i;
            continue;
        }
        if (fastTables_ && i + 1 < n && lead_[data[i]] && trail_[data[i + 1]]) {
            i += 2; // never a one-byte character
            continue;
        }
        const CharStep step = Step(data + i, n - i);
        if (step.length == character.size() && memcmp(data + i, character.data(), step.length) == 0) {
            ++count;
        }
        i += step.length;
    }
    return count;
}

// UTF-16 is counted by whole units, so a 0A and a 00 that belong to neighbouring units are not
// taken for a line feed. EBCDIC has its line feed at 0x25.
uint64_t CharWalk::LineFeeds(const uint8_t *data, size_t n) const
{
    if (layout_ == Layout::Utf16) {
        const uint16_t unit = 0x0A;
        return Count(data, n, std::string(reinterpret_cast<const char *>(&unit), sizeof unit));
    }
    return Count(data, n, std::string(1, ebcdic_ ? '\x25' : '\n'));
}

// Gives the end of the run of valid characters at the start. It stops at a malformed character as
// well as an unfinished one: the UTF-8 bytes 41 E3 81 give 1, and FF 41 gives 0.
size_t CharWalk::LastBoundary(const uint8_t *data, size_t n) const
{
    size_t i = 0;
    while (i < n) {
        const CharStep step = Step(data + i, n - i);
        if (step.kind != CharKind::Valid) {
            break;
        }
        i += step.length;
    }
    return i;
}

// The bytes are already in the given set's encoding: two in platform order for UTF-16, 0x6F for
// EBCDIC, 0x3F for the rest.
std::string QuestionMark(const CharSetName &set)
{
    if (set.layout == Layout::Utf16) {
        const uint16_t unit = '?';
        return std::string(reinterpret_cast<const char *>(&unit), 2);
    }
    return std::string(1, IsEbcdic(set.charSetId) ? '\x6F' : '?');
}

std::string HexBytes(const uint8_t *data, size_t n, size_t most)
{
    std::string text;
    // Exactly enough for a space, two digits and the terminating NUL.
    char digits[4];
    for (size_t i = 0; i < n && i < most; ++i) {
        snprintf(digits, sizeof digits, "%s%02X", i == 0 ? "" : " ", data[i]);
        text += digits;
    }
    // The dots show that bytes were left out: 81 40 0A with most = 2 gives "81 40 ...".
    if (n > most) {
        text += " ...";
    }
    return text;
}

} // namespace qlconv
