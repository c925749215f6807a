// euc_han2zen on any string, in a block of its exact size: nothing is read or
// written past the terminator, the string never grows, the result is the new
// length, and the widened text equals what a plain step-by-step reading of
// the widening rule gives (the library's own pass scans ahead with memchr).
#include "fuzz_support.h"

#include "japanese/kana_tables.h"

#include <qlcs/japanese.h>

#include <vector>

namespace {

bool IsVoiceable(unsigned k)
{
    return (k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE);
}

// The widening, one window at a time; s is NUL-terminated.
size_t WidenStepByStep(std::vector<unsigned char> &s)
{
    size_t r = 0;
    size_t w = 0;
    for (;;) {
        if (s[r] == 0) {
            break;
        }
        if (s[r + 1] == 0) {
            s[w++] = s[r];
            break;
        }
        const size_t left = strlen(reinterpret_cast<const char *>(&s[r]));
        if (left < 4) {
            memmove(&s[w], &s[r], left);
            w += left;
            break;
        }
        const unsigned b0 = s[r], b1 = s[r + 1], b2 = s[r + 2], b3 = s[r + 3];
        if (b0 != 0x8E || b1 < 0xA1 || b1 > 0xDF) {
            s[w++] = static_cast<unsigned char>(b0);
            ++r;
            continue;
        }
        unsigned lead = EUCZenKana[b1 - 0xA1][0];
        unsigned trail = EUCZenKana[b1 - 0xA1][1];
        size_t used = 2;
        if (b2 == 0x8E && b3 == 0xDE && IsVoiceable(b1)) {
            trail += 1;
            used = 4;
        } else if (b2 == 0x8E && b3 == 0xDE && b1 == 0xB3) {
            lead = 0xA5;
            trail = 0xF4;
            used = 4;
        } else if (b2 == 0x8E && b3 == 0xDF && b1 >= 0xCA && b1 <= 0xCE) {
            trail += 2;
            used = 4;
        }
        s[w] = static_cast<unsigned char>(lead);
        s[w + 1] = static_cast<unsigned char>(trail);
        w += 2;
        r += used;
    }
    s[w] = 0;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExactBytes text(data, size, true);
    const size_t before = strlen(reinterpret_cast<const char *>(text.data()));
    const uint32_t length = euc_han2zen(text.data());
    FUZZ_CHECK(length <= before, "grew from %zu to %u bytes", before, unsigned(length));
    FUZZ_CHECK(text.data()[length] == 0, "no terminator at the result %u", unsigned(length));
    FUZZ_CHECK(strlen(reinterpret_cast<const char *>(text.data())) == length, "the result is not the length");

    std::vector<unsigned char> expected(data, data + size);
    expected.push_back(0);
    const size_t expectedLength = WidenStepByStep(expected);
    FUZZ_CHECK(expectedLength == length, "length %u, the rule gives %zu", unsigned(length), expectedLength);
    FUZZ_CHECK(memcmp(expected.data(), text.data(), length) == 0, "the widened bytes differ from the rule's");
    return 0;
}
