// The ASCII run copies: the SSE2 form (where the machine has it) and the
// portable form agree with a plain byte loop on every length and position
// of the first byte that ends the run, and write nothing past the run. The
// masks of the bytes that are not ASCII, of 16 and of 32 bytes, agree with
// a plain loop on every position and combination of such bytes.
#include "../services/kernels/ascii_run.h"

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

using Mask = unsigned (*)(const unsigned char *);

TEST(AsciiRun, EveryFormMarksTheBytesThatAreNotAscii)
{
    const struct {
        const char *name;
        Mask mask;
    } forms[] = {
        {"portable", qlutil::NonAsciiMask16Portable},
#if defined(__SSE2__)
        {"sse2", qlutil::NonAsciiMask16Sse2},
#endif
        {"chosen", qlutil::NonAsciiMask16},
    };
    // Every single byte value at every place, then patterns of several
    // (runs, alternations, all sixteen), each over a block of ASCII that
    // uses the whole range below 0x80.
    std::vector<std::vector<unsigned char>> blocks;
    for (size_t at = 0; at < 16; ++at) {
        for (unsigned value = 0; value < 256; ++value) {
            std::vector<unsigned char> block(16);
            for (size_t i = 0; i < 16; ++i) {
                block[i] = static_cast<unsigned char>((i * 37 + at) % 0x80);
            }
            block[at] = static_cast<unsigned char>(value);
            blocks.push_back(block);
        }
    }
    for (unsigned pattern : {0xFFFFu, 0x5555u, 0xAAAAu, 0x8001u, 0x00F0u, 0x7FFEu, 0x1248u}) {
        std::vector<unsigned char> block(16, 'z');
        for (size_t i = 0; i < 16; ++i) {
            if (pattern >> i & 1) {
                block[i] = static_cast<unsigned char>(0x80 + i * 8);
            }
        }
        blocks.push_back(block);
    }
    for (const auto &block : blocks) {
        unsigned expected = 0;
        for (size_t i = 0; i < 16; ++i) {
            expected |= unsigned{block[i] >= 0x80} << i;
        }
        for (const auto &form : forms) {
            ASSERT_EQ(form.mask(block.data()), expected) << form.name;
        }
    }
    // 32 bytes: each block in either half, the other half the next block.
    const struct {
        const char *name;
        uint32_t (*mask)(const unsigned char *);
    } wide[] = {
        {"portable 32", qlutil::NonAsciiMask32Portable},
#if defined(__SSE2__)
        {"sse2 32", qlutil::NonAsciiMask32Sse2},
#endif
        {"chosen 32", qlutil::NonAsciiMask32},
    };
    for (size_t b = 0; b < blocks.size(); ++b) {
        std::vector<unsigned char> both(blocks[b]);
        const auto &next = blocks[(b * 7 + 1) % blocks.size()];
        both.insert(both.end(), next.begin(), next.end());
        uint32_t expected = 0;
        for (size_t i = 0; i < 32; ++i) {
            expected |= uint32_t{both[i] >= 0x80} << i;
        }
        for (const auto &form : wide) {
            ASSERT_EQ(form.mask(both.data()), expected) << form.name << ", block " << b;
        }
    }
}

} // namespace
