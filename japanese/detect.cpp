// Guessing whether a Japanese text is ISO-2022-JP, EUC-JP or Shift-JIS from
// the bytes and pairs that only one of them allows. Reads nothing past the
// terminating NUL: every look-ahead stops at it.
#include <qlcs/japanese.h>

namespace {

constexpr unsigned char kEscape = 0x1B;

inline bool InRange(unsigned b, unsigned low, unsigned high)
{
    return b >= low && b <= high;
}

// Bytes that only a Shift-JIS lead byte can be (0x8F counts: a JIS X 0212
// character of EUC-JP is taken for Shift-JIS here).
inline bool IsSjisOnlyLead(unsigned b)
{
    return InRange(b, 0x81, 0x8D) || InRange(b, 0x8F, 0x9F);
}

// After a pair that fits both encodings, runs of EUC-JP hiragana or katakana
// (lead bytes 0xA4, 0xA5 two bytes apart) tip the balance towards EUC-JP.
int32_t BreakTie(const unsigned char *p)
{
    for (;;) {
        const unsigned b = *p;
        if (b == 0) {
            return KanjiCodeUndecided;
        }
        if (b != 0xA4 && b != 0xA5) {
            ++p;
            continue;
        }
        if (p[1] == 0 || p[2] == 0) {
            return KanjiCodeUndecided;
        }
        if (p[2] == 0xA4 || p[2] == 0xA5) {
            return KanjiCodeEuc;
        }
        p += 3;
    }
}

// Where the pass stands: the next byte to look at and the result so far.
struct Scanner {
    const unsigned char *p;
    int32_t running;
};

// What a step found besides a decisive code.
constexpr int32_t kGoOn = 0;   // nothing decided; the pass goes on at s.p
constexpr int32_t kEnded = -1; // the text ended: the running result holds

// ESC: "ESC $ B" and "ESC $ @" are ISO-2022-JP; any other escape is passed.
int32_t StepEscape(Scanner &s)
{
    const unsigned next = s.p[1];
    if (next == 0) {
        return kEnded;
    }
    if (next != '$') {
        s.p += 2;
        return kGoOn;
    }
    const unsigned third = s.p[2];
    if (third == 0) {
        return kEnded;
    }
    if (third == 'B' || third == '@') {
        return KanjiCodeJis;
    }
    s.p += 3;
    return kGoOn;
}

// 0x8E: an EUC-JP half-width kana before 0xA1-0xDF, which Shift-JIS allows
// too; before most other bytes only a Shift-JIS pair.
int32_t StepSingleShift2(Scanner &s)
{
    const unsigned next = s.p[1];
    if (next == 0) {
        return kEnded;
    }
    if (InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xA0) || InRange(next, 0xE0, 0xFC)) {
        return KanjiCodeSjis;
    }
    if (InRange(next, 0xA1, 0xDF)) {
        s.running = KanjiCodeUndecided;
    }
    s.p += 2;
    return kGoOn;
}

// After a pair that both encodings allow, the run goes on until a byte that
// only one of them allows, or one below 0x40 ends it.
int32_t StepSharedRun(Scanner &s)
{
    for (;;) {
        const unsigned c = *s.p;
        if (c == 0) {
            return kEnded;
        }
        ++s.p;
        if (c < 0x40) {
            return kGoOn;
        }
        if (IsSjisOnlyLead(c)) {
            return KanjiCodeSjis;
        }
        if (c == 0xFD || c == 0xFE) {
            return KanjiCodeEuc;
        }
    }
}

// 0xA1-0xDF: an EUC-JP lead, or a Shift-JIS half-width kana; the next byte
// tells them apart, or leaves the question open.
int32_t StepKanaRangeLead(Scanner &s)
{
    const unsigned next = s.p[1];
    if (next == 0) {
        return kEnded;
    }
    if (InRange(next, 0xF0, 0xFE)) {
        return KanjiCodeEuc;
    }
    if (next <= 0x9F) {
        return KanjiCodeSjis;
    }
    s.p += 2; // 0xA0 or 0xFF after it decides nothing
    if (InRange(next, 0xA1, 0xDF)) {
        s.running = KanjiCodeUndecided;
    } else if (InRange(next, 0xE0, 0xEF)) {
        s.running = KanjiCodeUndecided;
        return StepSharedRun(s);
    }
    return kGoOn;
}

// 0xE0-0xEF: a lead byte in both encodings, with different trail bytes.
int32_t StepHighLead(Scanner &s)
{
    const unsigned next = s.p[1];
    if (next == 0) {
        return kEnded;
    }
    if (InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xA0)) {
        return KanjiCodeSjis;
    }
    if (next == 0xFD || next == 0xFE) {
        return KanjiCodeEuc;
    }
    if (InRange(next, 0xA1, 0xFC)) {
        s.running = KanjiCodeUndecided;
    }
    s.p += 2;
    return kGoOn;
}

// The pass over the text, one step per kind of lead byte: a decisive code,
// or the running result when the text ends first.
int32_t Scan(const unsigned char *text)
{
    Scanner s = {text, KanjiCodeNone};
    for (;;) {
        const unsigned b = *s.p;
        int32_t found = kGoOn;
        if (b == 0) {
            return s.running;
        }
        if (IsSjisOnlyLead(b)) {
            return KanjiCodeSjis;
        }
        if (b == kEscape) {
            found = StepEscape(s);
        } else if (b == 0x8E) {
            found = StepSingleShift2(s);
        } else if (InRange(b, 0xA1, 0xDF)) {
            found = StepKanaRangeLead(s);
        } else if (InRange(b, 0xE0, 0xEF)) {
            found = StepHighLead(s);
        } else {
            ++s.p;
        }
        if (found == kEnded) {
            return s.running;
        }
        if (found != kGoOn) {
            return found;
        }
    }
}

} // namespace

int32_t detectKanjiCode(const unsigned char *text)
{
    const int32_t found = Scan(text);
    return found == KanjiCodeUndecided ? BreakTie(text) : found;
}
