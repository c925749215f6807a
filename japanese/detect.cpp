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

// The pass over the text: a decisive code, or the running result when the
// text ends first.
int32_t Scan(const unsigned char *p)
{
    int32_t running = KanjiCodeNone;
    for (;;) {
        const unsigned b = p[0];
        if (b == 0) {
            return running;
        }
        if (b == kEscape) {
            const unsigned next = p[1];
            if (next == 0) {
                return running;
            }
            if (next != '$') {
                p += 2;
                continue;
            }
            const unsigned third = p[2];
            if (third == 0) {
                return running;
            }
            if (third == 'B' || third == '@') {
                return KanjiCodeJis;
            }
            p += 3;
            continue;
        }
        if (IsSjisOnlyLead(b)) {
            return KanjiCodeSjis;
        }
        if (b == 0x8E) {
            const unsigned next = p[1];
            if (next == 0) {
                return running;
            }
            if (InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xA0) || InRange(next, 0xE0, 0xFC)) {
                return KanjiCodeSjis;
            }
            if (InRange(next, 0xA1, 0xDF)) {
                running = KanjiCodeUndecided;
            }
            p += 2;
            continue;
        }
        if (InRange(b, 0xA1, 0xDF)) {
            const unsigned next = p[1];
            if (next == 0) {
                return running;
            }
            if (InRange(next, 0xF0, 0xFE)) {
                return KanjiCodeEuc;
            }
            if (InRange(next, 0xA1, 0xDF)) {
                running = KanjiCodeUndecided;
                p += 2;
                continue;
            }
            if (next <= 0x9F) {
                return KanjiCodeSjis;
            }
            if (InRange(next, 0xE0, 0xEF)) {
                // Both encodings allow the pair; look on until a byte that
                // only one of them allows, or one below 0x40 ends the run.
                running = KanjiCodeUndecided;
                p += 2;
                for (;;) {
                    const unsigned c = *p;
                    if (c == 0) {
                        return running;
                    }
                    ++p;
                    if (c < 0x40) {
                        break;
                    }
                    if (IsSjisOnlyLead(c)) {
                        return KanjiCodeSjis;
                    }
                    if (c == 0xFD || c == 0xFE) {
                        return KanjiCodeEuc;
                    }
                }
                continue;
            }
            p += 2; // 0xA0 or 0xFF after it decides nothing
            continue;
        }
        if (InRange(b, 0xE0, 0xEF)) {
            const unsigned next = p[1];
            if (next == 0) {
                return running;
            }
            if (InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xA0)) {
                return KanjiCodeSjis;
            }
            if (next == 0xFD || next == 0xFE) {
                return KanjiCodeEuc;
            }
            if (InRange(next, 0xA1, 0xFC)) {
                running = KanjiCodeUndecided;
            }
            p += 2;
            continue;
        }
        ++p;
    }
}

} // namespace

int32_t detectKanjiCode(const unsigned char *text)
{
    const int32_t found = Scan(text);
    return found == KanjiCodeUndecided ? BreakTie(text) : found;
}
