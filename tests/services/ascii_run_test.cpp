// The ASCII run copies: the SSE2 form (where the machine has it) and the
// portable form agree with a plain byte loop on every length and position
// of the first byte that ends the run, and write nothing past the run.
#include "../services/ascii_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Copy = size_t (*)(const unsigned char *, size_t, unsigned char *);

struct RunCopy {
    const char *name;
    Copy copy;
    bool printable; // stops at controls and DEL too
};

const RunCopy kCopies[] = {
    {"ascii portable", qlutil::CopyAsciiRunPortable, false},
    {"printable portable", qlutil::CopyPrintableRunPortable, true},
#if defined(__SSE2__)
    {"ascii sse2", qlutil::CopyAsciiRunSse2, false},
    {"printable sse2", qlutil::CopyPrintableRunSse2, true},
#endif
    {"ascii", qlutil::CopyAsciiRun, false},
    {"printable", qlutil::CopyPrintableRun, true},
};

TEST(AsciiRun, EveryFormStopsAtTheFirstByteOutsideTheRun)
{
    const unsigned char stops[] = {0x80, 0xFF, 0xC3, 0x00, 0x0A, 0x1F, 0x7F};
    for (const RunCopy &form : kCopies) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t stopAt = 0; stopAt <= length; ++stopAt) {
                for (unsigned char stop : stops) {
                    std::vector<unsigned char> source(length, 'a');
                    for (size_t i = 0; i < length; ++i) {
                        source[i] = static_cast<unsigned char>(0x20 + (i * 7) % 0x5F);
                    }
                    if (stopAt < length) {
                        source[stopAt] = stop;
                    }
                    size_t expected = 0;
                    while (expected < length &&
                           (form.printable ? qlutil::IsPrintableAscii(source[expected]) : source[expected] < 0x80)) {
                        ++expected;
                    }
                    std::vector<unsigned char> target(length + 16, 0xEE);
                    const size_t copied = form.copy(source.data(), length, target.data());
                    ASSERT_EQ(copied, expected) << form.name << " length " << length << " stop " << stopAt;
                    for (size_t i = 0; i < target.size(); ++i) {
                        ASSERT_EQ(target[i], i < copied ? source[i] : 0xEE) << form.name << " byte " << i;
                    }
                }
            }
        }
    }
}

} // namespace
