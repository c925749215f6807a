// The engine against glibc's iconv(3), set by set, both ways: every code
// point written, and every byte sequence up to the set's longest character
// read (the longer ones sampled), each difference said as one line. The
// test of the sets converted through ICU and bench/charsets' survey share it.
#ifndef QLCS_TESTS_ENGINE_ICU_ICONV_COMPARE_H
#define QLCS_TESTS_ENGINE_ICU_ICONV_COMPARE_H

#include <qlcs/engine.hpp>

#include "engine/icu/icu_sets.h"
#include "support/utf8.h"

#include <errno.h>
#include <iconv.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

namespace iconv_compare {

// What a side made of one input: its bytes, or nothing (it refused).
struct Made {
    bool ok = false;
    std::string bytes;
};

inline Made ByIconv(const std::string &from, const std::string &to, const std::string &input)
{
    Made made;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) {
        return made;
    }
    std::string out(input.size() * 8 + 64, '\0');
    char *in = const_cast<char *>(input.data());
    size_t inLeft = input.size();
    char *at = &out[0];
    size_t outLeft = out.size();
    made.ok = iconv(cd, &in, &inLeft, &at, &outLeft) != size_t(-1) && iconv(cd, nullptr, nullptr, &at, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (made.ok) {
        made.bytes.assign(out.data(), size_t(at - out.data()));
    }
    return made;
}

inline Made ByEngine(qlcs_engine::Converter &converter, const std::string &input)
{
    Made made;
    made.ok = converter.Convert(input, &made.bytes);
    if (!made.ok) {
        made.bytes.clear();
    }
    return made;
}

inline std::string Hex(const std::string &bytes)
{
    std::string text;
    char two[4];
    for (unsigned char c : bytes) {
        snprintf(two, sizeof two, "%02X", unsigned(c));
        text += two;
    }
    return text.empty() ? "(empty)" : text;
}

inline std::string Shown(const Made &made) { return made.ok ? Hex(made.bytes) : "-"; }

// One difference: "write U+20AC: ours A4, iconv -" or "read 81 30: ...".
using Report = std::function<void(const std::string &line)>;

inline bool Stateless(const qlcs_engine::icu_sets::IcuSet &set)
{
    return set.layout == qlcs_engine::icu_sets::IcuLayout::SingleByte ||
           set.layout == qlcs_engine::icu_sets::IcuLayout::MultiByte;
}

// Writing: every code point, in blocks of 256 written with //IGNORE on both
// sides, and each code point of a block that differs alone. With `stride`
// above 1, the blocks from U+3400 on are sampled: one in `stride`.
inline void CompareWriting(const qlcs_host::Plugin &plugin, const qlcs_engine::icu_sets::IcuSet &set, const Report &report,
                           uint32_t stride = 1)
{
    qlcs_engine::Options strict;
    strict.blockSize = 4096;
    qlcs_engine::Options drop = strict;
    drop.policy = qlcs_engine::Policy::Drop;
    qlcs_engine::Converter one(plugin, "UTF-8", set.name, strict);
    qlcs_engine::Converter block(plugin, "UTF-8", set.name, drop);
    const std::string glibc = set.glibcName;
    for (uint32_t first = 0; first < 0x110000; first += 256) {
        if ((first >= 0xD800 && first < 0xE000) || (first >= 0x3400 && (first >> 8) % stride != 0)) {
            continue;
        }
        std::string text;
        for (uint32_t c = first; c < first + 256; ++c) {
            text += Utf8(c);
        }
        Made ours = ByEngine(block, text);
        // glibc's //IGNORE says it left something out with an error, after
        // converting the rest: its output is read all the same.
        Made theirs;
        {
            iconv_t cd = iconv_open((glibc + "//IGNORE").c_str(), "UTF-8");
            std::string out(text.size() * 8 + 64, '\0');
            char *in = &text[0];
            size_t inLeft = text.size();
            char *at = &out[0];
            size_t outLeft = out.size();
            while (inLeft != 0 && iconv(cd, &in, &inLeft, &at, &outLeft) == size_t(-1) && errno == EILSEQ && inLeft != 0) {
            }
            iconv(cd, nullptr, nullptr, &at, &outLeft);
            iconv_close(cd);
            theirs.ok = true;
            theirs.bytes.assign(out.data(), size_t(at - out.data()));
        }
        if (ours.bytes == theirs.bytes) {
            continue;
        }
        for (uint32_t c = first; c < first + 256; ++c) {
            const Made a = ByEngine(one, Utf8(c));
            const Made b = ByIconv("UTF-8", glibc, Utf8(c));
            if (a.ok != b.ok || a.bytes != b.bytes) {
                char cp[16];
                snprintf(cp, sizeof cp, "U+%04X", unsigned(c));
                report(std::string("write ") + cp + ": ours " + Shown(a) + ", iconv " + Shown(b));
            }
        }
    }
}

// Reading: every byte, every two bytes from a lead of 0x80 up, and for the
// sets of longer characters every third and fourth byte of a sample. With
// `stride` above 1, the sequences of two bytes and more are sampled: one
// in `stride`, spread over every lead and trail.
inline void CompareReading(const qlcs_host::Plugin &plugin, const qlcs_engine::icu_sets::IcuSet &set, const Report &report,
                           int stride = 1)
{
    qlcs_engine::Options strict;
    strict.blockSize = 64;
    qlcs_engine::Converter converter(plugin, set.name, "UTF-8", strict);
    const auto compare = [&](const std::string &bytes) {
        const Made a = ByEngine(converter, bytes);
        const Made b = ByIconv(set.glibcName, "UTF-8", bytes);
        if (a.ok != b.ok || a.bytes != b.bytes) {
            report("read " + Hex(bytes) + ": ours " + Shown(a) + ", iconv " + Shown(b));
        }
    };
    for (int lead = 0; lead < 256; ++lead) {
        compare(std::string(1, char(lead)));
    }
    if (set.maxBytes < 2) {
        return;
    }
    for (int lead = 0x80; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            if ((lead + trail) % stride == 0) {
                compare(std::string{char(lead), char(trail)});
            }
        }
    }
    if (set.maxBytes < 3) {
        return;
    }
    // GB18030's four bytes (81-FE 30-39 81-FE 30-39) and EUC-TW's (8E A1-B0
    // A1-FE A1-FE): a lead and second byte of each kind, every last two.
    for (const std::string &start : {std::string("\x81\x30"), std::string("\x84\x31"), std::string("\x90\x30"),
                                     std::string("\x8E\xA2"), std::string("\x8F\xA2")}) {
        for (int third = 0x81; third < 0xFF; ++third) {
            for (int fourth = 0x30; fourth < 0xFF; fourth += third % 2 == 0 ? 1 : 7) {
                if ((third + fourth) % stride == 0) {
                    compare(start + char(third) + char(fourth));
                }
            }
        }
    }
}

} // namespace iconv_compare

#endif // QLCS_TESTS_ENGINE_ICU_ICONV_COMPARE_H
