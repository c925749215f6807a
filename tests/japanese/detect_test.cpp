// detectKanjiCode: the rules, the inner scan after an ambiguous pair, the
// tie-break, and that it reads nothing past the terminator.
#include "japanese_support.h"

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

using namespace jptest;

namespace {

struct Case {
    const char *text;
    int32_t expected;
};

const Case kCases[] = {
    {"", KanjiCodeNone},
    {"48 65 6c 6c 6f", KanjiCodeNone},
    {"1b 24 42", KanjiCodeJis},
    {"1b 24 40", KanjiCodeJis},
    {"1b 28 42 41 1b 24 42", KanjiCodeJis},      // after another escape
    {"1b 24 41 41 42", KanjiCodeNone},
    {"1b", KanjiCodeNone},
    {"1b 24", KanjiCodeNone},
    {"1b 78 81", KanjiCodeSjis},                 // the byte after ESC is skipped
    {"1b 81 81", KanjiCodeSjis},
    {"1b 24 81 41", KanjiCodeNone},              // ... and the third of ESC $ x
    {"81 40", KanjiCodeSjis},
    {"8d", KanjiCodeSjis},
    {"9f", KanjiCodeSjis},
    {"8f a1 a1", KanjiCodeSjis},                 // 0x8F is taken as a Shift-JIS lead
    {"8e a1", KanjiCodeUndecided},
    {"8e 40", KanjiCodeSjis},
    {"8e e0", KanjiCodeSjis},
    {"8e fd", KanjiCodeNone},
    {"8e 7f 81", KanjiCodeSjis},
    {"8e", KanjiCodeNone},
    {"b0 f0", KanjiCodeEuc},
    {"b0 41", KanjiCodeSjis},
    {"b0 a1", KanjiCodeUndecided},
    {"b0 a0", KanjiCodeNone},
    {"b0 ff", KanjiCodeNone},
    {"b0", KanjiCodeNone},
    {"b0 e0", KanjiCodeUndecided},
    {"b0 e0 fd", KanjiCodeEuc},
    {"b0 e0 81", KanjiCodeSjis},
    {"b0 e0 8e fd", KanjiCodeEuc},
    {"b0 e0 40 fd", KanjiCodeEuc},              // 0x40 does not end the inner scan
    {"b0 e0 20 81 40", KanjiCodeSjis},
    {"b0 e0 1b 24 42", KanjiCodeUndecided},      // the inner scan consumes the ESC
    {"b0 e0 41 80 a0 ff fe", KanjiCodeEuc},
    {"e0 40", KanjiCodeSjis},
    {"e0 fd", KanjiCodeEuc},
    {"e0 a1", KanjiCodeUndecided},
    {"ea a4", KanjiCodeUndecided},
    {"e0 9f", KanjiCodeSjis},
    {"e0 ff 81", KanjiCodeSjis},
    {"e0", KanjiCodeNone},
    {"f0 a1", KanjiCodeNone},                    // 0xF0 decides nothing; 0xA1 meets the end
    {"a4 a2 a4 a4", KanjiCodeEuc},               // tie-break: hiragana leads two apart
    {"a4 a1 a4", KanjiCodeEuc},
    {"b0 a1 b0 a1", KanjiCodeUndecided},
    {"a4 a2 78 a5", KanjiCodeUndecided},
    {"a4 a4 a1 a5 a5", KanjiCodeUndecided},      // only the byte two further on counts
    {"a4 a2 a5 a2 1b 24 42", KanjiCodeJis},      // the escape decides before any tie
};

TEST(DetectKanjiCode, Cases)
{
    for (const Case &c : kCases) {
        Bytes text = Hex(c.text);
        text.push_back(0);
        EXPECT_EQ(detectKanjiCode(text.data()), c.expected) << c.text;
    }
}

TEST(DetectKanjiCode, RealTexts)
{
    // "nihongo" with a hiragana run, in each encoding.
    EXPECT_EQ(detectKanjiCode(Hex("c6 fc cb dc b8 ec a4 ce a4 c6 a4 ad a4 b9 a4 c8 00").data()), KanjiCodeEuc);
    EXPECT_EQ(detectKanjiCode(Hex("93 fa 96 7b 8c ea 82 cc 83 65 83 4c 83 58 83 67 00").data()), KanjiCodeSjis);
    EXPECT_EQ(detectKanjiCode(Hex("1b 24 42 46 7c 4b 5c 38 6c 1b 28 42 00").data()), KanjiCodeJis);
}

// Each text ends with its terminator on the last byte of a page whose next
// page is inaccessible: any read past the terminator faults.
TEST(DetectKanjiCode, ReadsNothingPastTheTerminator)
{
    const long page = sysconf(_SC_PAGESIZE);
    void *mapping = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    unsigned char *base = static_cast<unsigned char *>(mapping);
    ASSERT_EQ(mprotect(base + page, static_cast<size_t>(page), PROT_NONE), 0);
    for (const Case &c : kCases) {
        const Bytes text = Hex(c.text);
        unsigned char *start = base + page - 1 - text.size();
        std::copy(text.begin(), text.end(), start);
        start[text.size()] = 0;
        EXPECT_EQ(detectKanjiCode(start), c.expected) << c.text;
    }
    munmap(mapping, static_cast<size_t>(2 * page));
}

} // namespace
